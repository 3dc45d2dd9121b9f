/*
 * Implements the base skill. Init takes rank from the Skill_E row, and ReadXml layers element
 * attributes and level-ups over Init. DBRead restores a stored row without reading templates, and
 * ToData and GetParam give the client and storage forms. Create maps a Skill_E type to a class,
 * and the kinds call Entry, ReadParam and BadParam to read their own parameters. The virtual calls
 * inside ReadXml (Init and LevelUp) reach the kind's overrides.
 */
#include "game/battle/skill.h"

#include <algorithm>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/xml.h"
#include "game/battle/add_buff_skill.h"
#include "game/battle/data_fields.h"
#include "game/battle/value_skill.h"
#include "game/config/level_skill_e.h"
#include "game/config/skill_e.h"
#include "game/config/skill_xml.h"
#include "game/modules/saturate.h"

namespace {

using Talvik::Xml;

const st_Skill_E* Template(int id) {
    return Talvik::SSingleton<Skill_E>::Instance()->Get(id);
}

}  // namespace

void Skill::Init(int id) {
    // tempid is set before the row check, so a skill without a template row still carries its id,
    // with the default rank.
    tempid = id;
    const st_Skill_E* row = Template(id);
    if (row == nullptr) {
        Talvik::Printer()->Print("Skill::Init 未在技能模板找到此技能,%d", id);
        return;
    }
    rank = static_cast<int>(row->rank);
}

void Skill::ReadXml(tinyxml2::XMLElement* element) {
    // Init is virtual, so the kind's Init runs here and loads its template parameters before the
    // element's attributes override them.
    Init(Xml::GetAttribInt(element, "tempid"));
    if (Xml::HaveAttrib(element, "exp"))
        exp = Xml::GetAttribInt(element, "exp");
    if (Xml::HaveAttrib(element, "rank"))
        rank = Xml::GetAttribInt(element, "rank");
    if (Xml::HaveAttrib(element, "researchlevel"))
        researchlevel = Xml::GetAttribInt(element, "researchlevel");
    // An absent "level" means 1, which runs no LevelUp.
    const int levels = Xml::HaveAttrib(element, "level") ? Xml::GetAttribInt(element, "level") : 1;
    // A level beyond the table's would otherwise be climbed one call at a time, at
    // start-up and at every reload.
    const int max = HighestLevel();
    if (levels > max) {
        Talvik::Printer()->Print("Skill::ReadXml 技能等级超出最高等级,skill=%d,level=%d,max=%d",
                                 tempid, levels, max);
    }
    // level starts at its default 1 and each LevelUp adds one. Example: "level" 5 with
    // HighestLevel 3 makes l run over 2 and 3, two calls, so level ends at 3.
    for (int64_t l = 2; l <= std::min(levels, max); ++l)
        LevelUp();
}

int Skill::HighestLevel() {
    // Clamped to at least 1, so a level table whose maximum is below 1 still allows level 1, and
    // the ReadXml loops then run no LevelUp.
    return std::max(Talvik::SSingleton<Level_Skill_E>::Instance()->GetMax(), 1);
}

bool Skill::DBRead(const Talvik::Data& row) {
    // A missing column becomes 0, including level and rank rather than their defaults. An
    // out-of-range stored number becomes int's nearest limit.
    tempid = battle_fields::Int(row, "tempid");
    level = battle_fields::Int(row, "level");
    exp = battle_fields::Int(row, "exp");
    rank = battle_fields::Int(row, "rank");
    researchlevel = battle_fields::Int(row, "researchlevel");
    // The stored values stand: no template is read.
    if (!ParseAttribute(research, battle_fields::Text(row, "research"))) {
        Talvik::Printer()->Print("Skill::DBRead research错误");
        return false;
    }
    return true;
}

Talvik::Data Skill::GetParam() {
    return Talvik::Data();
}

Talvik::Data Skill::ToData() {
    Talvik::Data d;
    d["tempid"] = tempid;
    d["level"] = level;
    d["exp"] = exp;
    d["rank"] = rank;
    d["researchlevel"] = researchlevel;
    // With no research the key is left out, rather than sent as an empty table.
    if (!research.empty()) {
        Talvik::Data bonus;
        for (const auto& [attribute, value] : research)
            bonus[static_cast<int>(attribute)] = value;
        d["research"] = bonus;
    }
    return d;
}

std::unique_ptr<Skill> Skill::Clone() {
    // Uses the protected copy constructor, so every field, research included, is copied.
    // Subclasses override Clone to keep their own kind.
    return std::unique_ptr<Skill>(new Skill(*this));
}

void Skill::LevelUp() {
    // The add saturates, so level stops at int's limit instead of wrapping.
    level = saturated::Add(level, 1);
}

int64_t Skill::GetAttribute(int attribute) {
    return GetResearch(attribute);
}

int64_t Skill::GetResearch(int attribute) const {
    // The cast lets any int be looked up; a number no attribute uses finds nothing and gives 0.
    const auto it = research.find(static_cast<emAttribute>(attribute));
    return it != research.end() ? it->second : 0;
}

int Skill::GetType() const {
    const st_Skill_E* row = Template(tempid);
    return row != nullptr ? row->type : 0;
}

int Skill::GetRange() const {
    const st_Skill_E* row = Template(tempid);
    return row != nullptr ? row->range : 0;
}

int Skill::GetUseType() const {
    const st_Skill_E* row = Template(tempid);
    return row != nullptr ? row->usetype : 0;
}

std::unique_ptr<Skill> Skill::Create(int id) {
    const st_Skill_E* row = Template(id);
    if (row == nullptr)
        return nullptr;
    // Type 4 gets the plain Skill, which has no parameters of its own.
    switch (row->type) {
        case 1:
            return std::make_unique<AttackSkill>();
        case 2:
            return std::make_unique<HpSkill>();
        case 3:
            return std::make_unique<AddBuffSkill>();
        case 4:
            return std::make_unique<Skill>();
        case 5:
            return std::make_unique<HpMaxSkill>();
        default:
            return nullptr;
    }
}

tinyxml2::XMLElement* Skill::Entry(int id) {
    tinyxml2::XMLElement* entry = Talvik::SSingleton<Skill_xml>::Instance()->Get(id);
    // This only prints, so callers must check for null.
    if (entry == nullptr)
        Talvik::Printer()->Print("Skill::Init 未在Skill.xml找到此技能,%d", id);
    return entry;
}

bool Skill::ReadParam(const Talvik::Data& row, Talvik::Data* out) {
    const std::string text = battle_fields::Text(row, "data");
    // A text FromString cannot read and a value that is neither nil nor a table, such as a bare
    // number, are both rejected as bad data.
    if (!Talvik::SSerialize::FromString(*out, text.c_str()) || !(out->IsNil() || out->IsTable())) {
        BadParam();
        return false;
    }
    return true;
}

void Skill::BadParam() {
    Talvik::Printer()->Print("Skill::DBRead data错误");
}
