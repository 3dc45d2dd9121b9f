#pragma once
// The hero attribute set and its three forms: the attribute map held in memory, the text
// kept in database columns and workbook cells ("attack=120,hp_ratio=0.05") and the XML
// element whose attributes are named by the keys. Odd ids are flat values; each even id
// is the ratio of the id before it, in units of 1/10000 in memory and as a fraction in
// text and XML. Stateless; any thread.

#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <string>

enum emAttribute {
    emAttribute_hp = 1,
    emAttribute_hp_ratio = 2,
    emAttribute_attack = 3,
    emAttribute_attack_ratio = 4,
    emAttribute_defend = 5,
    emAttribute_defend_ratio = 6,
    emAttribute_magic = 7,
    emAttribute_magic_ratio = 8,
    emAttribute_crit = 9,
    emAttribute_crit_ratio = 10,
    emAttribute_holdcrit = 11,
    emAttribute_holdcrit_ratio = 12,
    emAttribute_miss = 13,
    emAttribute_miss_ratio = 14,
    emAttribute_hit = 15,
    emAttribute_hit_ratio = 16,
    emAttribute_shield = 17,
    emAttribute_shield_ratio = 18,
    emAttribute_brokenshield = 19,
    emAttribute_brokenshield_ratio = 20,
    emAttribute_strength = 21,
    emAttribute_strength_ratio = 22,
};

// Ordered by attribute number; an absent attribute counts as 0.
using AttributeMap = std::map<emAttribute, int64_t>;

// The ratio id of a flat id (1 -> 2, ..., 21 -> 22); 0 for even ids and ids outside 1-22.
int GetRatioAttribute(emAttribute id);

// Reads the text form into out, overwriting the ids it names and keeping the others. A
// text that does not split into name=number pairs is false with out untouched. The
// names are taken in ascending byte order; at the first one that is no key, or whose
// value does not fit a signed 64-bit integer, the result is false and the entries
// written before it stay. Values are truncated toward zero, ratios after multiplying by
// 10000: attack_ratio=0.57 stores 5699.
bool ParseAttribute(AttributeMap& out, std::string text);

// The text form in attribute order, numbers as "%lg" (six significant digits), ratios
// divided by 10000; ids outside 1-22 are left out. The empty map gives "".
std::string FormatAttribute(AttributeMap attributes);

// The attributes present on the element, read as the text form reads them; a NULL
// element gives an empty map.
AttributeMap ReadAttribute(tinyxml2::XMLElement* element);
