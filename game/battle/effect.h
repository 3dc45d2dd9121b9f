#pragma once
// One change or outcome an action or a buff tick causes on one hero, as the battle report
// shows it: applied to the hero when the rule adds it, kept until its record is written
// (its values read from the hero then), then deleted. tempid is the display id the
// client shows: from the skill's Skill.xml entry or the buff's Effect.xml entry, else the
// kind itself. Main thread only; no lock.

#include <tinyxml2.h>

#include <cstdint>
#include <memory>

#include "framework/foundation/data.h"
#include "game/battle/buff.h"

class BattleHero;

class Effect {
  public:
    explicit Effect(int type) : type(type), tempid(type) {}
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;
    virtual ~Effect() = default;

    virtual void Apply() {}
    // {"调试", "tempid", "groupid" and "pos" of the target, then the kind's own keys}.
    virtual Talvik::Data ToData();

    // The target, and the display id from the skill's Skill.xml entry.
    void SetSkill(int skill, BattleHero* hero);
    // The target, and the display id from the Effect.xml entry.
    void SetBuff(int effect, BattleHero* hero);
    // The "tempid" of the element's first "Effect" child of this kind; kept when none.
    void ReadTempId(tinyxml2::XMLElement* element);

    const int type;
    int tempid;
    BattleHero* target = nullptr;

  protected:
    // The kind's "调试" text; null for none.
    virtual const char* DebugText() const = 0;
};

// The outcomes of an attack's band check: they change nothing, and only show the client
// which way the draw went.
class Effect_Cirt : public Effect {
  public:
    Effect_Cirt() : Effect(2) {}

  protected:
    const char* DebugText() const override { return "暴击"; }
};

class Effect_Holdcrit : public Effect {
  public:
    Effect_Holdcrit() : Effect(3) {}

  protected:
    const char* DebugText() const override { return "防暴"; }
};

class Effect_Miss : public Effect {
  public:
    Effect_Miss() : Effect(4) {}

  protected:
    const char* DebugText() const override { return "闪避"; }
};

class Effect_Hit : public Effect {
  public:
    Effect_Hit() : Effect(5) {}

  protected:
    const char* DebugText() const override { return "命中"; }
};

class Effect_Shield : public Effect {
  public:
    Effect_Shield() : Effect(6) {}

  protected:
    const char* DebugText() const override { return "格挡"; }
};

class Effect_Brokenshield : public Effect {
  public:
    Effect_Brokenshield() : Effect(7) {}

  protected:
    const char* DebugText() const override { return "破招"; }
};

class Effect_Hp : public Effect {
  public:
    Effect_Hp(int64_t hp, int hptype) : Effect(1), hptype(hptype), hp(hp) {}
    void Apply() override;
    Talvik::Data ToData() override;

    const int hptype;  // 0 plain, 1 critical, 2 blocked or countered
    const int64_t hp;  // the change asked for, recorded as asked

  protected:
    const char* DebugText() const override { return "改变血量"; }
};

class Effect_Death : public Effect {
  public:
    Effect_Death() : Effect(8) {}
    void Apply() override;

  protected:
    const char* DebugText() const override { return "死亡"; }
};

class Effect_AddBuff : public Effect {
  public:
    explicit Effect_AddBuff(std::unique_ptr<Buff> buff);
    // Renews the target's first buff of the same kind, else gives it a clone.
    void Apply() override;
    Talvik::Data ToData() override;

    int id = 0;  // the buff's id on the hero

  protected:
    const char* DebugText() const override;

  private:
    std::unique_ptr<Buff> buff_;
};

class Effect_Resurrection : public Effect {
  public:
    Effect_Resurrection() : Effect(10) {}
    void Apply() override;
    Talvik::Data ToData() override;

  protected:
    const char* DebugText() const override { return "复活"; }
};

class Effect_Anger : public Effect {
  public:
    explicit Effect_Anger(int anger) : Effect(11), anger(anger) {}
    void Apply() override;
    Talvik::Data ToData() override;

    const int anger;

  protected:
    const char* DebugText() const override { return "改变怒气"; }
};

class Effect_HpMax : public Effect {
  public:
    explicit Effect_HpMax(int64_t change) : Effect(12), change(change) {}
    void Apply() override;
    Talvik::Data ToData() override;

    const int64_t change;

  protected:
    const char* DebugText() const override { return "改变血量上限"; }
};
