#pragma once
// The eleven kinds of reward. Each reads its fields from an XML element or a record,
// shows them after "name" in the table's order, and gives through the module that owns
// what it grants. Main thread only; no lock.

#include <cstdint>

#include "game/modules/reward/reward.h"

// A kind with one signed 64-bit amount under "value". It is given as the nearest int: a
// data error past the int range must not turn into the opposite amount.
class ValueReward : public Reward {
  public:
    using Reward::Reward;
    void ReadXml(tinyxml2::XMLElement* pe) override;
    void ReadData(const Talvik::Data& d) override;
    Talvik::Data ToData() override;

    int64_t value = 0;

  protected:
    int Amount() const;
};

class Reward_Power : public ValueReward {
  public:
    Reward_Power() : ValueReward("Power") {}
    void Give(Player* player) override;
};

class Reward_Dex : public ValueReward {
  public:
    Reward_Dex() : ValueReward("Dex") {}
    void Give(Player* player) override;
};

class Reward_Exp : public ValueReward {
  public:
    Reward_Exp() : ValueReward("Exp") {}
    void Give(Player* player) override;
};

class Reward_Gold : public ValueReward {
  public:
    Reward_Gold() : ValueReward("Gold") {}
    void Give(Player* player) override;
};

class Reward_Silver : public ValueReward {
  public:
    Reward_Silver() : ValueReward("Silver") {}
    void Give(Player* player) override;
};

class Reward_Bindgold : public ValueReward {
  public:
    Reward_Bindgold() : ValueReward("Bindgold") {}
    void Give(Player* player) override;
};

// Exp for every hero of the line-up, in ascending position; the extra hero gets none.
class Reward_Hero_Exp : public ValueReward {
  public:
    Reward_Hero_Exp() : ValueReward("Hero_Exp") {}
    void Give(Player* player) override;
};

class Reward_Hero : public Reward {
  public:
    Reward_Hero() : Reward("Hero") {}
    void ReadXml(tinyxml2::XMLElement* pe) override;
    void ReadData(const Talvik::Data& d) override;
    Talvik::Data ToData() override;
    void Give(Player* player) override;

    int tempid = 0;
};

class Reward_Equipment : public Reward {
  public:
    Reward_Equipment() : Reward("Equipment") {}
    void ReadXml(tinyxml2::XMLElement* pe) override;
    void ReadData(const Talvik::Data& d) override;
    Talvik::Data ToData() override;
    void Give(Player* player) override;

    int type = 0;
    int tempid = 0;
};

class Reward_Skill : public Reward {
  public:
    Reward_Skill() : Reward("Skill") {}
    void ReadXml(tinyxml2::XMLElement* pe) override;
    void ReadData(const Talvik::Data& d) override;
    Talvik::Data ToData() override;
    void Give(Player* player) override;

    int tempid = 0;
};

class Reward_Material : public Reward {
  public:
    Reward_Material() : Reward("Material") {}
    void ReadXml(tinyxml2::XMLElement* pe) override;
    void ReadData(const Talvik::Data& d) override;
    Talvik::Data ToData() override;
    void Give(Player* player) override;

    int tempid = 0;
    int num = 0;
};
