#pragma once
// Hero upgrade (module 19): one experience material fed to a hero per request, its
// experience raising the hero's levels. No state of its own. Main thread only; no lock.

#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Hero_Upgrade : public PlayerLogic {
  public:
    // The client's message kinds; the level push is Hero::kLevelPush of the hero module.
    enum : int {
        kUseExp = 0,
        kUseExpReply = 1,
    };

    explicit Hero_Upgrade(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Hero_Upgrade, PlayerLogic)

    int GetLogicId() const override { return emLogic_Hero_Upgrade; }
    std::string GetName() const override { return "Hero_Upgrade"; }
    void OnMessage(int protocol, Talvik::Data& d) override;

  private:
    // Request {"heroid", "tempid"}: the request with "code" and, on success, "exp",
    // "cur_level", "cur_exp".
    void C_QZ_HU_USE(Talvik::Data& d);
};
