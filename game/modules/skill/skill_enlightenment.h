#pragma once
// Skill enlightenment (module 26): a skill gains experience from a skill book (a
// material) or by using up another skill of the player, and the player pays one silver a
// point. Keeps no state of its own. Main thread only; no lock.

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class HeroSkill;

class Skill_Enlightenment : public PlayerLogic {
  public:
    // The client's message kinds.
    enum : int {
        kUse = 0,
        kUseReply = 1,
    };

    explicit Skill_Enlightenment(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Skill_Enlightenment, PlayerLogic)

    int GetLogicId() const override { return emLogic_Skill_Enlightenment; }
    std::string GetName() const override { return "Skill_Enlightenment"; }
    void OnMessage(int protocol, Talvik::Data& d) override;

    // The whole experience the skill embodies: every level's experience from level 2 up
    // to its own at its rank, plus its current experience. In 64 bits: a skill of high
    // level and a large stored experience passes the int range.
    static int64_t EmbodiedExp(const HeroSkill& skill);

  private:
    // Request {"skillid", "iscanwubook", "id"}: the request with "code" 1 (skill at its
    // maximum), 2 (too little silver), or 0 with the skill's "level" and "exp".
    void C_QZ_SE_USE(Talvik::Data& d);
};
