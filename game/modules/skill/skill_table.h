#pragma once
// The player's skills (module 7): one HeroSkill a row of the SQL table SkillTable, made
// from the skill templates, levelled, researched and removed, and the client's two
// queries, the list and one skill. Heroes use them in their skill positions. Main thread
// only; no lock.

#include <map>
#include <memory>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"
#include "game/modules/skill/hero_skill.h"

class SkillTable : public TableLogic {
  public:
    // The client's message kinds and the level push.
    enum : int {
        kGetSkillList = 0,
        kGetSkillListReply = 1,
        kGetSkill = 2,
        kGetSkillReply = 3,
        kLevelUp = 4,
    };

    explicit SkillTable(Player* owner) : TableLogic(owner) {}
    LOGIC_CLASS_ID(SkillTable, TableLogic)

    int GetLogicId() const override { return emLogic_SkillTable; }
    std::string GetName() const override { return "SkillTable"; }
    // The player's rows, a later row of an id in place of an earlier one. A row whose
    // template no longer makes a skill or whose text does not read back fails the
    // player's load.
    void DBRead(Talvik::Data& rows) override;
    void OnMessage(int protocol, Talvik::Data& d) override;

    // A new skill of the template, inserted, under the largest id + 1 (1 for the first);
    // its id. 0, after printing why, when the template makes no skill object: no Skill_E
    // row, a type no skill class is made for, or a kind without its Skill.xml entry.
    int Add(int tempid);
    // Add would make a skill of the template; with print, why not is printed as Add
    // prints it. Lets a caller refuse before it takes what the skill is paid with.
    bool CanAdd(int tempid, bool print = false) const;
    // Removes the skill, then its pending save and its row, whether or not it existed.
    void Delete(int id);
    // The skill, or null.
    HeroSkill* GetSkill(int id);

    // Skill id to skill, ascending.
    const std::map<int, std::unique_ptr<HeroSkill>>& GetSkills() const { return skill_; }

  private:
    // The request with every skill added under its id, with "heroid", the hero using it
    // (0 none); a hero's template skill, at its first position, is left out.
    void C_QZ_GET_SKILL_LIST(Talvik::Data& d);
    // Request {"id"}: the skill's client form.
    void C_QZ_GET_SKILL(Talvik::Data& d);

    std::map<int, std::unique_ptr<HeroSkill>> skill_;
};
