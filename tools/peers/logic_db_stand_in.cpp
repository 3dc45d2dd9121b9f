/*
 * Stands in for the logic database server. Statement frames (0, 1, 2) go to SqlStandIn's Receive,
 * and each one counts toward the DropAfterStatements knob. Loads (7) and rename checks (9) are
 * recorded and answered from the database by Load and Rename. Their replies pass through Reply,
 * which applies the fail, repeat and hold knobs in that order before Send records and writes them.
 * Once a link has been closed by the knob, dropped_ makes OnFrame count its frames and discard
 * them. OnLinkDown then forgets that link. The knob setters take the lock, and OnFrame reads the
 * same knobs under it.
 */
#include "tools/peers/logic_db_stand_in.h"

#include <cinttypes>
#include <cstdio>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/quote_sql.h"
#include "framework/runtime/db/s_recordset.h"

namespace korvath_peers {

namespace {

constexpr int kSql = 0;
constexpr int kSqlKey = 1;
constexpr int kDelKey = 2;
constexpr int kLoad = 7;
constexpr int kLoadReply = 8;
constexpr int kRename = 9;
constexpr int kRenameReply = 10;

// A reply that tells of a database error, keeping the fields the server matches on.
Talvik::Data FailureOf(int id, const Talvik::Data& reply) {
    Talvik::Data out;
    Talvik::Data copy = reply;
    // A load failure keeps only playerid; a rename failure keeps name and playerid; both carry
    // code 2.
    if (id == kLoadReply) {
        out["playerid"] = copy["playerid"];
        out["code"] = 2;
    } else {
        out["code"] = 2;
        out["name"] = copy["name"];
        out["playerid"] = copy["playerid"];
    }
    return out;
}

// The table a load names, when it is one of the known ones.
bool IsKnownTable(const std::string& name) {
    // Only the names in KnownTables pass, so only they are ever put into a statement's text.
    for (const auto& [number, table] : LogicDbStandIn::KnownTables()) {
        if (table == name)
            return true;
    }
    return false;
}

}  // namespace

const std::vector<std::pair<int, std::string>>& LogicDbStandIn::KnownTables() {
    static const std::vector<std::pair<int, std::string>> tables = {
        {5, "HeroTable"}, {6, "EquipmentTable"}, {7, "SkillTable"}, {15, "Mail"}};
    return tables;
}

LogicDbStandIn::LogicDbStandIn() : SqlStandIn("LogicDB") {
    Attach(NewFramedServer());
}

LogicDbStandIn::~LogicDbStandIn() {
    Stop();
}

void LogicDbStandIn::HoldReplies(bool hold) {
    auto lock = Lock();
    hold_ = hold;
}

void LogicDbStandIn::ReleaseReplies() {
    Call([this] {
        std::vector<Held> held;
        {
            auto lock = Lock();
            // Send takes the lock itself, so the held replies are moved out first and sent in
            // their held order after the lock is released.
            held.swap(held_);
        }
        for (const Held& reply : held)
            Send(reply.link, reply.id, reply.reply);
    });
}

size_t LogicDbStandIn::HeldReplies() {
    auto lock = Lock();
    return held_.size();
}

bool LogicDbStandIn::WaitHeld(size_t n, int seconds) {
    return WaitUntil([this, n] { return held_.size() >= n; }, seconds);
}

void LogicDbStandIn::FailReplies(int n) {
    auto lock = Lock();
    fail_ = n;
}

void LogicDbStandIn::RepeatReplies(int n) {
    auto lock = Lock();
    repeat_ = n;
}

void LogicDbStandIn::DropAfterStatements(int n) {
    auto lock = Lock();
    dropAfter_ = n;
}

uint64_t LogicDbStandIn::DroppedFrames() {
    auto lock = Lock();
    return droppedFrames_;
}

void LogicDbStandIn::OnLinkDown(unsigned int link) {
    // Forgetting the link when it goes down stops a later link with the same id from being
    // dropped.
    dropped_.erase(link);
}

void LogicDbStandIn::CountTowardDrop() {
    {
        auto lock = Lock();
        // 0 means off. Example: after DropAfterStatements(3), the first two statements leave 2 and
        // 1 and return, and the third reaches 0 and falls through, which also leaves the knob off
        // afterwards.
        if (dropAfter_ == 0 || --dropAfter_ > 0)
            return;
    }
    // Every open link is closed, not only the one that sent the statement.
    for (unsigned int link : LinkIds()) {
        // The link is marked before it is closed, so frames of it already queued are counted as
        // dropped in OnFrame rather than run.
        dropped_.insert(link);
        Listening()->CloseHandle(link);
    }
}

std::vector<PeerFrame> LogicDbStandIn::Requests() {
    auto lock = Lock();
    return requests_;
}

std::vector<PeerFrame> LogicDbStandIn::Replies() {
    auto lock = Lock();
    return replies_;
}

bool LogicDbStandIn::WaitReplies(size_t n, int seconds) {
    return WaitUntil([this, n] { return replies_.size() >= n; }, seconds);
}

Talvik::Data LogicDbStandIn::LoadReply(int64_t playerid) {
    Talvik::Data tables;
    for (const auto& [number, table] : KnownTables())
        tables[number] = table;
    Talvik::Data reply;
    Call([&] { reply = Load(playerid, tables); });
    return reply;
}

void LogicDbStandIn::OnFrame(int id, Talvik::Data& data, unsigned int link) {
    // A dropped link's frames are discarded before their id is looked at, whatever kind they are.
    if (dropped_.count(link) != 0) {
        {
            auto lock = Lock();
            ++droppedFrames_;
        }
        Changed();
        return;
    }
    switch (id) {
        case kSql:
            Receive(kSql, "", data["sql"].ToString());
            CountTowardDrop();
            return;
        case kSqlKey:
            Receive(kSqlKey, data["key"].ToString(), data["sql"].ToString());
            CountTowardDrop();
            return;
        case kDelKey:
            Receive(kDelKey, data["key"].ToString(), "");
            CountTowardDrop();
            return;
        case kLoad:
        case kRename: {
            {
                auto lock = Lock();
                if (requests_.size() < kMaxFrames)
                    requests_.push_back({id, data});
            }
            if (id == kLoad) {
                // The request's "table" field decides which tables the reply carries.
                Reply(link, kLoadReply, Load(data["playerid"].ToNumber(), data["table"]));
            } else {
                Reply(link, kRenameReply, Rename(data));
            }
            return;
        }
        default:
            Talvik::Printer()->Print("%s: frame %d dropped", Name().c_str(), id);
            return;
    }
}

Talvik::Data LogicDbStandIn::Load(int64_t playerid, const Talvik::Data& tables) {
    Talvik::Data reply;
    reply["playerid"] = playerid;
    Talvik::SConnection* db = Db();
    if (db == nullptr) {
        reply["code"] = 2;
        return reply;
    }
    try {
        char sql[160];
        snprintf(sql, sizeof sql, "select * from Player where playerid=%" PRId64, playerid);
        Talvik::SRecordset player = db->Exec(sql);
        // An unknown player gets code 1 and only playerid, with no table rows.
        if (!player.NotEnd()) {
            reply["code"] = 1;
            return reply;
        }
        Talvik::Data row = player.GetRowData();
        // The Player row is copied and its recordset closed before the per-table queries run.
        player.Close();
        reply["code"] = 0;
        reply["player"] = row;
        for (int i = 0; i < tables.GetNum(); ++i) {
            const Talvik::Data* key = tables.GetKey(i);
            const Talvik::Data* name = tables.GetValue(i);
            // Entries without a number key, without a string name, or naming an unknown table are
            // skipped silently.
            if (!key->IsNumber() || !name->IsString() || !IsKnownTable(name->ToString()))
                continue;
            // Row order as the preload's whole-table read meets them.
            snprintf(sql, sizeof sql, "select * from %s where playerid=%" PRId64 " order by rowid",
                     name->ToString().c_str(), playerid);
            Talvik::SRecordset rows = db->Exec(sql);
            Talvik::Data list;
            while (rows.NotEnd()) {
                Talvik::Data one = rows.GetRowData();
                // Nil rows are skipped, and only a non-nil list is filed under the table's number.
                if (!one.IsNil())
                    list.Push(one);
                rows.Next();
            }
            if (!list.IsNil())
                reply[key->ToNumber()] = list;
        }
    } catch (...) {
        // Any exception discards what was built so far and answers with playerid and code 2 only.
        Talvik::Data failed;
        failed["playerid"] = playerid;
        failed["code"] = 2;
        return failed;
    }
    return reply;
}

Talvik::Data LogicDbStandIn::Rename(const Talvik::Data& request) {
    Talvik::Data in = request;
    const int64_t playerid = in["playerid"].ToNumber();
    const std::string name = in["name"].ToString();
    // Code 2 also stands when there is no database connection.
    int code = 2;
    if (Talvik::SConnection* db = Db(); db != nullptr) {
        try {
            const std::string sql =
                "select count(*) as num from Player where name=" + Talvik::QuoteSql(name) +
                " and playerid<>" + std::to_string(playerid);
            Talvik::SRecordset rows = db->Exec(sql.c_str());
            // The player's own row is excluded, so keeping one's current name gives 0. Example: if
            // "Ann" belongs to player 5, a rename to "Ann" by 5 gives 0 and by 6 gives 1.
            code = rows.ToNumber<int64_t>("num") == 0 ? 0 : 1;
        } catch (...) {
            code = 2;
        }
    }
    Talvik::Data reply;
    reply["code"] = code;
    reply["name"] = name;
    reply["playerid"] = playerid;
    return reply;
}

void LogicDbStandIn::Reply(unsigned int link, int id, Talvik::Data reply) {
    int times = 1;
    {
        auto lock = Lock();
        // Fail is applied before repeat, so with FailReplies(1) and RepeatReplies(1) the next
        // reply goes out twice as a code 2 failure.
        if (fail_ > 0) {
            --fail_;
            reply = FailureOf(id, reply);
        }
        if (repeat_ > 0) {
            --repeat_;
            times = 2;
        }
        if (hold_) {
            // A repeated reply is held as two entries, and both go out on release.
            for (int i = 0; i < times; ++i)
                held_.push_back({link, id, reply});
            lock.unlock();
            Changed();
            return;
        }
    }
    // This is sent outside the lock because Send takes it.
    for (int i = 0; i < times; ++i)
        Send(link, id, reply);
}

void LogicDbStandIn::Send(unsigned int link, int id, const Talvik::Data& reply) {
    // Recorded first: whoever reads the reply may look at the record at once.
    {
        auto lock = Lock();
        if (replies_.size() < kMaxFrames)
            replies_.push_back({id, reply});
    }
    // The cast relies on the listener attached by the constructor being a Talvik::Server.
    static_cast<Talvik::Server*>(Listening())
        ->SendData(static_cast<unsigned int>(id), &reply, link);
    Changed();
}

}  // namespace korvath_peers
