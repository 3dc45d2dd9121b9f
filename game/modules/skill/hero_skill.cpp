/*
 * Keeps one SkillTable row and its battle skill object in step. DBRead builds the object from a
 * stored row and reports the first column that fails, and Create makes and inserts a new row.
 * Every change, AddExp or ResearchUp, ends in Save, a keyed update of all columns. Level
 * thresholds come from Level_Skill_E by level and rank, and LevelRow is the one lookup for the
 * next level, so AddExp and ToData agree on when a skill can rise. The owning SkillTable supplies
 * the player id, the save key and the client channel for level pushes.
 */
#include "game/modules/skill/hero_skill.h"

#include <cinttypes>
#include <cstdint>
#include <string>

#include "framework/foundation/quote_sql.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/level_skill_e.h"
#include "game/config/skill_e.h"
#include "game/core/peers/db_interface.h"
#include "game/modules/attribute.h"
#include "game/modules/player/player_row.h"
#include "game/modules/saturate.h"
#include "game/modules/skill/skill_table.h"

namespace {

DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

const Level_Skill_E* Levels() {
    return Talvik::SSingleton<Level_Skill_E>::Instance();
}

// The experience to rise to level at rank; null when the table has no such row.
const st_Level_Skill_E* LevelRow(int level, int rank) {
    return Levels()->Get(level, static_cast<emRank>(rank));
}

}  // namespace

// id_ is set before the template is checked, so a failing row still reports its id. The skill
// object's own DBRead decides success; only on failure is "research" parsed again here, to tell
// which text column failed.
const char* HeroSkill::DBRead(const Talvik::Data& row) {
    id_ = player_row::Int(row, "id");
    skill_ = Skill::Create(player_row::Int(row, "tempid"));
    if (skill_ == nullptr)
        return "tempid";
    if (skill_->DBRead(row))
        return nullptr;
    // The skill object reads "research" first, then its kind's "data".
    AttributeMap research;
    return ParseAttribute(research, player_row::Text(row, "research")) ? "data" : "research";
}

void HeroSkill::Create(int id, int tempid) {
    skill_ = Skill::Create(tempid);
    skill_->Init(tempid);
    id_ = id;
    // The column list names no research column; the data column gets the kind's parameters,
    // serialised and quoted.
    Db()->Exec(
        "insert into SkillTable(playerid,id,tempid,level,exp,rank,researchlevel,data) "
        "values(%" PRId64 ",%d,%d,%d,%d,%d,%d,%s)",
        owner_->GetPlayerID(), id_, skill_->tempid, skill_->level, skill_->exp, skill_->rank,
        skill_->researchlevel,
        Talvik::QuoteSql(Talvik::SSerialize::ToString(skill_->GetParam())).c_str());
}

void HeroSkill::Save() {
    // The statement is keyed by the owner's key for this id, which is the key SkillTable::Delete
    // drops with DelKey so that a waiting save cannot rewrite a deleted row.
    Db()->ExecKey(owner_->MakeKey(id_).c_str(), 0,
                  "update SkillTable set level=%d,exp=%d,rank=%d,researchlevel=%d,research=%s,"
                  "data=%s where playerid=%" PRId64 " and id=%d",
                  skill_->level, skill_->exp, skill_->rank, skill_->researchlevel,
                  Talvik::QuoteSql(FormatAttribute(skill_->research)).c_str(),
                  Talvik::QuoteSql(Talvik::SSerialize::ToString(skill_->GetParam())).c_str(),
                  owner_->GetPlayerID(), id_);
}

bool HeroSkill::IsMaxLevel() const {
    return skill_->level >= Levels()->GetMax();
}

void HeroSkill::AddExp(int n) {
    // A negative gain would take experience the player earned.
    if (n <= 0 || IsMaxLevel())
        return;
    // Saturating add: an exp of INT_MAX-5 plus 10 stays INT_MAX instead of wrapping negative.
    skill_->exp = saturated::Add(skill_->exp, n);
    for (;;) {
        // A level the table lacks for this rank cannot be reached: the experience waits
        // for a table that has it.
        const st_Level_Skill_E* next = LevelRow(skill_->level + 1, skill_->rank);
        if (next == nullptr || skill_->exp < next->exp)
            break;
        // The level's cost leaves the pool and the rest carries into the next pass: exp 150
        // against a next row of 100 leaves 50, then level+2 is tried.
        skill_->exp = saturated::ToInt(static_cast<int64_t>(skill_->exp) - next->exp);
        skill_->LevelUp();
        Talvik::Data push;
        push["id"] = id_;
        push["level"] = skill_->level;
        owner_->SendToClient(SkillTable::kLevelUp, push);
        // At the top level the leftover is dropped, so a maxed skill stores 0, which matches
        // AddExp's early return for maxed skills.
        if (IsMaxLevel()) {
            skill_->exp = 0;
            break;
        }
    }
    // One save for the whole gain, however many levels were crossed.
    Save();
}

void HeroSkill::ResearchUp() {
    skill_->researchlevel = saturated::Add(skill_->researchlevel, 1);
    // Without a Skill_E row the research level still rises and is saved, only without a bonus;
    // each bonus is added with saturation onto the skill's current value for that attribute.
    if (const st_Skill_E* row = Talvik::SSingleton<Skill_E>::Instance()->Get(skill_->tempid)) {
        for (const auto& [attribute, value] : row->research)
            skill_->research[attribute] = saturated::Add(skill_->research[attribute], value);
    }
    Save();
}

Talvik::Data HeroSkill::ToData() {
    Talvik::Data d = skill_->ToData();
    d["id"] = id_;
    d["maxlevel"] = Levels()->GetMax();
    // expup is the next row's threshold, the value AddExp keeps the current exp below.
    if (!IsMaxLevel()) {
        // Without a row for the next level the skill cannot rise (AddExp): no target shown.
        if (const st_Level_Skill_E* next = LevelRow(skill_->level + 1, skill_->rank))
            d["expup"] = next->exp;
    }
    return d;
}
