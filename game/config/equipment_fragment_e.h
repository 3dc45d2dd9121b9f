#pragma once
// Equipment fragments (materials): the item type (1 weapon, 2 armour, 3 ornament,
// 4 helm), the template in that type's table, and how many make one item.
// Main thread only; no lock.

#include "game/config/keyed_excel.h"

struct st_Equipment_Fragment_E {
    int equipment_type = 0;
    int equipment_tempid = 0;
    int num = 0;
};

// Keyed by "tempid".
class Equipment_Fragment_E : public KeyedExcel<st_Equipment_Fragment_E> {
  public:
    Equipment_Fragment_E();

    // The fragment's item type; 0 when the tempid is absent.
    int GetEquipmentType(int tempid) const;

  protected:
    void ReadRecord(st_Equipment_Fragment_E* record) override;
};
