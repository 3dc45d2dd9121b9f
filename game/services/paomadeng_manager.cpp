/*
 * Holds the announcements in an id-ordered map of owned Paomadeng objects, all armed in one timer
 * table. Both loading and Insert arm an announcement before keeping it, so one already past its
 * end is never held. Insert also stores the row before the map takes the object. Delete is reached
 * from the GM operations, zone merges and each announcement's end timer. It tells players about a
 * started announcement, removes the row, then drops the object together with its timer.
 */
#include "game/services/paomadeng_manager.h"

#include <cstdint>
#include <utility>

#include "framework/foundation/date.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/db/s_recordset.h"
#include "framework/runtime/loop/s_timer.h"
#include "game/services/zone_scope.h"

PaomadengManager::PaomadengManager()
    : PaomadengManager(Talvik::SSingleton<Talvik::STimer>::Instance()) {}

PaomadengManager::PaomadengManager(Talvik::STimer* timers) : timers_(timers) {}

PaomadengManager::~PaomadengManager() = default;

void PaomadengManager::DBRead() {
    DBRead(Talvik::SSingleton<Talvik::SConnection>::Instance());
}

void PaomadengManager::DBRead(Talvik::SConnection* connection) {
    Talvik::SRecordset rows = connection->Exec("select * from PaomadengManager");
    while (rows.NotEnd()) {
        auto paomadeng = std::make_unique<Paomadeng>(this, timers_);
        if (paomadeng->DBRead(rows)) {
            if (paomadeng->Arm()) {
                // A later row of an id takes the place (and the timer) of the earlier.
                const int id = paomadeng->GetId();
                paomadengs_[id] = std::move(paomadeng);
            } else {
                // Past its end at start-up: its row is removed here, and the object is destroyed
                // when this loop pass ends.
                paomadeng->Delete();
            }
        }
        rows.Next();
    }
}

void PaomadengManager::OnMessage(Player* player, int protocol, Talvik::Data& d) {
    if (protocol == C_QZ_GET_PAOMADENG_KIND) {
        C_QZ_GET_PAOMADENG(player, d);
    }
}

void PaomadengManager::HeQu(int from, int /*to*/) {
    for (int id : IdsOfZone(paomadengs_, from)) {
        Delete(id);
    }
}

PaomadengManager::InsertResult PaomadengManager::Insert(int quhao, const std::string& text,
                                                        const std::string& starttime,
                                                        const std::string& endtime, int minute) {
    if (text.empty() || text.find('\0') != std::string::npos ||
        Talvik::Tools::IsGBK(text.c_str()) == 0) {
        Talvik::Printer()->PrintLog("PaomadengManager::Insert 错误1");
        return kInsertBadText;
    }
    // The times come from the back office: never to the date reader's assertion.
    int64_t start = 0;
    int64_t end = 0;
    if (!Talvik::Date::TryString_Time(starttime.c_str(), &start) ||
        !Talvik::Date::TryString_Time(endtime.c_str(), &end)) {
        Talvik::Printer()->PrintLog("PaomadengManager::Insert 错误2");
        return kInsertBadTime;
    }
    // One past the largest id held, so after the highest id is deleted that id is given out again.
    const int id = paomadengs_.empty() ? 1 : paomadengs_.rbegin()->first + 1;
    auto paomadeng =
        std::make_unique<Paomadeng>(this, timers_, id, quhao, text, start, end, minute);
    // Arm runs before the store, so an announcement that has already ended never reaches the
    // database.
    if (!paomadeng->Arm()) {
        return kInsertDone;  // its end has passed: nothing to store or tell
    }
    if (!paomadeng->Insert()) {
        // Its row cannot be sent (past one frame): nothing kept or pushed; its timer
        // goes with it.
        Talvik::Printer()->PrintLog("PaomadengManager::Insert 错误3");
        return kInsertTooLong;
    }
    // The map takes ownership inside the expression, and held refers to the kept object, because
    // paomadeng is empty after the move.
    const Paomadeng& held = *(paomadengs_[id] = std::move(paomadeng));
    // When now is past the start, Arm armed only the end timer, so no start callback will push
    // this announcement; it is pushed here instead.
    if (held.IsStarted()) {
        held.PushStart();
    }
    return kInsertDone;
}

void PaomadengManager::Delete(int id) {
    const auto found = paomadengs_.find(id);
    if (found == paomadengs_.end()) {
        return;
    }
    const Paomadeng& paomadeng = *found->second;
    // Only a started announcement was ever shown, so only then are players told. The zone is read
    // before erase destroys the object.
    if (paomadeng.IsStarted()) {
        Talvik::Data d;
        d["id"] = id;
        PushToZone(paomadeng.GetQuhao(), emLogic_PaomadengManager, QZ_C_PAOMADENG_REMOVED, &d);
    }
    paomadeng.Delete();
    // Its armed timer, if any, goes with it.
    paomadengs_.erase(found);
}

void PaomadengManager::C_QZ_GET_PAOMADENG(Player* player, Talvik::Data& /*d*/) {
    Talvik::Data table;
    table.SetType(Talvik::DATA_TABLE);
    for (const auto& [id, paomadeng] : paomadengs_) {
        if (paomadeng->IsStarted()) {
            table[id] = paomadeng->ToData();
        }
    }
    SendToClient(player, QZ_C_GET_PAOMADENG_KIND, table);
}
