#pragma once
// Skill fragments (module 25): a whole set of a skill's fragments (materials) makes a new
// skill of the player, one of each fragment taken. Keeps no state of its own. Main
// thread only; no lock.

#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Skill_Fragment : public PlayerLogic {
  public:
    // The client's message kinds.
    enum : int {
        kUse = 0,
        kUseReply = 1,
    };

    explicit Skill_Fragment(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Skill_Fragment, PlayerLogic)

    int GetLogicId() const override { return emLogic_Skill_Fragment; }
    std::string GetName() const override { return "Skill_Fragment"; }
    void OnMessage(int protocol, Talvik::Data& d) override;

  private:
    // Request {"tempid"}, one fragment of the set: {"code": 1} while a fragment of the
    // set is missing; {"code": 0, "skill_tempid"} once the skill is made.
    void C_QZ_SF_USE(Talvik::Data& d);
};
