#pragma once
// Hero fragments (module 18): a hero's fragments, helped by universal fragments of the
// hero's rank, combine into a new hero. The fragments are the player's materials; the
// hero's own are always used first, then universal ones from the lowest material id up.
// No state of its own. Main thread only; no lock.

#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Hero_Fragment : public PlayerLogic {
  public:
    // The client's message kinds.
    enum : int {
        kUseFragment = 0,
        kUseFragmentReply = 1,
    };

    explicit Hero_Fragment(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Hero_Fragment, PlayerLogic)

    int GetLogicId() const override { return emLogic_Hero_Fragment; }
    std::string GetName() const override { return "Hero_Fragment"; }
    void OnMessage(int protocol, Talvik::Data& d) override;

    // The player's universal fragments that stand in for a hero of that rank, all
    // materials together; a sum past the int range stops at its end.
    int GetUniversalNum(int rank) const;
    // Takes n universal fragments of that rank, from the lowest material id up.
    // Requires: the player holds at least n (GetUniversalNum).
    void UseUniversal(int rank, int n);

  private:
    // Request {"tempid"}, a fragment's material id: a new Data {"code"}, with
    // "hero_tempid" on success.
    void C_QZ_USE_HF(Talvik::Data& d);
};
