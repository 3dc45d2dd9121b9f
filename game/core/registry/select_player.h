#pragma once
// The per-player SQL tables a player load fetches (the SSingleton<SelectPlayer>): the
// module number of each table logic and the name of its table. Sent as the load
// request's "table" and read by the start-up preload; the loaded rows come back under the
// same numbers.
// Main thread only; no lock.

#include "framework/foundation/data.h"

class SelectPlayer {
  public:
    // {5: "HeroTable", 6: "EquipmentTable", 7: "SkillTable", 15: "Mail"}, in that order.
    SelectPlayer();

    const Talvik::Data& GetTables() const { return tables_; }

  private:
    Talvik::Data tables_;
};
