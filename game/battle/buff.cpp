/*
 * Defines the buffs a skill places on a hero and how they are read, written, copied and aged. Buff
 * holds the common fields. Attribute_Buff adds an attribute and a value, and Hp_Buff adds a value,
 * each with a per-level step. A buff is built empty by Create, filled by ReadData or ReadXml, and
 * copied by Clone, which uses the copy constructor of its own class. IsSame and Merge let a caller
 * combine two buffs of the same kind, and Tick counts turns for buffs that last a number of turns.
 */
#include "game/battle/buff.h"

#include <algorithm>

#include "framework/runtime/loaders/xml.h"
#include "game/battle/data_fields.h"
#include "game/modules/saturate.h"

using Talvik::Xml;

void Buff::ReadData(const Talvik::Data& d) {
    type = battle_fields::Int(d, "type");
    bufftime = battle_fields::Int(d, "bufftime");
    // Unlike ReadXml, num is always overwritten here.
    num = battle_fields::Int(d, "num");
    effect = battle_fields::Int(d, "effect");
}

void Buff::ReadXml(tinyxml2::XMLElement* e) {
    type = Xml::GetAttribInt(e, "type");
    bufftime = Xml::GetAttribInt(e, "bufftime");
    // When the attribute is absent, num keeps whatever value it already had.
    if (Xml::HaveAttrib(e, "num"))
        num = Xml::GetAttribInt(e, "num");
    effect = Xml::GetAttribInt(e, "effect");
}

Talvik::Data Buff::ToData() {
    Talvik::Data d;
    d["type"] = type;
    d["bufftime"] = bufftime;
    d["num"] = num;
    d["effect"] = effect;
    return d;
}

std::unique_ptr<Buff> Buff::Clone() {
    // The copy also carries the turns already counted.
    return std::unique_ptr<Buff>(new Buff(*this));
}

void Buff::LevelUp() {}

bool Buff::IsSame(const Buff* other) {
    // The base class compares only the type; Hp_Buff does not override this, so two Hp_Buffs of
    // the same type count as the same.
    return other != nullptr && other->type == type;
}

void Buff::Merge(const Buff* /*other*/) {}

bool Buff::Tick() {
    if (bufftime != 4)
        return false;
    // For example, with num 2 the count reaches 3 at the end of the third turn, and the buff is
    // then removed.
    count = saturated::Add(count, 1);
    return count > num;
}

std::unique_ptr<Buff> Buff::Create(int kind) {
    switch (kind) {
        case 1:
            return std::make_unique<Attribute_Buff>();
        case 2:
            return std::make_unique<Hp_Buff>();
        case 3:
            // Kind 3 is a plain Buff; whether it stuns is decided by its type field, not by its
            // class.
            return std::make_unique<Buff>();
        default:
            return nullptr;
    }
}

void Attribute_Buff::ReadData(const Talvik::Data& d) {
    Buff::ReadData(d);
    attributetype = battle_fields::Int(d, "attributetype");
    value = battle_fields::Number(d, "value");
    valueup = battle_fields::Number(d, "valueup");
}

void Attribute_Buff::ReadXml(tinyxml2::XMLElement* e) {
    Buff::ReadXml(e);
    attributetype = Xml::GetAttribInt(e, "attributetype");
    // The values are read as 64-bit integers.
    value = Xml::GetAttribInt64(e, "value");
    valueup = Xml::GetAttribInt64(e, "valueup");
}

Talvik::Data Attribute_Buff::ToData() {
    Talvik::Data d = Buff::ToData();
    d["attributetype"] = attributetype;
    d["value"] = value;
    d["valueup"] = valueup;
    return d;
}

std::unique_ptr<Buff> Attribute_Buff::Clone() {
    return std::unique_ptr<Buff>(new Attribute_Buff(*this));
}

void Attribute_Buff::LevelUp() {
    // Saturates instead of wrapping, however many levels are added.
    value = saturated::Add(value, valueup);
}

bool Attribute_Buff::IsSame(const Buff* other) {
    const auto* same = dynamic_cast<const Attribute_Buff*>(other);
    // The attribute must match as well, so buffs on different attributes are never merged.
    return same != nullptr && same->type == type && same->attributetype == attributetype;
}

void Attribute_Buff::Merge(const Buff* other) {
    if (const auto* same = dynamic_cast<const Attribute_Buff*>(other))
        value = std::max(value, same->value);
}

int64_t Attribute_Buff::GetValue(int attribute) const {
    // Any other attribute sees 0, so this buff counts only where GetAttribute asks for its own
    // attributetype.
    return attribute == attributetype ? value : 0;
}

void Hp_Buff::ReadData(const Talvik::Data& d) {
    Buff::ReadData(d);
    value = battle_fields::Number(d, "value");
    valueup = battle_fields::Number(d, "valueup");
}

void Hp_Buff::ReadXml(tinyxml2::XMLElement* e) {
    Buff::ReadXml(e);
    value = Xml::GetAttribInt64(e, "value");
    valueup = Xml::GetAttribInt64(e, "valueup");
}

Talvik::Data Hp_Buff::ToData() {
    Talvik::Data d = Buff::ToData();
    d["value"] = value;
    d["valueup"] = valueup;
    return d;
}

std::unique_ptr<Buff> Hp_Buff::Clone() {
    return std::unique_ptr<Buff>(new Hp_Buff(*this));
}

void Hp_Buff::LevelUp() {
    value = saturated::Add(value, valueup);
}

void Hp_Buff::Merge(const Buff* other) {
    // As with Attribute_Buff, the larger value wins, and the remaining fields stay as they are.
    if (const auto* same = dynamic_cast<const Hp_Buff*>(other))
        value = std::max(value, same->value);
}
