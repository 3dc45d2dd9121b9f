/*
 * Builds computer opponents from XML. VirtualPlayer::ReadXml reads the player's attributes, then
 * creates one VirtualHero for each "Hero" child and one for each "Herox" child. Each hero reads
 * its template skill, its name, its equipment and any extra skills. Skills come from Skill::Create
 * by Skill_E type, so an id without a row or a known type is printed and skipped. Heroes and
 * skills are keyed by ascending numbers given in reading order.
 */
#include "game/battle/virtual_player.h"

#include <algorithm>
#include <cstring>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/xml.h"
#include "game/config/hero_e.h"
#include "game/config/monster_e.h"

namespace {

constexpr int kFirstMonster = 10000;

// A skill object of the template, or null after printing who asked for it: the data name a
// template no skill class is made for.
std::unique_ptr<Skill> MakeSkill(int id, const char* where, int heroTempid) {
    std::unique_ptr<Skill> skill = Skill::Create(id);
    if (skill == nullptr) {
        Talvik::Printer()->Print("%s 技能无法创建,hero=%d,skill=%d", where, heroTempid, id);
    }
    return skill;
}

}  // namespace

int VirtualHero::TemplateSkill() const {
    if (tempid >= kFirstMonster) {
        const st_Monster_E* row = Talvik::SSingleton<Monster_E>::Instance()->Get(tempid);
        return row != nullptr ? row->skill : 0;
    }
    const st_Hero_E* row = Talvik::SSingleton<Hero_E>::Instance()->Get(tempid);
    return row != nullptr ? row->skill : 0;
}

void VirtualHero::ReadXml(tinyxml2::XMLElement* e) {
    // FromXml runs first; TemplateSkill and the messages below read tempid.
    FromXml(e);
    if (const int id = TemplateSkill(); id != 0) {
        if (std::unique_ptr<Skill> skill = MakeSkill(id, "VirtualHero::ReadXml", tempid)) {
            // There is no skill element here, so the template skill is built with Init and LevelUp
            // rather than ReadXml, and its level comes from the hero's "default_skill_level".
            skill->Init(id);
            const int target = Talvik::Xml::HaveAttrib(e, "default_skill_level")
                                   ? Talvik::Xml::GetAttribInt(e, "default_skill_level")
                                   : 1;
            // No skill rises past the skill table's highest level; a level beyond it in
            // the data would otherwise be climbed one call at a time.
            const int max = Skill::HighestLevel();
            if (target > max) {
                Talvik::Printer()->Print(
                    "VirtualHero::ReadXml 技能等级超出最高等级,hero=%d,skill=%d,level=%d,max=%d",
                    tempid, id, target, max);
            }
            // Example: default_skill_level 4 with HighestLevel 3 is printed, then LevelUp runs for
            // l 2 and 3, leaving level 3.
            for (int l = 2; l <= std::min(target, max); ++l)
                skill->LevelUp();
            // With key 1 taken by the template skill, the "Skill" children that follow get keys 2,
            // 3 and so on.
            skills_[1] = std::move(skill);
        }
    }
    // Without a "name" attribute the name falls back to GetName().
    name = Talvik::Xml::HaveAttrib(e, "name") ? Talvik::Xml::GetAttribString(e, "name") : GetName();
    // Children other than "Equipment" and "Skill" are ignored.
    for (tinyxml2::XMLElement* child : Talvik::Xml::GetChildren(e)) {
        const char* childName = child->Name();
        if (std::strcmp(childName, "Equipment") == 0)
            AddEquipment(child);
        else if (std::strcmp(childName, "Skill") == 0)
            AddSkill(child);
    }
}

void VirtualHero::AddEquipment(tinyxml2::XMLElement* e) {
    auto item = std::make_unique<Equipment>();
    item->FromXml(e);
    equipment_.push_back(std::move(item));
}

void VirtualHero::AddSkill(tinyxml2::XMLElement* e) {
    const int id = Talvik::Xml::GetAttribInt(e, "tempid");
    std::unique_ptr<Skill> skill = MakeSkill(id, "VirtualHero::AddSkill", tempid);
    if (skill == nullptr)
        return;
    skill->ReadXml(e);
    // The key is one past the highest so far: the first extra skill gets 2 after a template skill,
    // or 1 without one.
    const int key = skills_.empty() ? 1 : skills_.rbegin()->first + 1;
    skills_[key] = std::move(skill);
}

void VirtualPlayer::ReadXml(tinyxml2::XMLElement* e) {
    if (Talvik::Xml::HaveAttrib(e, "playerid"))
        playerid = Talvik::Xml::GetAttribInt64(e, "playerid");
    if (Talvik::Xml::HaveAttrib(e, "name"))
        name = Talvik::Xml::GetAttribString(e, "name");
    if (Talvik::Xml::HaveAttrib(e, "dex"))
        dex = Talvik::Xml::GetAttribInt(e, "dex");
    if (Talvik::Xml::HaveAttrib(e, "level"))
        level = Talvik::Xml::GetAttribInt(e, "level");
    for (tinyxml2::XMLElement* child : Talvik::Xml::GetChildren(e)) {
        const char* childName = child->Name();
        if (std::strcmp(childName, "Hero") == 0)
            AddHero(child);
        else if (std::strcmp(childName, "Herox") == 0)
            SetHerox(child);
    }
}

void VirtualPlayer::AddHero(tinyxml2::XMLElement* e) {
    auto hero = std::make_unique<VirtualHero>(this);
    hero->ReadXml(e);
    // pos is assigned after ReadXml, so it is still 0 while the hero reads. Positions run 1, 2, 3
    // in reading order.
    hero->pos = heroes_.empty() ? 1 : heroes_.rbegin()->first + 1;
    // pos is read into a local before the move, because the moved-from hero pointer is null once
    // it is placed in the map.
    const int position = hero->pos;
    heroes_[position] = std::move(hero);
}

void VirtualPlayer::SetHerox(tinyxml2::XMLElement* e) {
    auto hero = std::make_unique<VirtualHero>(this);
    hero->ReadXml(e);
    // Each "Herox" child replaces the previous spare, which is destroyed. The spare's pos stays 0.
    herox_ = std::move(hero);
}

VirtualHero* VirtualPlayer::GetHero(int position) const {
    auto it = heroes_.find(position);
    return it != heroes_.end() ? it->second.get() : nullptr;
}
