#pragma once
// One equipment item of a player: an Equipment with its number within the player,
// stored as one row of the SQL table EquipmentTable. Every change ends with the row's
// save. Main thread only; no lock.

#include <string>

#include "framework/foundation/data.h"
#include "game/modules/attribute.h"
#include "game/modules/equipment/equipment.h"

class EquipmentTable;

class HeroEquipment final : public Equipment {
  public:
    explicit HeroEquipment(EquipmentTable* owner) : owner_(owner) {}

    Talvik::Data ToData() override;
    // Equipment::LevelUp, the push {"id", "level"} and the save; nothing at all when the
    // level cannot rise.
    void LevelUp() override;
    // Init, the id, and the row's insert.
    virtual void Create(int newId, int newType, int newTempid);

    // Reads one stored row; the template is not consulted. False, with the printed line
    // and *badColumn naming the column, when an attribute text does not read back.
    bool DBRead(const Talvik::Data& row, const char** badColumn);
    // The update of every changeable column, keyed by the item.
    void Save();

    // Adds n exp (stopping at the int range) and rises while it covers the next level;
    // at the top the exp is 0. Nothing for n 0 or an item at or above the top.
    void AddExp(int n);
    void SetRank(int newRank);
    void SetValue(int64_t newValue);
    void SetAttribute(emAttribute attributeId, int64_t amount);
    void SetAttributeup(emAttribute attributeId, int64_t amount);
    // Erases the attribute from both the values and the growth.
    void RemoveAttribute(emAttribute attributeId);

    int id = 0;

  private:
    EquipmentTable* owner_;
};
