#pragma once
// One grant to a player, read from an XML reward table or from a Data list (a mail's
// attachment), shown to the client as a Data list, and given through the module that owns
// what it grants. A reward list is a vector of owned pointers in the order read; every
// holder frees it with FreeAll. Main thread only; no lock.

#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/data.h"

class Player;
class Reward;

using RewardList = std::vector<Reward*>;

class Reward {
  public:
    explicit Reward(std::string kindName) : name(std::move(kindName)) {}
    virtual ~Reward() = default;
    Reward(const Reward&) = delete;
    Reward& operator=(const Reward&) = delete;

    // The kind's fields from its XML element; a missing attribute reads 0.
    virtual void ReadXml(tinyxml2::XMLElement* pe);
    // The kind's fields from a record: 64-bit fields as the value's number, int fields as
    // its low 32 bits.
    virtual void ReadData(const Talvik::Data& d);
    // {"name", then the kind's fields in their order}.
    virtual Talvik::Data ToData();
    // Applies the reward through the module that owns what it grants.
    virtual void Give(Player* player);

    // A new reward of the kind named exactly so, fields 0; null for any other name.
    static Reward* Create(const std::string& name);
    // The rewards the parent's children give this time, each child's "ratio" drawn; an
    // empty list for a null parent.
    static RewardList ParseXml(tinyxml2::XMLElement* parent);
    // One child: a "Random" picks among its own children; else the kind of the element's
    // name, read from it. Null when nothing is given.
    static Reward* ParseOne(tinyxml2::XMLElement* child);
    // The reward of the child the weighted draw picks, or null.
    static Reward* ParseRandom(tinyxml2::XMLElement* random);
    // One reward per record whose "name" is a kind; other records are skipped.
    static RewardList ParseData(const Talvik::Data& list);
    // A new list (keys 1, 2, ...) of every reward's ToData, in list order.
    static Talvik::Data ToDataList(const RewardList& list);
    static void GiveAll(Player* player, const RewardList& list);
    // Deletes every reward and empties the list.
    static void FreeAll(RewardList& list);
    // ParseXml, GiveAll, FreeAll; nothing for a null parent.
    static void GiveXml(Player* player, tinyxml2::XMLElement* parent);

    // The kind's name as Create knows it.
    const std::string name;
};
