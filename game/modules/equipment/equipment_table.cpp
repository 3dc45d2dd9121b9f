/*
 * Owns the player's items in a map ordered by id. New ids follow the largest key, so CanAdd
 * refuses once that key is INT_MAX. DBRead replaces every item on load. Add places the item in the
 * map before Create writes its row, and Delete removes the item, its pending save and its row. Two
 * messages list the items or show one of them.
 */
#include "game/modules/equipment/equipment_table.h"

#include <cinttypes>
#include <climits>
#include <cstdint>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/client_request.h"

namespace {

DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

}  // namespace

void EquipmentTable::DBRead(Talvik::Data& rows) {
    // Cleared first so that a reload never mixes old and new items.
    equipment_.clear();
    for (int i = 0; i < rows.GetNum(); ++i) {
        const Talvik::Data& row = *rows.GetValue(i);
        // A row that is not a table is skipped with no message.
        if (!row.IsTable())
            continue;
        auto item = std::make_unique<HeroEquipment>(this);
        const char* badColumn = nullptr;
        if (!item->DBRead(row, &badColumn)) {
            // The bad item is dropped and the rest of the rows still load.
            FailLoad("EquipmentTable", item->id, badColumn);
            continue;
        }
        const int id = item->id;
        equipment_[id] = std::move(item);
    }
}

void EquipmentTable::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kGetEquipmentList:
            C_QZ_GET_EQUIPMENT_LIST(d);
            break;
        case kGetEquipment:
            C_QZ_GET_EQUIPMENT(d);
            break;
        default:
            break;
    }
}

bool EquipmentTable::CanAdd(int type, int tempid, bool print) const {
    if (Equipment::Template(type, tempid) == nullptr) {
        if (print)
            Talvik::Printer()->Print("EquipmentTable::Add 未在装备模板找到此装备,%d,%d", type,
                                     tempid);
        return false;
    }
    // A stored row can hold any id: past the last int there is no next one.
    if (!equipment_.empty() && equipment_.rbegin()->first == INT_MAX) {
        if (print)
            Talvik::Printer()->Print("EquipmentTable::Add 装备id已用尽,%d,%d", type, tempid);
        return false;
    }
    return true;
}

int EquipmentTable::Add(int type, int tempid) {
    if (!CanAdd(type, tempid, true))
        return 0;
    // For example, ids {1, 2, 5} give 6, so gaps are never reused.
    const int id = equipment_.empty() ? 1 : equipment_.rbegin()->first + 1;
    auto item = std::make_unique<HeroEquipment>(this);
    HeroEquipment* added = item.get();
    equipment_[id] = std::move(item);
    added->Create(id, type, tempid);
    return id;
}

void EquipmentTable::Delete(int id) {
    // Erasing an absent id does nothing, but the key drop and the delete still run.
    equipment_.erase(id);
    Db()->DelKey(MakeKey(id).c_str());
    Db()->Exec("delete from EquipmentTable where playerid=%" PRId64 " and id=%d", GetPlayerID(),
               id);
}

HeroEquipment* EquipmentTable::GetEquipment(int id) const {
    const auto found = equipment_.find(id);
    return found != equipment_.end() ? found->second.get() : nullptr;
}

void EquipmentTable::C_QZ_GET_EQUIPMENT_LIST(Talvik::Data& d) {
    int type = 0;
    // A request without a number lists every kind.
    client_request::Int(d, "type", &type);
    if (!d.IsTable())
        d.SetType(Talvik::DATA_TABLE);
    Talvik::Data list;
    bool any = false;
    HeroTable* heros = GetLogic<HeroTable>();
    for (const auto& [id, item] : equipment_) {
        if (type != 0 && item->type != type)
            continue;
        Talvik::Data& entry = list[id];
        entry["tempid"] = item->tempid;
        entry["level"] = item->level;
        entry["rank"] = item->rank;
        // 0 when the player has no HeroTable logic.
        entry["heroid"] = heros != nullptr ? heros->GetEquipmentOwner(id) : 0;
        any = true;
    }
    // With no match the reply has no "list" key at all.
    if (any)
        d["list"] = list;
    SendToClient(kGetEquipmentListReply, d);
}

void EquipmentTable::C_QZ_GET_EQUIPMENT(Talvik::Data& d) {
    int id = 0;
    HeroEquipment* item = client_request::Int(d, "id", &id) ? GetEquipment(id) : nullptr;
    if (item == nullptr) {
        Talvik::Printer()->Print("EquipmentTable::C_QZ_GET_EQUIPMENT 错误1");
        return;
    }
    Talvik::Data reply = item->ToData();
    SendToClient(kGetEquipmentReply, reply);
}
