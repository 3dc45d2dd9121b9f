#pragma once
// A computer opponent and its heroes, built from an opponent element of VirtualPlayer.xml,
// of a Battle.xml entry or of an adventure stage: id, name, dex, level, a line-up at
// positions 1, 2, ... in reading order and an optional spare hero. Owned by the
// VirtualPlayerManager; battles read them and clone what they change. Main thread only;
// no lock.

#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/battle/skill.h"
#include "game/modules/equipment/equipment.h"
#include "game/modules/hero/hero_base.h"

class VirtualPlayer;

class VirtualHero : public _Hero {
  public:
    explicit VirtualHero(VirtualPlayer* owner) : owner_(owner) {}
    VirtualHero(const VirtualHero&) = delete;
    VirtualHero& operator=(const VirtualHero&) = delete;

    // The hero element: the shared hero values, the template's own skill under key 1 at
    // "default_skill_level" (1 when absent), the name, then its "Equipment" and "Skill"
    // children in document order. A skill of a template no skill class is made for is
    // left out, printed.
    virtual void ReadXml(tinyxml2::XMLElement* e);
    void AddEquipment(tinyxml2::XMLElement* e);
    void AddSkill(tinyxml2::XMLElement* e);

    VirtualPlayer* GetOwner() const { return owner_; }
    const std::vector<std::unique_ptr<Equipment>>& GetEquipment() const { return equipment_; }
    const std::map<int, std::unique_ptr<Skill>>& GetSkills() const { return skills_; }

    int pos = 0;  // 0 for the spare hero
    std::string name;

  private:
    // The template's own skill id: Monster_E's from 10000 up, else Hero_E's; 0 when the
    // template has none or is missing.
    int TemplateSkill() const;

    VirtualPlayer* const owner_;
    std::vector<std::unique_ptr<Equipment>> equipment_;
    std::map<int, std::unique_ptr<Skill>> skills_;
};

class VirtualPlayer {
  public:
    VirtualPlayer() = default;
    VirtualPlayer(const VirtualPlayer&) = delete;
    VirtualPlayer& operator=(const VirtualPlayer&) = delete;

    // "playerid", "name", "dex", "level" where present, then the "Hero" children in
    // positions 1, 2, ... and the last "Herox" child as the spare.
    void ReadXml(tinyxml2::XMLElement* e);
    void AddHero(tinyxml2::XMLElement* e);
    void SetHerox(tinyxml2::XMLElement* e);
    // The hero at the position, or null.
    VirtualHero* GetHero(int position) const;

    const std::map<int, std::unique_ptr<VirtualHero>>& GetHeroes() const { return heroes_; }
    VirtualHero* GetHerox() const { return herox_.get(); }

    int64_t playerid = 0;
    std::string name;
    int dex = 0;
    int level = 0;

  private:
    std::map<int, std::unique_ptr<VirtualHero>> heroes_;
    std::unique_ptr<VirtualHero> herox_;
};
