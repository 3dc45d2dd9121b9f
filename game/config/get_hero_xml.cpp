#include "game/config/get_hero_xml.h"

#include <cstdint>
#include <utility>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "framework/runtime/loaders/xml.h"

using Talvik::Xml;
using tinyxml2::XMLElement;

HeroDrawXml::HeroDrawXml(const char* pFile) : XML(pFile) {}

bool HeroDrawXml::Check(XMLElement* root) {
    Index index;
    return Build(root, &index);
}

void HeroDrawXml::Load(XMLElement* root) {
    Index index;
    if (Build(root, &index))
        index_ = std::move(index);
}

void HeroDrawXml::Clear() {
    index_.clear();
}

bool HeroDrawXml::Build(XMLElement* root, Index* index) const {
    Talvik::PrintSys* print = Talvik::SSingleton<Talvik::PrintSys>::Instance();
    const char* path = xml_.GetPath().c_str();
    // Which group's list each key holds, to name it in a refusal.
    std::map<int, int> owners;
    int group = 0;
    for (XMLElement* pool : Xml::GetChildren(root, "GetHero")) {
        ++group;
        // Truncated, not rounded: a ratio of 0.57 weighs 5699.
        const double product = Xml::GetAttribDouble(pool, "ratio") * 10000.0;
        // Keeps the truncation defined and every running total inside int.
        if (!(product > -(kMaxTotalWeight + 1.0) && product < kMaxTotalWeight + 1.0)) {
            print->Print("xml=%s 第%d个GetHero的ratio超出范围", path, group);
            return false;
        }
        const int weight = static_cast<int>(product);
        std::vector<int> heroes;
        for (XMLElement* hero : Xml::GetChildren(pool))
            heroes.push_back(Xml::GetAttribInt(hero, "tempid"));
        // A zero or negative weight lands on or below an earlier key and may replace its
        // list there: that is the pool's defined behaviour, kept as the data expects it.
        const int64_t key = int64_t{weight} + (index->empty() ? 0 : index->rbegin()->first);
        if (key > kMaxTotalWeight) {
            print->Print("xml=%s 总权重超过%d", path, kMaxTotalWeight);
            return false;
        }
        (*index)[static_cast<int>(key)] = std::move(heroes);
        owners[static_cast<int>(key)] = group;
    }
    if (index->empty())
        return true;
    const int total = index->rbegin()->first;
    if (total < 1) {
        print->Print("xml=%s 总权重%d小于1", path, total);
        return false;
    }
    // Every key from 1 up is some roll's first key at or above it.
    for (const auto& [key, heroes] : *index) {
        if (key >= 1 && heroes.empty()) {
            print->Print("xml=%s 第%d个GetHero没有英雄", path, owners[key]);
            return false;
        }
    }
    return true;
}

int HeroDrawXml::GetRandom() const {
    if (index_.empty())
        return 0;
    const int roll = Talvik::Tools::RandomInt(1, index_.rbegin()->first);
    const std::vector<int>& heroes = index_.lower_bound(roll)->second;
    return heroes[Talvik::Tools::RandomInt(0, static_cast<int>(heroes.size()) - 1)];
}
