/*
 * Preloads players at start-up in four printed steps. First come the latest logins up to a bound,
 * then the ids the managers asked for. Next, every per-player table is scanned once and its rows
 * are filed under those players. Last, each player is handed to the sink in ascending id. All data
 * gathers in one map from id to loaded data, so a player found in step 1 is not queried again in
 * step 2.
 */
#include "game/core/preload.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/db/s_recordset.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"

namespace {

// The intermediate line's interval: the quotient in single precision, rounded up, as
// the operators' figures always were; at least 1.
int ProgressInterval(int base) {
    // For example, base 25 gives 2.5, rounded up to 3; base 5 gives 0.5, rounded up to 1; base 0
    // gives 0, raised to 1.
    const int interval = static_cast<int>(std::ceil(static_cast<float>(base) / 10.0f));
    return interval < 1 ? 1 : interval;
}

}  // namespace

void PrintPreloadProgress(int k, int total, int base, const char* finalText, const char* stepText) {
    if (k == total) {
        Talvik::Printer()->Print(finalText, k);
        return;
    }
    const int interval = ProgressInterval(base);
    // With total 25 and interval 3, k = 3, 6, ..., 24 print steps 1 to 8, and k = 25 prints the
    // final text instead.
    if (k % interval == 0) {
        Talvik::Printer()->Print(stepText, k / interval, k);
    }
}

void Preload(Talvik::SConnection* db, int64_t count, std::set<int64_t> extra,
             const Talvik::Data& tables, const PreloadSink& sink) {
    Talvik::PrintSys* out = Talvik::Printer();
    const int64_t n = count < 0 ? 0 : count;
    if (n == 0) {
        return;
    }
    int64_t rows = 0;
    {
        Talvik::SRecordset counted = db->Exec("select count(*) as num from Player");
        if (counted.NotEnd()) {
            rows = counted.ToNumber<int64_t>("num");
        }
    }
    // The smaller of the request and the Player rows; for example, 1,000 asked of 400 rows gives
    // 400. With no rows, nothing is printed at all.
    const int total = static_cast<int>(rows > n ? n : rows);
    if (total <= 0) {
        return;
    }
    out->Print(" ");
    out->Print("预加载-------------------------------------------------");
    const int64_t t0 = Talvik::Clock::NowSeconds();
    std::map<int64_t, Talvik::Data> loaded;

    // Step 1: the latest logins, one ordered query.
    {
        Talvik::SRecordset recent = db->Exec("select * from Player order by logintime desc");
        int taken = 0;
        while (recent.NotEnd() && taken < total) {
            const int64_t id = recent.ToNumber<int64_t>("playerid");
            loaded[id]["player"] = recent.GetRowData();
            recent.Next();
            ++taken;
            // Removed from extra so step 2 does not query a player already read.
            extra.erase(id);
            PrintPreloadProgress(taken, total, total, "步骤1/4     进度10/10   加载了%d人",
                                 "步骤1/4     进度%d/10    加载了%d人");
        }
    }

    // Step 2: the players the server-wide managers need, one by one.
    const int wanted = static_cast<int>(extra.size());
    int done = 0;
    for (const int64_t id : extra) {
        char sql[100];
        std::snprintf(sql, sizeof sql, "select * from Player where playerid=%" PRId64, id);
        Talvik::SRecordset row = db->Exec(sql);
        if (row.NotEnd()) {
            loaded[row.ToNumber<int64_t>("playerid")]["player"] = row.GetRowData();
        } else {
            out->Print("预加载 玩家%" PRId64 "在Player表中没有记录,跳过", id);
        }
        ++done;
        PrintPreloadProgress(done, wanted, wanted, "步骤2/4     进度10/10   加载了%d人",
                             "步骤2/4     进度%d/10    加载了%d人");
    }

    // Step 3: each per-player table read whole once, its rows kept for the players above.
    Talvik::Data list = tables;
    const int tableCount = list.GetNum();
    for (int t = 0; t < tableCount; ++t) {
        // Rows are filed under this module number as a list, so a player with no rows in a table
        // gets no entry for it.
        const int key = static_cast<int>(list.GetKey(t)->ToNumber());
        const std::string table = list.GetValue(t)->ToString();
        const int64_t started = Talvik::Clock::NowSeconds();
        char sql[100];
        std::snprintf(sql, sizeof sql, "select * from %s", table.c_str());
        Talvik::SRecordset all = db->Exec(sql);
        while (all.NotEnd()) {
            const int64_t id = all.ToNumber<int64_t>("playerid");
            auto player = loaded.find(id);
            // Rows of players not loaded are read and skipped.
            if (player != loaded.end()) {
                Talvik::Data row = all.GetRowData();
                if (!row.IsNil()) {
                    player->second[key].Push(row);
                }
            }
            all.Next();
        }
        out->Print("步骤3/4     进度%d/%d     用时%" PRId64 "秒        %s", t + 1, tableCount,
                   Talvik::Clock::NowSeconds() - started, table.c_str());
    }

    // Step 4: the players made, ascending id. The count is of players made: one the sink
    // drops leaves the total instead, so the last line still comes, with those made.
    int remaining = static_cast<int>(loaded.size());
    int made = 0;
    for (auto& [id, data] : loaded) {
        if (sink(id, data)) {
            ++made;
        } else {
            --remaining;
            // For example, with 5 loaded and total 5: made reaches 2, then a drop makes remaining
            // 4, and since 2 differs from 4 no line prints. Once drops bring remaining down to
            // made, the final text prints with made.
            if (made != remaining) {
                continue;  // its count was shown already
            }
        }
        // Base stays total, so the step lines keep step 1's interval while the final line follows
        // remaining.
        PrintPreloadProgress(made, remaining, total, "步骤4/4     进度10/10   加载了%d人",
                             "步骤4/4     进度%d/10    加载了%d人");
    }
    out->Print("完毕---------------------------------------------------");
    out->Print("用时%" PRId64 "秒", Talvik::Clock::NowSeconds() - t0);
    out->Print(" ");
}

bool AddPreloadedPlayer(int64_t playerid, Talvik::Data& loaded) {
    // Owned by the unique_ptr until added, so a dropped player is deleted on return.
    auto player = std::make_unique<Player>(playerid);
    player->DBRead(loaded);
    if (player->LoadFailed()) {
        return false;
    }
    Talvik::SSingleton<PlayerManager>::Instance()->AddPlayer(player.release());
    return true;
}
