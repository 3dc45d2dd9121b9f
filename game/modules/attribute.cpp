/*
 * Converts hero attributes between the in-memory map, the name=number text and XML attributes. The
 * key table maps each id to its name by index. Parsing finds each name's id and scales ratio
 * values into stored integers. Formatting walks the map and divides ratios back. Reading XML
 * checks every key in id order.
 */
#include "game/modules/attribute.h"

#include "framework/foundation/serialize.h"
#include "framework/foundation/tools.h"
#include "framework/runtime/loaders/xml.h"

namespace {

// The number of attributes, which is also the highest id; ids run from 1 to kCount.
constexpr int kCount = 22;

// Indexed by attribute number - 1.
constexpr const char* kKeys[kCount] = {
    "hp",           "hp_ratio",       "attack",       "attack_ratio", "defend",
    "defend_ratio", "magic",          "magic_ratio",  "crit",         "crit_ratio",
    "holdcrit",     "holdcrit_ratio", "miss",         "miss_ratio",   "hit",
    "hit_ratio",    "shield",         "shield_ratio", "brokenshield", "brokenshield_ratio",
    "strength",     "strength_ratio",
};

bool IsRatio(int id) {
    // Every even id is a ratio: for example, 2 is hp_ratio and 3 is attack.
    return id % 2 == 0;
}

// The stored integer of a text or XML number: ratios scaled to 1/10000, both truncated
// toward zero. False when the result has no signed 64-bit value (converting such a double
// is undefined), NaN included.
bool ToStored(int id, double number, int64_t* stored) {
    // For example, hp_ratio 0.05 becomes 500, and attack 120.9 becomes 120 once truncated.
    const double value = IsRatio(id) ? number * 10000.0 : number;
    // The test is written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return false;
    *stored = static_cast<int64_t>(value);
    return true;
}

int FindKey(const std::string& name) {
    // The id is the key's index plus 1; 0 is returned for an unknown name because no attribute has
    // id 0.
    for (int i = 0; i < kCount; ++i) {
        if (name == kKeys[i])
            return i + 1;
    }
    return 0;
}

}  // namespace

int GetRatioAttribute(emAttribute id) {
    const int n = id;
    // The bound n < kCount keeps n + 1 at most 22; an even id has no ratio of its own.
    return n >= 1 && n < kCount && !IsRatio(n) ? n + 1 : 0;
}

bool ParseAttribute(AttributeMap& out, std::string text) {
    std::map<std::string, double> pairs;
    // When the text does not split, the function returns before anything is written to out.
    if (!Talvik::SSerialize::ToDoubleMap(pairs, std::move(text)))
        return false;
    for (const auto& [name, number] : pairs) {
        const int id = FindKey(name);
        int64_t stored = 0;
        if (id == 0 || !ToStored(id, number, &stored))
            return false;
        out[static_cast<emAttribute>(id)] = stored;
    }
    return true;
}

std::string FormatAttribute(AttributeMap attributes) {
    std::string text;
    for (const auto& [id, value] : attributes) {
        // Skipping these ids keeps the kKeys index below in range.
        if (id < 1 || id > kCount)
            continue;
        if (!text.empty())
            text += ',';
        const double number =
            IsRatio(id) ? static_cast<double>(value) / 10000.0 : static_cast<double>(value);
        text += kKeys[id - 1];
        text += '=';
        text += Talvik::Tools::DoubleToString(number);
    }
    return text;
}

AttributeMap ReadAttribute(tinyxml2::XMLElement* element) {
    AttributeMap attributes;
    if (element == nullptr)
        return attributes;
    for (int id = 1; id <= kCount; ++id) {
        const char* key = kKeys[id - 1];
        if (!Talvik::Xml::HaveAttrib(element, key))
            continue;
        // A value beyond the 64-bit range reads 0, as the XML readers read it.
        int64_t stored = 0;
        // A ratio outside the 64-bit range fails ToStored and leaves 0. A flat value uses the
        // 64-bit integer reader.
        if (IsRatio(id))
            ToStored(id, Talvik::Xml::GetAttribDouble(element, key), &stored);
        else
            stored = Talvik::Xml::GetAttribInt64(element, key);
        attributes[static_cast<emAttribute>(id)] = stored;
    }
    return attributes;
}
