#pragma once
// Fights one battle from start to end and writes its report: the opening record, the
// order of the sides, up to three rounds (two of up to twenty turns, then the comparison
// of magic and hit points), each hero's action in its turn, the buffs' ageing and ticks,
// the spare heroes entering play, the end and the winner. Rule 1 and rule 2 fight the
// same rounds; they differ in the single enemy a skill aims at (the enemy at the same
// position, or a random living one). Main thread only; no lock.
//
// Randomness comes only from Tools::RandomInt on the calling thread, in the order the
// steps below draw, so a seeded generator gives the same report every time.

#include <memory>
#include <vector>

#include "framework/foundation/data.h"
#include "game/battle/effect.h"

class Battle;
class BattleGroup;
class BattleHero;
class Skill;

class BattleRule {
  public:
    explicit BattleRule(Battle* battle) : battle_(battle) {}
    BattleRule(const BattleRule&) = delete;
    BattleRule& operator=(const BattleRule&) = delete;
    virtual ~BattleRule();

    // Rule 1 or 2; null for any other number (Exists tells beforehand).
    static std::unique_ptr<BattleRule> Create(int rule, Battle* battle);
    static bool Exists(int rule) { return rule == 1 || rule == 2; }

    // The whole battle; called once by the battle.
    virtual void Run() {}
    // The single enemy of skill ranges 5 and 8: the living enemy at the actor's position.
    virtual BattleHero* PickTarget(BattleHero* actor);
    // A living enemy drawn at random, in ascending position; none when none lives.
    BattleHero* PickRandomTarget(BattleHero* actor);

    // The records written so far; nil before the first.
    const Talvik::Data& GetReport() const { return report_; }

    // The steps of a battle, in the order Fight takes them.
    void Begin();
    void End();
    void BeginRound(int r);
    void BeginTurn(int t);
    void AddTalk(int id);
    void DecideOrder();
    void SwapOrder();
    void Regroup();
    void Opening();
    void RunTurns();
    void Substitute(BattleGroup* group);
    void EndRound(int r);
    void ExpireRoundBuffs(BattleHero* hero, int r);
    void EndTurnBuffs();
    void ExpireTurnBuffs(BattleHero* hero);
    void TickHpBuffs();
    void TickHpBuff(BattleHero* hero);
    void RemoveBuff(BattleHero* hero, int id);
    void MagicRound();
    // One side is out (no living hero in play): the other wins; both out: no winner.
    bool IsOver();
    // No living hero of first faces a living hero of second at its position.
    bool NoOpponents();

    // The hero's action in its turn: its first skill used in turns (the default attack
    // when it has none), then the spares enter for dead heroes of both sides.
    void Act(BattleHero* hero);
    // The skill on its targets as one record 6; false, with nothing recorded and the
    // actor's anger unchanged, when it has no living target.
    bool UseSkill(BattleHero* actor, Skill* skill);
    void Attack(BattleHero* attacker, BattleHero* defender, Skill* skill);
    void ChangeHp(BattleHero* actor, BattleHero* target, Skill* skill);
    void AddBuff(BattleHero* actor, BattleHero* target, Skill* skill);
    void Resurrect(BattleHero* actor, BattleHero* target, Skill* skill);
    void AddHpMax(BattleHero* actor, BattleHero* target, Skill* skill);

    // Appends {"p": p, "d": a copy of d} (no "d" for a null or nil d).
    void AddRecord(int p, const Talvik::Data* d = nullptr);
    // Applies the effect at once and keeps it for the record being built.
    void AddEffect(std::unique_ptr<Effect> effect);

    BattleGroup* first() const { return first_; }
    BattleGroup* second() const { return second_; }

    // Read by the callers after Run: the round begun last (0 before the first) and the
    // winning side (0 undecided, or no winner).
    int round = 0;
    int wingroupid = 0;

  protected:
    // Rounds 1 to 3 and the end, leaving early once a side is out.
    void Fight();

  private:
    // The held effects as a record's "effect" list; they are then deleted.
    Talvik::Data TakeEffects();
    // A band check: the share a / (a + b), at least 0.4, against one draw of 1 to 9999.
    // Fails without drawing when the sum is 0 or less.
    static bool BandCheck(int64_t a, int64_t b);
    // The targets of the skill before dead heroes are dropped, in ascending position.
    std::vector<BattleHero*> RangeTargets(BattleHero* actor, Skill* skill);

    Battle* const battle_;
    BattleGroup* first_ = nullptr;
    BattleGroup* second_ = nullptr;
    std::vector<std::unique_ptr<Effect>> effects_;
    Talvik::Data report_;
};

class BattleRule_1 : public BattleRule {
  public:
    using BattleRule::BattleRule;
    void Run() override { Fight(); }
};

class BattleRule_2 : public BattleRule {
  public:
    using BattleRule::BattleRule;
    void Run() override { Fight(); }
    BattleHero* PickTarget(BattleHero* actor) override { return PickRandomTarget(actor); }
};
