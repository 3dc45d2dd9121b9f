#pragma once
// The hero pools of the three kinds of hero draw, "XML/GetHero1.xml" to "GetHero3.xml".
// Each "GetHero" group of the root carries a "ratio" (1 stands for 10000 weight units)
// and its heroes' "tempid"s; the table keeps cumulative weights and copied template ids,
// and GetRandom draws a template id by weight. Main thread only; no lock; draws use the
// main thread's generator.

#include <tinyxml2.h>

#include <map>
#include <vector>

#include "framework/runtime/loaders/xml_manager.h"

class HeroDrawXml : public Talvik::XML {
  public:
    // Cumulative weight -> the template ids of the group stored under it, in document order.
    using Index = std::map<int, std::vector<int>>;

    // The largest total weight one draw can roll up to.
    static constexpr int kMaxTotalWeight = 327679999;

    explicit HeroDrawXml(const char* pFile);

    // Refuses, naming the file, a pool whose draws could fail: a reachable group without
    // heroes, a total weight below 1 or above kMaxTotalWeight, a ratio beyond that range.
    // A file without groups is accepted.
    bool Check(tinyxml2::XMLElement* root) override;
    // Builds the index; a pool Check would refuse leaves it empty.
    void Load(tinyxml2::XMLElement* root) override;
    void Clear() override;

    // A template id drawn by weight; 0 when the table holds no group.
    int GetRandom() const;
    const Index& GetIndex() const { return index_; }

  private:
    // The index of the pool below root; false, with the reason printed, when Check must
    // refuse it.
    bool Build(tinyxml2::XMLElement* root, Index* index) const;

    Index index_;
};

class GetHero1_xml : public HeroDrawXml {
  public:
    GetHero1_xml() : HeroDrawXml("GetHero1.xml") {}
};

class GetHero2_xml : public HeroDrawXml {
  public:
    GetHero2_xml() : HeroDrawXml("GetHero2.xml") {}
};

class GetHero3_xml : public HeroDrawXml {
  public:
    GetHero3_xml() : HeroDrawXml("GetHero3.xml") {}
};
