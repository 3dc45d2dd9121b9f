#pragma once
// The skill kind that gives each of its buffs to every target. Its buffs grow with its
// level; those of a passive skill aimed at its own side (use type 1 or 3, range 1, 3 or
// 4) count toward the hero's attributes outside battle as well. Main thread only; no lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/battle/buff.h"
#include "game/battle/skill.h"

class AddBuffSkill : public Skill {
  public:
    AddBuffSkill() = default;

    // The entry's direct "Buff" children, when it has any, replace the buffs.
    void Init(int id) override;
    // The element's own "Buff" children replace the template's; the buffs then grow once
    // per level above 1 (twice for the template's, which Init's levels grew already).
    void ReadXml(tinyxml2::XMLElement* element) override;
    // "data" is the list of the buffs' Data forms.
    bool DBRead(const Talvik::Data& row) override;
    Talvik::Data GetParam() override;
    Talvik::Data ToData() override;
    std::unique_ptr<Skill> Clone() override;
    void LevelUp() override;
    int64_t GetAttribute(int attribute) override;

    // In reading order. A buff of a kind Buff::Create does not know is left out.
    std::vector<std::unique_ptr<Buff>> buffs;

  protected:
    AddBuffSkill(const AddBuffSkill& other);

  private:
    // The parent's direct "Buff" children, when there are any, in place of the buffs;
    // where names the caller in the printed line of an unknown kind.
    void ReadBuffs(tinyxml2::XMLElement* parent, const char* where);
    // Every buff heals or helps when the skill aims at its user's own side.
    void SetOwnSide();
};
