#pragma once
// Equipment forging (module 24): one forging material's experience feeds an item's
// forging levels along Level_Equipment_Forging_E, each level adding its kind's setting to
// the kind's forging bonus. No state of its own. Main thread only; no lock.

#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Equipment_Forging : public PlayerLogic {
  public:
    // The client's message kind and its reply.
    enum : int {
        kForge = 0,
        kForgeReply = 1,
    };

    explicit Equipment_Forging(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Equipment_Forging, PlayerLogic)

    int GetLogicId() const override { return emLogic_Equipment_Forging; }
    std::string GetName() const override { return "Equipment_Forging"; }
    void OnMessage(int protocol, Talvik::Data& d) override;

  private:
    // Request {"id" (an item), "materialid" (a forging material)}. Reply {"id",
    // "forginglevel", "forgingexp", "forging"}. Printed, no reply: 错误1 no such item;
    // 错误2 the item at its highest forging level, or its next level missing from the
    // table; 错误3 no such forging material; 错误4 none of it held.
    void C_QZ_EF(Talvik::Data& d);
};
