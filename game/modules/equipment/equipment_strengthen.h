#pragma once
// Equipment strengthening (module 23): an item rises a random number of levels, within
// the settings' bounds and its kind's level table, for one silver price set by its
// current level. No state of its own. Main thread only; no lock.

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Equipment_Strengthen : public PlayerLogic {
  public:
    // The client's message kind and its reply.
    enum : int {
        kStrengthen = 0,
        kStrengthenReply = 1,
    };

    explicit Equipment_Strengthen(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Equipment_Strengthen, PlayerLogic)

    int GetLogicId() const override { return emLogic_Equipment_Strengthen; }
    std::string GetName() const override { return "Equipment_Strengthen"; }
    void OnMessage(int protocol, Talvik::Data& d) override;

    // The silver for strengthening an item at the level: "def_strengthen_silver_base" +
    // "def_strengthen_silver_level" × (level − 1), held to the int range.
    static int GetSilverCost(int level);

  private:
    // The same price, exact in 64 bits.
    static int64_t SilverCost(int level);

    // Request {"id"} (an item). Reply: the request with "code" 2 (the item is not below
    // the player's level), 3 (it is at its highest level) or 1 (too little silver); on
    // success "code" 0, "level" (the levels gained) and "attribute" (the item's values).
    // Printed, no reply: 错误1 no such item; 错误2 the settings' smallest number of levels
    // above their largest.
    void C_QZ_ES(Talvik::Data& d);
};
