/*
 * Adds a level-scaled value to the skill. Init and ReadXml take value and valueup from Skill.xml
 * "Param" elements, and LevelUp adds valueup once per level. DBRead and GetParam carry both
 * through the "data" column, and ToData shows them under the kind's attribute key. HpMaxSkill also
 * counts the value as flat hit points.
 */
#include "game/battle/value_skill.h"

#include "framework/runtime/loaders/xml.h"
#include "game/battle/data_fields.h"
#include "game/modules/saturate.h"

using Talvik::Xml;

void ValueSkill::Init(int id) {
    Skill::Init(id);
    if (tinyxml2::XMLElement* entry = Entry(id)) {
        if (tinyxml2::XMLElement* param = Xml::GetElement(entry, "Param"))
            ReadParamXml(param);
    }
}

void ValueSkill::ReadXml(tinyxml2::XMLElement* element) {
    Skill::ReadXml(element);
    // This runs after Skill::ReadXml has already called LevelUp for each level above 1, so an
    // override replaces a value that has already grown.
    if (tinyxml2::XMLElement* param = Xml::GetElement(element, "Param"))
        ReadParamXml(param);
    if (level > 1)
        value = saturated::AddTimes(value, valueup, static_cast<int64_t>(level) - 1);
}

bool ValueSkill::DBRead(const Talvik::Data& row) {
    Talvik::Data param;
    if (!Skill::DBRead(row) || !ReadParam(row, &param))
        return false;
    const Talvik::Data* storedValue = battle_fields::Find(param, "value");
    const Talvik::Data* storedValueup = battle_fields::Find(param, "valueup");
    // A key present with a non-number value is rejected, while a missing key is accepted and reads
    // as 0.
    if ((storedValue != nullptr && !storedValue->IsNumber()) ||
        (storedValueup != nullptr && !storedValueup->IsNumber())) {
        BadParam();
        return false;
    }
    // Nothing is assigned until both checks pass, so a false return leaves value and valueup as
    // they were; the base fields may already be set.
    value = battle_fields::Number(param, "value");
    valueup = battle_fields::Number(param, "valueup");
    return true;
}

Talvik::Data ValueSkill::GetParam() {
    Talvik::Data d;
    d["value"] = value;
    d["valueup"] = valueup;
    return d;
}

Talvik::Data ValueSkill::ToData() {
    Talvik::Data d = Skill::ToData();
    Talvik::Data attribute;
    attribute[key_] = value;
    Talvik::Data attributeup;
    attributeup[key_] = valueup;
    d["attribute"] = attribute;
    d["attributeup"] = attributeup;
    return d;
}

void ValueSkill::LevelUp() {
    Skill::LevelUp();
    // The add saturates, so value stops at the int64 limit instead of wrapping.
    value = saturated::Add(value, valueup);
}

void ValueSkill::ReadParamXml(tinyxml2::XMLElement* param) {
    if (Xml::HaveAttrib(param, "value"))
        value = Xml::GetAttribInt64(param, "value");
    if (Xml::HaveAttrib(param, "valueup"))
        valueup = Xml::GetAttribInt64(param, "valueup");
}

std::unique_ptr<Skill> AttackSkill::Clone() {
    return std::unique_ptr<Skill>(new AttackSkill(*this));
}

std::unique_ptr<Skill> HpSkill::Clone() {
    return std::unique_ptr<Skill>(new HpSkill(*this));
}

std::unique_ptr<Skill> HpMaxSkill::Clone() {
    return std::unique_ptr<Skill>(new HpMaxSkill(*this));
}

int64_t HpMaxSkill::GetAttribute(int attribute) {
    const int64_t bonus = Skill::GetAttribute(attribute);
    // Only the hp attribute gets the value; for any other attribute the research bonus is returned
    // alone.
    return attribute == emAttribute_hp ? saturated::Add(bonus, value) : bonus;
}
