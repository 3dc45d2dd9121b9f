#pragma once
// Hero breakthrough (module 21): a hero's next breakthrough, paid with breakthrough
// stones, silver and spare heroes of the same template outside the line-up, raises its
// four main base values by a tenth. No state of its own. Main thread only; no lock.

#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Hero_Breach : public PlayerLogic {
  public:
    // The client's message kinds.
    enum : int {
        kBreach = 0,
        kBreachReply = 1,
    };

    explicit Hero_Breach(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Hero_Breach, PlayerLogic)

    int GetLogicId() const override { return emLogic_Hero_Breach; }
    std::string GetName() const override { return "Hero_Breach"; }
    void OnMessage(int protocol, Talvik::Data& d) override;

    // v raised by a tenth, truncated toward zero and held to the int range.
    static int Raised(int v);

  private:
    // Request {"heroid"}: the request with "code" and, on success, "breakthrough",
    // "breachstone", "silver", "cur_heronum", "hp", "attack", "defend", "magic". The
    // checks run in the order stones, silver, spare heroes (codes 1, 3, 2).
    void C_QZ_HB(Talvik::Data& d);
};
