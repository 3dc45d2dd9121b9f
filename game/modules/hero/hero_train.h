#pragma once
// Hero training (module 20): the player pays training pills (and, for a special
// training, gold when the result is accepted) and the server rolls how a hero's four main
// base values are reshaped: potential to convert, one attribute that loses points and
// another that gains them. The result waits, in memory only, until the player accepts
// or cancels it; at shut-down the pills of every result still waiting are given back.
// Main thread only; no lock.

#include <map>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Hero;

// One result waiting for the player's answer.
struct st_Hero_Train {
    // {"num", "isspec" (0 or 1), "potent", "type1", "type2", "value1"}.
    Talvik::Data ToData() const;

    // Training units paid for, at least 1.
    int num = 0;
    // A special training: doubled potential, paid in gold on acceptance.
    bool isspec = false;
    // Potential to convert into type2.
    int potent = 0;
    // The emAttribute ids (hp, attack, defend or magic) losing and gaining points; never
    // equal.
    int type1 = 0;
    int type2 = 0;
    // Points moved from type1 to type2.
    int value1 = 0;
};

class Hero_Train : public PlayerLogic {
  public:
    // The client's message kinds; each reply is its request's kind + 1.
    enum : int {
        kTrain = 0,
        kTrainReply = 1,
        kGetTrain = 2,
        kGetTrainReply = 3,
        kAgreeCancel = 4,
        kAgreeCancelReply = 5,
    };

    explicit Hero_Train(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Hero_Train, PlayerLogic)

    int GetLogicId() const override { return emLogic_Hero_Train; }
    std::string GetName() const override { return "Hero_Train"; }
    void OnMessage(int protocol, Talvik::Data& d) override;
    // The shut-down: the pills of every waiting result go back to the player in one
    // addition; the results are dropped, not applied.
    void GuanFu() override;

    // Drops the hero's waiting result, giving nothing back (its hero is being deleted).
    void Erase(int heroid);

    // Hero id to its waiting result, ascending.
    const std::map<int, st_Hero_Train>& GetPending() const { return pending_; }

  private:
    // Request {"heroid", "num", "isspec"}: pays the pills and rolls a result. Reply a new
    // {"code"}; with code 0 also "data", the result.
    void C_QZ_HT(Talvik::Data& d);
    // Request {"heroid"}: the request with "code" 1 (no result waits) or 0 and "data".
    void C_QZ_HT_GET(Talvik::Data& d);
    // Request {"heroid", "isagree"}: applies the result (accept) or only its moved points
    // (cancel). Reply a new {"heroid", "potent", "base_hp", "base_attack", "base_defend",
    // "base_magic"} of the hero after the change.
    void C_QZ_HT_AGREE_CANCEL(Talvik::Data& d);

    std::map<int, st_Hero_Train> pending_;
};
