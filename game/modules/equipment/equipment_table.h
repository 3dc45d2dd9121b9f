#pragma once
// The player's equipment items (module 6), one row each of the SQL table
// EquipmentTable: made by Add from a template, listed and shown to the client, levelled
// through HeroEquipment, removed by Delete. Main thread only; no lock.

#include <map>
#include <memory>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"
#include "game/modules/equipment/equipment_hero.h"

class EquipmentTable : public TableLogic {
  public:
    // The client's message kinds and the level push.
    enum : int {
        kGetEquipmentList = 0,
        kGetEquipmentListReply = 1,
        kGetEquipment = 2,
        kGetEquipmentReply = 3,
        kLevelPush = 4,
    };

    explicit EquipmentTable(Player* owner) : TableLogic(owner) {}
    LOGIC_CLASS_ID(EquipmentTable, TableLogic)

    int GetLogicId() const override { return emLogic_EquipmentTable; }
    std::string GetName() const override { return "EquipmentTable"; }
    // The player's rows, in order; a later row of the same id replaces an earlier one. A
    // row whose attribute text does not read back fails the player's load.
    void DBRead(Talvik::Data& rows) override;
    void OnMessage(int protocol, Talvik::Data& d) override;
    Talvik::Data GetData() override { return Talvik::Data(); }

    // A new item of the kind and template, inserted at once: the new id (1 for the first
    // item, else the largest id + 1). 0, with a printed line and nothing written, for a
    // kind outside 1-4 or a template the kind's table lacks.
    int Add(int type, int tempid);
    // Add would make an item of the kind and template; with print, why not is printed as
    // Add prints it. Lets a caller refuse before it takes what the item is paid with.
    bool CanAdd(int type, int tempid, bool print = false) const;
    // Removes the item when held, then, held or not, drops its pending save and deletes
    // its row.
    void Delete(int id);
    // The item, or null.
    HeroEquipment* GetEquipment(int id) const;

    // Item id to item, ascending.
    const std::map<int, std::unique_ptr<HeroEquipment>>& GetEquipments() const {
        return equipment_;
    }

  private:
    // Request {"type"}: reply kind 1, the request with "list" (id to {"tempid", "level",
    // "rank", "heroid"}) when any item matches.
    void C_QZ_GET_EQUIPMENT_LIST(Talvik::Data& d);
    // Request {"id"}: reply kind 3, the item's Data form.
    void C_QZ_GET_EQUIPMENT(Talvik::Data& d);

    std::map<int, std::unique_ptr<HeroEquipment>> equipment_;
};
