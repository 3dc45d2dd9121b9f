/*
 * Loads the server-wide settings. Stored rows fill values_ first; then each workbook type still
 * missing is added to values_ and inserted into the table, so the next start-up reads it as
 * stored. Get answers from values_ alone.
 */
#include "game/services/config_manager.h"

#include <cstdio>

#include "framework/foundation/singleton.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/db/s_recordset.h"
#include "game/config/config_manager_e.h"

void ConfigManager::DBRead() {
    DBRead(Talvik::SSingleton<Talvik::SConnection>::Instance());
}

void ConfigManager::DBRead(Talvik::SConnection* connection) {
    Talvik::SRecordset rows = connection->Exec("select * from ConfigManager");
    while (rows.NotEnd()) {
        values_[rows.ToNumber<int>("type")] = rows.ToNumber<int>("value");
        rows.Next();
    }
    rows.Close();
    // The workbook only supplies defaults: a stored value is never replaced.
    for (const auto& [type, value] : Talvik::SSingleton<ConfigManager_E>::Instance()->GetMap()) {
        if (values_.count(type) != 0) {
            continue;
        }
        values_[type] = value;
        // 200 bytes holds the fixed statement text plus two ints of at most 11 characters each.
        char sql[200];
        std::snprintf(sql, sizeof sql, "insert into ConfigManager(type,value) values(%d,%d)",
                      static_cast<int>(type), value);
        connection->Exec(sql);
    }
}

int ConfigManager::Get(int type) const {
    const auto found = values_.find(type);
    return found == values_.end() ? 0 : found->second;
}
