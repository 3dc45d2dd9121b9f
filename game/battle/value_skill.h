#pragma once
// The skill kinds with a value that grows by valueup at every level: the attack
// (AttackSkill, a percentage of the attacker's magic), the hit point change (HpSkill) and
// the hit point maximum (HpMaxSkill, which outside battle counts as flat hit points).
// Main thread only; no lock.

#include <cstdint>
#include <memory>

#include "game/battle/skill.h"

class ValueSkill : public Skill {
  public:
    // The first "Param" below the Skill.xml entry gives the level-1 value and growth.
    void Init(int id) override;
    // The element's own "Param" replaces the template's; either grows once more per level
    // above 1, so a skill read without one has grown twice.
    void ReadXml(tinyxml2::XMLElement* element) override;
    bool DBRead(const Talvik::Data& row) override;
    Talvik::Data GetParam() override;
    Talvik::Data ToData() override;
    void LevelUp() override;

    int64_t value = 0;
    int64_t valueup = 0;

  protected:
    // key: the attribute the client form shows the value under.
    explicit ValueSkill(int key) : key_(key) {}
    ValueSkill(const ValueSkill&) = default;

  private:
    // Takes the element's "value" and "valueup" where present.
    void ReadParamXml(tinyxml2::XMLElement* param);

    const int key_;
};

class AttackSkill : public ValueSkill {
  public:
    AttackSkill() : ValueSkill(emAttribute_strength) {}
    std::unique_ptr<Skill> Clone() override;
};

class HpSkill : public ValueSkill {
  public:
    HpSkill() : ValueSkill(emAttribute_hp) {}
    std::unique_ptr<Skill> Clone() override;
};

class HpMaxSkill : public ValueSkill {
  public:
    HpMaxSkill() : ValueSkill(emAttribute_hp) {}
    std::unique_ptr<Skill> Clone() override;
    // The research, and the value as flat hit points.
    int64_t GetAttribute(int attribute) override;
};
