#pragma once
// The default value of each server-wide integer setting, by setting type. The settings
// manager walks the map in ascending type order and adds every type its database lacks.
// Main thread only; no lock.

#include <map>

#include "framework/runtime/loaders/excel.h"
#include "game/config/config_enums.h"

class ConfigManager_E : public Talvik::Excel {
  public:
    using Map = std::map<emConfigType, int>;

    ConfigManager_E();

    void Clear() override;
    // Columns "type" and "value"; a later row of an equal type overwrites the value.
    void ReadExcel() override;

    const Map& GetMap() const { return values_; }

  private:
    Map values_;
};
