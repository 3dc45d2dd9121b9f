#pragma once
// A lasting condition an AddBuffSkill puts on a battle hero: a change of one attribute
// (Attribute_Buff), a change of hit points at every turn end (Hp_Buff), or a state that
// stops the hero from acting (plain Buff, type 3). Skills hold their buffs as templates;
// a battle hero holds clones and renews one (IsSame, then Merge) when the same kind
// arrives again. Main thread only; no lock.

#include <tinyxml2.h>

#include <cstdint>
#include <memory>

#include "framework/foundation/data.h"

class Buff {
  public:
    Buff() = default;
    virtual ~Buff() = default;
    Buff& operator=(const Buff&) = delete;

    // "type", "bufftime", "num", "effect" from the Data form; absent keys give 0.
    virtual void ReadData(const Talvik::Data& d);
    // The same from a "Buff" element's attributes; "num" is kept when the element has none.
    virtual void ReadXml(tinyxml2::XMLElement* e);
    // {"type", "bufftime", "num", "effect", then the kind's fields}; never count or the flag.
    virtual Talvik::Data ToData();
    // A new buff of the same kind with every field copied, count and flag included.
    virtual std::unique_ptr<Buff> Clone();
    // One skill level more: the kinds with a value gain their valueup.
    virtual void LevelUp();
    // The other buff is of the same kind, so that it renews this one instead of joining it.
    virtual bool IsSame(const Buff* other);
    // Renewal by a buff of the same kind: the larger value stays.
    virtual void Merge(const Buff* other);

    // One turn end passed; true when a buff of bufftime 4 has now outlived num turn ends.
    bool Tick();

    // A new buff of the kind: 1 Attribute_Buff, 2 Hp_Buff, 3 Buff; null for any other.
    static std::unique_ptr<Buff> Create(int kind);

    int type = 0;      // 1 attribute, 2 hit points, 3 stops the hero from acting
    int bufftime = 0;  // 1 battle, 2 two rounds, 3 this round, 4 num turn ends (or the round)
    int num = 0;
    int effect = 0;  // the Effect.xml entry of the report records it causes
    int count = 0;   // turn ends counted so far
    // Set when the giving skill aims at its user's own side: a hit point buff heals.
    bool ownside = true;

  protected:
    Buff(const Buff&) = default;
};

// Changes one attribute: a flat one by value, a ratio one by value in 1/10000.
class Attribute_Buff : public Buff {
  public:
    Attribute_Buff() = default;

    void ReadData(const Talvik::Data& d) override;
    void ReadXml(tinyxml2::XMLElement* e) override;
    Talvik::Data ToData() override;
    std::unique_ptr<Buff> Clone() override;
    void LevelUp() override;
    bool IsSame(const Buff* other) override;
    void Merge(const Buff* other) override;

    // value for the buff's own attribute, 0 for every other.
    int64_t GetValue(int attribute) const;

    int attributetype = 0;  // an emAttribute number
    int64_t value = 0;
    int64_t valueup = 0;  // growth per skill level

  protected:
    Attribute_Buff(const Attribute_Buff&) = default;
};

// Hit points at every turn end: healing on its own side, damage otherwise. Any two hit
// point buffs are the same kind, whichever side gave them.
class Hp_Buff : public Buff {
  public:
    Hp_Buff() = default;

    void ReadData(const Talvik::Data& d) override;
    void ReadXml(tinyxml2::XMLElement* e) override;
    Talvik::Data ToData() override;
    std::unique_ptr<Buff> Clone() override;
    void LevelUp() override;
    void Merge(const Buff* other) override;

    int64_t value = 0;
    int64_t valueup = 0;

  protected:
    Hp_Buff(const Hp_Buff&) = default;
};
