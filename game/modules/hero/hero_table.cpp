/*
 * Holds the player's heroes in hero_, a map from id to owned Hero. DBRead fills it from the stored
 * rows, and Add grows it, numbering each new hero one past the largest id. Other modules reach
 * heroes through GetHero and the template queries, and remove them through Delete, which also
 * drops the hero's waiting training and its row. OnMessage dispatches the client messages; the
 * item and skill messages use GetEquipmentOwner and GetSkillOwner so that no item or skill goes to
 * two heroes.
 */
#include "game/modules/hero/hero_table.h"

#include <cinttypes>
#include <climits>
#include <cstdint>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/hero_e.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/hero/hero_train.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/player_row.h"
#include "game/modules/skill/skill_table.h"

namespace {

DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

// The request's number under key when it is one in the int range; else 0, which names no
// hero, item or skill.
int RequestInt(const Talvik::Data& d, const char* key) {
    int value = 0;
    client_request::Int(d, key, &value);
    return value;
}

// The player's line-up holds the hero.
bool IsInLineup(const HeroTable* table, int heroId) {
    // Without a BaseInfo logic, no hero counts as in the line-up, so every hero is free.
    const BaseInfo* info = table->GetLogic<BaseInfo>();
    return info != nullptr && info->IsInLineup(heroId);
}

}  // namespace

void HeroTable::DBRead(Talvik::Data& rows) {
    // Cleared first, so a second read replaces the heroes rather than adding to them.
    hero_.clear();
    for (int i = 0; i < rows.GetNum(); ++i) {
        const Talvik::Data& row = *rows.GetValue(i);
        // A row that is not a table is skipped without a report, unlike a row that fails to read.
        if (!row.IsTable())
            continue;
        auto hero = std::make_unique<Hero>(this);
        // A non-null result names the column that failed; that hero is dropped and the failure is
        // reported with its id.
        if (const char* column = hero->DBRead(row)) {
            FailLoad("HeroTable", hero->id, column);
            continue;
        }
        // The id is read before the move, since hero is empty once it is moved.
        const int id = hero->id;
        hero_[id] = std::move(hero);
    }
}

void HeroTable::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kGetHeroList:
            C_QZ_GET_HERO_LIST(d);
            break;
        case kGetHero:
            C_QZ_GET_HERO(d);
            break;
        case kUseEquipment:
            C_QZ_USE_EQUIPMENT(d);
            break;
        case kUseSkill:
            C_QZ_USE_SKILL(d);
            break;
        case kGetHeroShangzhen:
            C_QZ_GET_HERO_SHANGZHEN(d);
            break;
        default:
            break;
    }
}

bool HeroTable::CanAdd(int tempid, bool print) const {
    if (Talvik::SSingleton<Hero_E>::Instance()->Get(tempid) == nullptr) {
        if (print)
            Talvik::Printer()->Print("HeroTable::Add 未在英雄模板找到此英雄,%d", tempid);
        return false;
    }
    // A stored row can hold any id: past the last int there is no next one.
    if (!hero_.empty() && hero_.rbegin()->first == INT_MAX) {
        if (print)
            Talvik::Printer()->Print("HeroTable::Add 英雄id已用尽,%d", tempid);
        return false;
    }
    return true;
}

int HeroTable::Add(int tempid) {
    if (!CanAdd(tempid, true))
        return 0;
    // With heroes {1, 2, 5} the next id is 6; after 5 is deleted, the next id is 5 again, because
    // only the largest id counts.
    const int id = hero_.empty() ? 1 : hero_.rbegin()->first + 1;
    auto hero = std::make_unique<Hero>(this);
    // The pointer is kept before the move; it stays valid because the unique_ptr moves but the
    // Hero it owns does not.
    Hero* added = hero.get();
    hero_[id] = std::move(hero);
    added->Create(id, tempid);
    return id;
}

void HeroTable::Delete(int id) {
    // A training waiting for this hero goes with it; its pills are not given back.
    if (Hero_Train* train = GetLogic<Hero_Train>())
        train->Erase(id);
    // Erasing an id that is not held changes nothing, which is why the row is still deleted below.
    hero_.erase(id);
    // A save still waiting would write the row again after the delete.
    Db()->DelKey(MakeKey(id).c_str());
    // Scoped by playerid, so only this player's row of that id is removed.
    Db()->Exec("delete from HeroTable where playerid=%" PRId64 " and id=%d", GetPlayerID(), id);
}

Hero* HeroTable::GetHero(int id) const {
    const auto found = hero_.find(id);
    return found != hero_.end() ? found->second.get() : nullptr;
}

std::map<int, Hero*> HeroTable::GetHerosByTempid(int tempid) const {
    std::map<int, Hero*> heros;
    for (const auto& [id, hero] : hero_) {
        // The map returned is a copy of pointers, so a caller can Delete heroes while walking it.
        if (hero->tempid == tempid)
            heros[id] = hero.get();
    }
    return heros;
}

std::map<int, Hero*> HeroTable::GetFreeHerosByTempid(int tempid) const {
    std::map<int, Hero*> heros;
    for (const auto& [id, hero] : hero_) {
        // BaseInfo is looked up once for each hero of the template.
        if (hero->tempid == tempid && !IsInLineup(this, id))
            heros[id] = hero.get();
    }
    return heros;
}

int HeroTable::GetEquipmentOwner(int item) const {
    if (item == 0)
        return 0;
    for (const auto& [id, hero] : hero_) {
        if (hero->Wears(item))
            return id;
    }
    return 0;
}

int HeroTable::GetSkillOwner(int skillId) const {
    if (skillId == 0)
        return 0;
    for (const auto& [id, hero] : hero_) {
        if (hero->HasSkill(skillId))
            return id;
    }
    return 0;
}

void HeroTable::C_QZ_GET_HERO_LIST(Talvik::Data& d) {
    // A request that is not a table is made one so entries can be keyed by hero id; the request's
    // own keys stay in the reply.
    if (!d.IsTable())
        d.SetType(Talvik::DATA_TABLE);
    for (const auto& [id, hero] : hero_) {
        Talvik::Data& entry = d[id];
        entry["tempid"] = hero->tempid;
        entry["level"] = hero->level;
        entry["exp"] = hero->exp;
        entry["rank"] = hero->rank;
    }
    SendToClient(kGetHeroListReply, d);
}

void HeroTable::C_QZ_GET_HERO(Talvik::Data& d) {
    // A request without an id asks for hero 0, which never exists because ids start at 1.
    Hero* hero = GetHero(RequestInt(d, "id"));
    if (hero == nullptr) {
        Talvik::Printer()->Print("HeroTable::C_QZ_GET_HERO 错误1");
        return;
    }
    Talvik::Data reply = hero->ToData();
    SendToClient(kGetHeroReply, reply);
}

void HeroTable::C_QZ_USE_EQUIPMENT(Talvik::Data& d) {
    const int heroid = RequestInt(d, "heroid");
    const int type = RequestInt(d, "type");
    const int id = RequestInt(d, "id");
    Hero* hero = GetHero(heroid);
    if (hero == nullptr) {
        Talvik::Printer()->Print("HeroTable::C_QZ_USE_EQUIPMENT 错误1");
        return;
    }
    // An id of 0 skips both checks: emptying a position needs no item.
    if (id != 0) {
        EquipmentTable* items = GetLogic<EquipmentTable>();
        if (items == nullptr || items->GetEquipment(id) == nullptr) {
            Talvik::Printer()->Print("HeroTable::C_QZ_USE_EQUIPMENT 错误2");
            return;
        }
        // An item worn by any hero is refused, this one included, so moving an item means emptying
        // its old position first.
        if (GetEquipmentOwner(id) != 0) {
            Talvik::Printer()->Print("HeroTable::C_QZ_USE_EQUIPMENT 错误3");
            return;
        }
    }
    switch (type) {
        case 1:
            hero->SetWeapon(id);
            break;
        case 2:
            hero->SetArmour(id);
            break;
        case 3:
            hero->SetOrnament(id);
            break;
        case 4:
            hero->SetHelm(id);
            break;
        // An unknown type changes nothing, even after the item checks have passed.
        default:
            break;
    }
}

void HeroTable::C_QZ_USE_SKILL(Talvik::Data& d) {
    const int heroid = RequestInt(d, "heroid");
    const int id = RequestInt(d, "id");
    const int pos = RequestInt(d, "pos");
    // Position 1, the template's skill, is not the client's to change.
    if (pos < 2 || pos > 4) {
        Talvik::Printer()->Print("HeroTable::C_QZ_USE_SKILL 错误1");
        return;
    }
    Hero* hero = GetHero(heroid);
    if (hero == nullptr) {
        Talvik::Printer()->Print("HeroTable::C_QZ_USE_SKILL 错误2");
        return;
    }
    if (id == 0) {
        hero->SetSkill(pos, 0);
        return;
    }
    SkillTable* skills = GetLogic<SkillTable>();
    if (skills == nullptr || skills->GetSkill(id) == nullptr) {
        Talvik::Printer()->Print("HeroTable::C_QZ_USE_SKILL 错误3");
        return;
    }
    // As with items, a skill this hero already holds at another position is refused.
    if (GetSkillOwner(id) != 0) {
        Talvik::Printer()->Print("HeroTable::C_QZ_USE_SKILL 错误4");
        return;
    }
    hero->SetSkill(pos, id);
}

void HeroTable::C_QZ_GET_HERO_SHANGZHEN(Talvik::Data& d) {
    const int tempid = RequestInt(d, "tempid");
    Talvik::Data list;
    // Typed as a table up front, so a template with no heroes still sends an empty table.
    list.SetType(Talvik::DATA_TABLE);
    for (const auto& [id, hero] : hero_) {
        if (hero->tempid != tempid)
            continue;
        Talvik::Data entry;
        entry["id"] = id;
        entry["level"] = hero->level;
        entry["isshangzhen"] = IsInLineup(this, id) ? 1 : 0;
        list.Push(entry);
    }
    SendToClient(kGetHeroShangzhenReply, list);
}
