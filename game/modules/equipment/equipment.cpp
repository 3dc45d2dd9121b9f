/*
 * Builds and levels one equipment item of four kinds. The item type picks one of the weapon,
 * armour, ornament or helm singletons for both its template table and its level table. Init copies
 * the template, LevelUp adds the per-level gains, and FromXml combines the two with overrides from
 * an element. ToData sends the item to the client along with the experience needed for the next
 * level. An unknown type finds no table, so the lookups give null, 0 or false.
 */
#include "game/modules/equipment/equipment.h"

#include <climits>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/xml.h"
#include "game/config/equipment_e.h"
#include "game/config/level_equipment_e.h"
#include "game/modules/saturate.h"

namespace {

using Talvik::SSingleton;
using Talvik::Xml;

// Returns null for a type outside the four kinds, and every lookup then falls back.
const Equipment_E* TemplateTable(int type) {
    switch (type) {
        case Equipment::kWeapon:
            return SSingleton<Weapon_E>::Instance();
        case Equipment::kArmour:
            return SSingleton<Armour_E>::Instance();
        case Equipment::kOrnament:
            return SSingleton<Ornament_E>::Instance();
        case Equipment::kHelm:
            return SSingleton<Helm_E>::Instance();
        default:
            return nullptr;
    }
}

const Level_Equipment_E* LevelTable(int type) {
    switch (type) {
        case Equipment::kWeapon:
            return SSingleton<Level_Weapon_E>::Instance();
        case Equipment::kArmour:
            return SSingleton<Level_Armour_E>::Instance();
        case Equipment::kOrnament:
            return SSingleton<Level_Ornament_E>::Instance();
        case Equipment::kHelm:
            return SSingleton<Level_Helm_E>::Instance();
        default:
            return nullptr;
    }
}

const st_Level_Equipment_E* LevelRow(int type, int level, int rank) {
    const Level_Equipment_E* table = LevelTable(type);
    // The level row is found by level and by the item's rank.
    return table != nullptr ? table->Get(level, static_cast<emRank>(rank)) : nullptr;
}

// Keys are the attribute numbers, so the client sees {[3]=attack, ...}.
Talvik::Data AttributeData(const AttributeMap& attributes) {
    Talvik::Data d;
    d.SetType(Talvik::DATA_TABLE);
    for (const auto& [id, value] : attributes)
        d[static_cast<int>(id)] = value;
    return d;
}

}  // namespace

void Equipment::Init(int newType, int newTempid) {
    type = newType;
    tempid = newTempid;
    const st_Equipment_E* row = Template(type, tempid);
    // With no template row, type and tempid are still set, but rank and the attributes keep their
    // earlier values.
    if (row == nullptr)
        return;
    rank = static_cast<int>(row->rank);
    attribute = row->attribute;
    attributeup = row->attributeup;
}

Talvik::Data Equipment::ToData() {
    Talvik::Data d;
    d["type"] = type;
    d["tempid"] = tempid;
    d["level"] = level;
    d["exp"] = exp;
    d["rank"] = rank;
    d["value"] = value;
    d["attribute"] = AttributeData(attribute);
    d["attributeup"] = AttributeData(attributeup);
    d["forging"] = AttributeData(forging);
    d["forginglevel"] = forginglevel;
    d["forgingexp"] = forgingexp;
    const int maxLevel = GetMaxLevel(type);
    // maxlevel is 0 for an unknown type.
    d["maxlevel"] = maxLevel;
    // An item above the highest level (the table shrank) has no next level either.
    if (level < maxLevel)
        d["expup"] = GetLevelExp(type, level + 1, rank);
    return d;
}

void Equipment::LevelUp() {
    if (!CanLevelUp())
        return;
    // For example, attack 100 with an attack gain of 10 becomes 110 on each level.
    ++level;
    // Only attributes the item already has grow; a gain for an id missing from attribute is
    // ignored.
    for (auto& [id, amount] : attribute) {
        const auto up = attributeup.find(id);
        if (up != attributeup.end())
            amount = saturated::Add(amount, up->second);
    }
}

bool Equipment::CanLevelUp() const {
    // At or above the highest level is the top; a level the table skips for this rank
    // cannot be reached.
    return level < GetMaxLevel(type) && HasLevel(type, level + 1, rank);
}

void Equipment::FromXml(tinyxml2::XMLElement* element) {
    Init(Xml::GetAttribInt(element, "type"), Xml::GetAttribInt(element, "tempid"));
    // The level defaults to 1. Each step from 2 up to the requested level goes through LevelUp, so
    // the attributes grow with it, and the loop stops at the first level that cannot be reached.
    const int levels = Xml::HaveAttrib(element, "level") ? Xml::GetAttribInt(element, "level") : 1;
    for (int l = 2; l <= levels; ++l) {
        if (!CanLevelUp())
            break;
        LevelUp();
    }
    if (Xml::HaveAttrib(element, "exp"))
        exp = Xml::GetAttribInt(element, "exp");
    // The XML rank is applied after the leveling, so the level steps above were checked against
    // the template's rank.
    if (Xml::HaveAttrib(element, "rank"))
        rank = Xml::GetAttribInt(element, "rank");
    // An Attribute element replaces the whole map, including the gains the leveling added.
    if (tinyxml2::XMLElement* own = Xml::GetElement(element, "Attribute"))
        attribute = ReadAttribute(own);
    if (tinyxml2::XMLElement* up = Xml::GetElement(element, "Attributeup"))
        attributeup = ReadAttribute(up);
}

int64_t Equipment::GetAttribute(emAttribute id) const {
    const auto own = attribute.find(id);
    const auto bonus = forging.find(id);
    // An id missing from either map counts as 0, and the sum saturates.
    return saturated::Add(own != attribute.end() ? own->second : 0,
                          bonus != forging.end() ? bonus->second : 0);
}

const st_Equipment_E* Equipment::Template(int type, int tempid) {
    const Equipment_E* table = TemplateTable(type);
    return table != nullptr ? table->Get(tempid) : nullptr;
}

int Equipment::GetMaxLevel(int type) {
    const Level_Equipment_E* table = LevelTable(type);
    // 0 for an unknown type, so CanLevelUp is false.
    return table != nullptr ? table->GetMax() : 0;
}

int Equipment::GetLevelExp(int type, int level, int rank) {
    const st_Level_Equipment_E* row = LevelRow(type, level, rank);
    // 0 when no row exists for the level and rank.
    return row != nullptr ? row->exp : 0;
}

bool Equipment::HasLevel(int type, int level, int rank) {
    return LevelRow(type, level, rank) != nullptr;
}
