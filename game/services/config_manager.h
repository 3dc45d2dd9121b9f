#pragma once
// The server-wide integer settings by type (the SSingleton<ConfigManager>, module 3): read
// once at start-up from the game database's table ConfigManager over the direct
// connection; every type the database lacks is seeded there from the workbook's default
// (ConfigManager_E). Nothing in the server reads a value back yet, and no client message
// does anything here. Main thread only; no lock.

#include <map>
#include <string>

#include "game/core/logic/logic.h"

namespace Talvik {
class SConnection;
}

class ConfigManager : public ManagerLogic {
  public:
    // Keyed by type, ascending.
    using Map = std::map<int, int>;

    int GetLogicId() const override { return emLogic_ConfigManager; }
    std::string GetName() const override { return "ConfigManager"; }
    // Start-up, over the direct database connection (SSingleton<SConnection>).
    void DBRead() override;
    // Every stored row (a type stored twice keeps the last value read), then each type of
    // the workbook not stored, inserted at once on the same connection in ascending type
    // order. A database failure throws "DB Error".
    void DBRead(Talvik::SConnection* connection);

    // The value of a type; 0 when it is not held.
    int Get(int type) const;
    const Map& GetMap() const { return values_; }

  private:
    Map values_;
};
