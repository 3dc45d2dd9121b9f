/*
 * Turns XML reward tables or Data records into lists of owned Reward objects, built through
 * Create's name table. In XML, each child's optional "ratio" is a chance out of 10000, and a
 * "Random" element picks one child by weight. Lists are shown with ToDataList, given in order with
 * GiveAll and deleted with FreeAll; GiveXml runs all three for a table given at once.
 */
#include "game/modules/reward/reward.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "framework/foundation/tools.h"
#include "framework/runtime/loaders/xml.h"
#include "game/modules/reward/reward_kinds.h"

namespace {

using Talvik::Xml;

// A "ratio" as a chance out of 10000, truncated toward zero; held to the int range so a
// wild value in the data cannot overflow the conversion.
int Weight(tinyxml2::XMLElement* pe) {
    // Example: a ratio of 0.25 gives 2500.0, then 2500. A NaN passes through clamp unchanged, so
    // it is caught first.
    const double scaled = Xml::GetAttribDouble(pe, "ratio") * 10000.0;
    if (std::isnan(scaled))
        return 0;
    return static_cast<int>(
        std::clamp(scaled, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

template <class Kind>
Reward* Make() {
    return new Kind();
}

}  // namespace

void Reward::ReadXml(tinyxml2::XMLElement* /*pe*/) {}

void Reward::ReadData(const Talvik::Data& /*d*/) {}

Talvik::Data Reward::ToData() {
    Talvik::Data d;
    d["name"] = name;
    return d;
}

void Reward::Give(Player* /*player*/) {}

Reward* Reward::Create(const std::string& name) {
    // The map is built once, on the first call. Each entry returns a new object that the caller
    // owns.
    static const std::map<std::string, Reward* (*)()> kinds = {
        {"Power", Make<Reward_Power>},
        {"Dex", Make<Reward_Dex>},
        {"Exp", Make<Reward_Exp>},
        {"Hero", Make<Reward_Hero>},
        {"Equipment", Make<Reward_Equipment>},
        {"Skill", Make<Reward_Skill>},
        {"Gold", Make<Reward_Gold>},
        {"Silver", Make<Reward_Silver>},
        {"Bindgold", Make<Reward_Bindgold>},
        {"Material", Make<Reward_Material>},
        {"Hero_Exp", Make<Reward_Hero_Exp>},
    };
    const auto it = kinds.find(name);
    return it == kinds.end() ? nullptr : it->second();
}

RewardList Reward::ParseXml(tinyxml2::XMLElement* parent) {
    RewardList list;
    if (parent == nullptr)
        return list;
    for (tinyxml2::XMLElement* child : Xml::GetChildren(parent)) {
        if (Xml::HaveAttrib(child, "ratio")) {
            const int chance = Weight(child);
            // The child is kept only when the draw falls below its chance. A chance of 2500 keeps
            // draws 1 to 2499, and a chance of 0 or less keeps none.
            if (Talvik::Tools::RandomInt(1, 9999) >= chance)
                continue;
        }
        if (Reward* reward = ParseOne(child))
            list.push_back(reward);
    }
    return list;
}

Reward* Reward::ParseOne(tinyxml2::XMLElement* child) {
    const std::string name = Xml::GetName(child);
    if (name == "Random")
        return ParseRandom(child);
    Reward* reward = Create(name);
    if (reward != nullptr)
        reward->ReadXml(child);
    return reward;
}

Reward* Reward::ParseRandom(tinyxml2::XMLElement* random) {
    // Cumulative weight -> child. A child of weight 0 or less has no chance of its own and
    // is left out: it must not take the place of the child before it.
    std::map<int64_t, tinyxml2::XMLElement*> table;
    int64_t cumulative = 0;
    for (tinyxml2::XMLElement* child : Xml::GetChildren(random)) {
        const int weight = Xml::HaveAttrib(child, "ratio") ? Weight(child) : 10000;
        if (weight <= 0)
            continue;
        cumulative += weight;
        // Example: weights 3000, 0 and 7000 give keys 3000 and 10000. A roll of 3000 picks the
        // first child, and 3001 picks the third.
        table[cumulative] = child;
    }
    const int roll = Talvik::Tools::RandomInt(0, 10000);
    const auto picked = table.lower_bound(roll);
    // A roll past the total weight finds no key and gives nothing; this happens when the weights
    // sum below 10000 or the table is empty. A picked "Random" recurses through ParseOne.
    return picked == table.end() ? nullptr : ParseOne(picked->second);
}

RewardList Reward::ParseData(const Talvik::Data& list) {
    RewardList rewards;
    for (int i = 0; i < list.GetNum(); ++i) {
        const Talvik::Data* record = list.GetValue(i);
        for (int k = 0; k < record->GetNum(); ++k) {
            const Talvik::Data* key = record->GetKey(k);
            if (!key->IsString() || key->Text() != "name")
                continue;
            const Talvik::Data* name = record->GetValue(k);
            Reward* reward = name->IsString() ? Create(name->ToString()) : nullptr;
            if (reward != nullptr) {
                reward->ReadData(*record);
                rewards.push_back(reward);
            }
            // Only the first "name" key is looked at: the loop ends after it whether or not Create
            // knows the kind.
            break;
        }
    }
    return rewards;
}

Talvik::Data Reward::ToDataList(const RewardList& list) {
    Talvik::Data out;
    // The type is set so that an empty list still goes out as a table, not nil.
    out.SetType(Talvik::DATA_TABLE);
    for (Reward* reward : list)
        out.Push(reward->ToData());
    return out;
}

void Reward::GiveAll(Player* player, const RewardList& list) {
    for (Reward* reward : list)
        reward->Give(player);
}

void Reward::FreeAll(RewardList& list) {
    for (Reward* reward : list)
        delete reward;
    // The list is cleared so the caller holds no dangling pointers and may reuse it.
    list.clear();
}

void Reward::GiveXml(Player* player, tinyxml2::XMLElement* parent) {
    if (parent == nullptr)
        return;
    RewardList list = ParseXml(parent);
    GiveAll(player, list);
    FreeAll(list);
}
