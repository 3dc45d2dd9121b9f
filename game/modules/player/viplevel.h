#pragma once
// The player's VIP level (module 14) and the money counted toward the next one. Each VIP
// level reached gives that level's LevelVip.xml rewards. The level changes through the GM
// command (SetViplevel, then Save) and through AddMoney; the VIP check-in reads it. Kept in
// two columns of the Player row. Main thread only; no lock.

#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Viplevel : public PlayerLogic {
  public:
    // The push for each VIP level reached.
    enum : int { kViplevelUp = 0 };

    // VIP level 0, no money.
    explicit Viplevel(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Viplevel, PlayerLogic)

    int GetLogicId() const override { return emLogic_Viplevel; }
    std::string GetName() const override { return "Viplevel"; }
    // The row's "viplevel" and "money".
    void DBRead(Talvik::Data& row) override;
    // {"viplevel"}.
    Talvik::Data GetData() override;

    // Counts n toward the VIP levels of Level_Vip_E: each level whose money is reached is
    // taken, pushed and its rewards given, in that order, then the state is saved once.
    // Nothing for n 0 or at (or above) the table's highest level; reaching the highest
    // drops what is left over. A negative n lowers the money, never the level. The rise
    // stops at a level the table has no row for.
    void AddMoney(int n);
    // Writes both columns.
    void Save();

    int GetViplevel() const { return viplevel_; }
    int GetMoney() const { return money_; }
    // The GM's direct setting of the level; any number is taken, and the caller saves.
    void SetViplevel(int viplevel) { viplevel_ = viplevel; }

  private:
    int viplevel_ = 0;
    int money_ = 0;
};
