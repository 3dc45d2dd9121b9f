#pragma once
// The player's heroes (module 5), one row each of the SQL table HeroTable: made by Add
// from a template, found for the other modules, removed by Delete, and the client's hero
// messages: the list, one hero, putting items and skills on a hero, the heroes of one
// template. Which hero uses an item or a skill is held only on the hero; the owner
// searches go through the heroes in ascending id order. Main thread only; no lock.

#include <map>
#include <memory>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"
#include "game/modules/hero/hero.h"

class HeroTable : public TableLogic {
  public:
    // The client's message kinds; the level push is Hero::kLevelPush.
    enum : int {
        kGetHeroList = 0,
        kGetHeroListReply = 1,
        kGetHero = 2,
        kGetHeroReply = 3,
        kUseEquipment = 4,
        kUseSkill = 5,
        kGetHeroShangzhen = 7,
        kGetHeroShangzhenReply = 8,
    };

    explicit HeroTable(Player* owner) : TableLogic(owner) {}
    LOGIC_CLASS_ID(HeroTable, TableLogic)

    int GetLogicId() const override { return emLogic_HeroTable; }
    std::string GetName() const override { return "HeroTable"; }
    // The player's rows, in order; a later row of the same id replaces an earlier one. A
    // row whose drug, drugusenum or skill text does not read back fails the player's load.
    void DBRead(Talvik::Data& rows) override;
    void OnMessage(int protocol, Talvik::Data& d) override;
    Talvik::Data GetData() override { return Talvik::Data(); }

    // A new hero of the template, its first skill and its row inserted: the new id (1 for
    // the first hero, else the largest id + 1). 0, with a printed line and nothing
    // written, for a template Hero_E lacks.
    int Add(int tempid);
    // Add would make a hero of the template; with print, why not is printed as Add prints
    // it. Lets a caller refuse before it takes what the hero is paid with.
    bool CanAdd(int tempid, bool print = false) const;
    // Drops the hero's waiting training (no refund), removes the hero when held, then,
    // held or not, drops its pending save and deletes its row. Its items and skills stay
    // with the player, free.
    void Delete(int id);
    // The hero, or null.
    Hero* GetHero(int id) const;
    // The heroes of the template, by id.
    std::map<int, Hero*> GetHerosByTempid(int tempid) const;
    // The heroes of the template outside the line-up, by id.
    std::map<int, Hero*> GetFreeHerosByTempid(int tempid) const;
    // The first hero, by id, wearing the item; 0 when none. 0 names no item.
    int GetEquipmentOwner(int item) const;
    // The first hero, by id, holding the skill at any position; 0 when none. 0 names no
    // skill.
    int GetSkillOwner(int skillId) const;

    // Hero id to hero, ascending.
    const std::map<int, std::unique_ptr<Hero>>& GetHeros() const { return hero_; }

  private:
    // The request with each hero id added, to {"tempid", "level", "exp", "rank"}.
    void C_QZ_GET_HERO_LIST(Talvik::Data& d);
    // Request {"id"}: the hero's full client form.
    void C_QZ_GET_HERO(Talvik::Data& d);
    // Request {"heroid", "type", "id"}: the item into position type (1-4); id 0 empties
    // it. No reply.
    void C_QZ_USE_EQUIPMENT(Talvik::Data& d);
    // Request {"heroid", "id", "pos"}: the skill into position pos (2-4); id 0 empties it.
    // No reply.
    void C_QZ_USE_SKILL(Talvik::Data& d);
    // Request {"tempid"}: the list of the heroes of the template with their line-up flag.
    void C_QZ_GET_HERO_SHANGZHEN(Talvik::Data& d);

    std::map<int, std::unique_ptr<Hero>> hero_;
};
