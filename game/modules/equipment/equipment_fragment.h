#pragma once
// Equipment fragments (module 22): a full set of one fragment material, as
// Equipment_Fragment_E counts it, becomes a new item of the kind and template the
// fragment names. No state of its own. Main thread only; no lock.

#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Equipment_Fragment : public PlayerLogic {
  public:
    // The client's message kind and its reply.
    enum : int {
        kUse = 0,
        kUseReply = 1,
    };

    explicit Equipment_Fragment(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Equipment_Fragment, PlayerLogic)

    int GetLogicId() const override { return emLogic_Equipment_Fragment; }
    std::string GetName() const override { return "Equipment_Fragment"; }
    void OnMessage(int protocol, Talvik::Data& d) override;

  private:
    // Request {"tempid"} (a fragment material). Reply {"code": 1} when too few are held;
    // {"code": 0, "equipment_type", "equipment_tempid"} when the item is made. Printed,
    // no reply: 错误1 none held; 错误2 a fragment that makes no item.
    void C_QZ_EF_USE(Talvik::Data& d);
};
