/*
 * Reads the settings workbook row by row into a map from setting type to default value.
 */
#include "game/config/config_manager_e.h"

ConfigManager_E::ConfigManager_E() : Excel("ConfigManager_E.xlsm") {}

void ConfigManager_E::Clear() {
    values_.clear();
}

void ConfigManager_E::ReadExcel() {
    while (NotEnd()) {
        const emConfigType type = static_cast<emConfigType>(ToNumber<int>("type"));
        values_[type] = ToNumber<int>("value");
        Next();
    }
}
