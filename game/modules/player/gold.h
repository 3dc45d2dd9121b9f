#pragma once
// The player's money (module 12): gold, silver and bound gold. A new player starts with
// the amounts of the settings; every change is saved with the player's common row save.
// No bound is enforced. Main thread only; no lock.

#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Gold : public PlayerLogic {
  public:
    // The pushes to the client, one per balance.
    enum : int {
        kGoldChanged = 0,
        kSilverChanged = 1,
        kBindgoldChanged = 2,
    };

    // The settings "def_active_gold", "def_active_silver", "def_active_bindgold".
    explicit Gold(Player* owner);
    LOGIC_CLASS_ID(Gold, PlayerLogic)

    int GetLogicId() const override { return emLogic_Gold; }
    std::string GetName() const override { return "Gold"; }
    // The row's "gold", "silver", "bindgold".
    void DBRead(Talvik::Data& row) override;
    // {"gold", "silver", "bindgold"}.
    Talvik::Data GetData() override;

    // Each adds n (a negative n spends; nothing refuses), saves, and pushes the new
    // balance; a sum past the int range stops at its end instead of wrapping.
    void AddGold(int n);
    void AddSilver(int n);
    void AddBindgold(int n);
    // The common save of the player's shared Player-row values.
    void Save();

    int GetGold() const { return gold_; }
    int GetSilver() const { return silver_; }
    int GetBindgold() const { return bindgold_; }

  private:
    // The one-key Data {key: value} to the client.
    void Push(int protocol, const char* key, int value);

    int gold_ = 0;
    int silver_ = 0;
    int bindgold_ = 0;
};
