/*
 * Loads, copies, levels and reports the buffs an AddBuffSkill grants, from a template entry, an
 * XML element or a stored Data row. Each reader builds buffs through Buff::Create, prints and
 * skips kinds it does not know, and then calls SetOwnSide so each buff's ownside follows the
 * skill's range. Growth is one LevelUp call per buff per level step, in both ReadXml and LevelUp.
 * ToData folds attribute and hit point buffs into two tables keyed by attribute, and GetAttribute
 * adds attribute buffs to the hero's totals only for passive skills aimed at their own side.
 */
#include "game/battle/add_buff_skill.h"

#include "framework/foundation/print_sys.h"
#include "framework/runtime/loaders/xml.h"
#include "game/battle/data_fields.h"
#include "game/modules/saturate.h"

using Talvik::Xml;

// Deep copy: each buff is cloned, so the copy's buffs can level without touching the original's.
AddBuffSkill::AddBuffSkill(const AddBuffSkill& other) : Skill(other) {
    for (const std::unique_ptr<Buff>& buff : other.buffs)
        buffs.push_back(buff->Clone());
}

void AddBuffSkill::Init(int id) {
    Skill::Init(id);
    if (tinyxml2::XMLElement* entry = Entry(id))
        ReadBuffs(entry, "AddBuffSkill::Init");
    // Runs even when no Buff children replaced the list, so template buffs also take their flag
    // from the range Skill::Init read.
    SetOwnSide();
}

void AddBuffSkill::ReadXml(tinyxml2::XMLElement* element) {
    Skill::ReadXml(element);
    ReadBuffs(element, "AddBuffSkill::ReadXml");
    SetOwnSide();
    // Level 1 adds nothing; level 3 runs LevelUp twice on every buff (l = 2 and l = 3).
    for (int64_t l = 2; l <= level; ++l) {
        for (const std::unique_ptr<Buff>& buff : buffs)
            buff->LevelUp();
    }
}

bool AddBuffSkill::DBRead(const Talvik::Data& row) {
    Talvik::Data param;
    // The short-circuit skips ReadParam when the base read fails; either failure returns false
    // before any buff is added.
    if (!Skill::DBRead(row) || !ReadParam(row, &param))
        return false;
    // Unlike ReadBuffs, this appends to the buffs already held instead of replacing them.
    for (const Talvik::Data::Entry& entry : param.Entries()) {
        const int type = battle_fields::Int(*entry.value, "type");
        std::unique_ptr<Buff> buff = Buff::Create(type);
        if (buff == nullptr) {
            Talvik::Printer()->Print("AddBuffSkill::DBRead 未知的Buff类型,type=%d,tempid=%d", type,
                                     tempid);
            continue;
        }
        buff->ReadData(*entry.value);
        buffs.push_back(std::move(buff));
    }
    SetOwnSide();
    return true;
}

Talvik::Data AddBuffSkill::GetParam() {
    Talvik::Data list;
    for (const std::unique_ptr<Buff>& buff : buffs)
        list.Push(buff->ToData());
    return list;
}

Talvik::Data AddBuffSkill::ToData() {
    Talvik::Data d = Skill::ToData();
    Talvik::Data attribute;
    Talvik::Data attributeup;
    for (const std::unique_ptr<Buff>& buff : buffs) {
        // A later buff of the same attribute overwrites an earlier one's entry in both tables
        // instead of adding to it.
        if (const auto* changes = dynamic_cast<const Attribute_Buff*>(buff.get())) {
            attribute[changes->attributetype] = changes->value;
            attributeup[changes->attributetype] = changes->valueup;
        } else if (const auto* hp = dynamic_cast<const Hp_Buff*>(buff.get())) {
            attribute[static_cast<int>(emAttribute_hp)] = hp->value;
            attributeup[static_cast<int>(emAttribute_hp)] = hp->valueup;
        }
    }
    // Both keys are written only when some buff filled an entry, so a skill with neither kind of
    // buff leaves them out.
    if (attribute.IsTable()) {
        d["attribute"] = attribute;
        d["attributeup"] = attributeup;
    }
    return d;
}

std::unique_ptr<Skill> AddBuffSkill::Clone() {
    return std::unique_ptr<Skill>(new AddBuffSkill(*this));
}

void AddBuffSkill::LevelUp() {
    Skill::LevelUp();
    for (const std::unique_ptr<Buff>& buff : buffs)
        buff->LevelUp();
}

int64_t AddBuffSkill::GetAttribute(int attribute) {
    int64_t total = Skill::GetAttribute(attribute);
    const int usetype = GetUseType();
    const int range = GetRange();
    // A passive skill (one used at the opening) on its own side is as good as always on,
    // so the client sees its buffs in the hero's totals; range 2 is left out, as the
    // battle rules have it, and hit point buffs act only at turn ends.
    if ((usetype == 1 || usetype == 3) && (range == 1 || range == 3 || range == 4)) {
        for (const std::unique_ptr<Buff>& buff : buffs) {
            if (const auto* changes = dynamic_cast<const Attribute_Buff*>(buff.get()))
                total = saturated::Add(total, changes->GetValue(attribute));
        }
    }
    return total;
}

void AddBuffSkill::ReadBuffs(tinyxml2::XMLElement* parent, const char* where) {
    const std::vector<tinyxml2::XMLElement*> children = Xml::GetChildren(parent, "Buff");
    // With no Buff children the current buffs stay, so template buffs survive an element that
    // names none.
    if (children.empty())
        return;
    buffs.clear();
    for (tinyxml2::XMLElement* child : children) {
        const int type = Xml::GetAttribInt(child, "type");
        std::unique_ptr<Buff> buff = Buff::Create(type);
        if (buff == nullptr) {
            Talvik::Printer()->Print("%s 未知的Buff类型,type=%d,tempid=%d", where, type, tempid);
            continue;
        }
        buff->ReadXml(child);
        buffs.push_back(std::move(buff));
    }
}

void AddBuffSkill::SetOwnSide() {
    const int range = GetRange();
    // Ranges 1 to 4 are the ones RangeTargets fills from the actor's own group; 5 to 8 draw from
    // the enemy.
    const bool own = range >= 1 && range <= 4;
    for (const std::unique_ptr<Buff>& buff : buffs)
        buff->ownside = own;
}
