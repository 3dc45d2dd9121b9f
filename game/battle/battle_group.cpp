/*
 * Fills one side of the battle from a player's stored heroes or from a computer opponent, and
 * reports that side as Data. Both fillers walk heroes in map order keyed by position and stop once
 * maxheronum are taken. A substitute is added at position 0 only when TakesSpare allows it for the
 * count taken. GetHero looks a hero up by position, and GetEnemy returns whichever of the battle's
 * two groups this one is not.
 */
#include "game/battle/battle_group.h"

#include <cinttypes>

#include "framework/foundation/print_sys.h"
#include "game/battle/battle.h"
#include "game/battle/virtual_player.h"
#include "game/core/player/player.h"
#include "game/modules/hero/hero.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/base_info.h"

void BattleGroup::FromPlayer(Player* player, int maxheronum) {
    playerid = player->GetPlayerID();
    BaseInfo* info = player->GetLogic<BaseInfo>();
    HeroTable* table = player->GetLogic<HeroTable>();
    // If either logic is missing, the group keeps only its playerid: no name, no dex and no
    // heroes.
    if (info == nullptr || table == nullptr)
        return;
    name = info->GetPlayerName();
    dex = info->GetDex();
    int taken = 0;
    for (const auto& [position, heroId] : info->GetHero()) {
        Hero* hero = table->GetHero(heroId);
        // A missing hero is skipped and does not count toward maxheronum.
        if (hero == nullptr) {
            Talvik::Printer()->Print("BattleGroup::FromPlayer 英雄不存在,playerid=%" PRId64
                                     ",pos=%d,id=%d",
                                     playerid, position, heroId);
            continue;
        }
        auto battleHero = std::make_unique<BattleHero>(this, position);
        battleHero->FromHero(player, hero);
        heroes_[position] = std::move(battleHero);
        // taken is at least 1 after the increment, so a maxheronum of 0 or below never matches and
        // takes every hero.
        if (++taken == maxheronum)
            break;
    }
    // A herox of 0 means the player has no substitute.
    if (!TakesSpare(taken, maxheronum) || info->GetHerox() == 0)
        return;
    Hero* spare = table->GetHero(info->GetHerox());
    if (spare == nullptr) {
        Talvik::Printer()->Print("BattleGroup::FromPlayer 替补英雄不存在,playerid=%" PRId64
                                 ",id=%d",
                                 playerid, info->GetHerox());
        return;
    }
    // Position 0 marks the substitute, which is held in herox_ apart from heroes_.
    herox_ = std::make_unique<BattleHero>(this, 0);
    herox_->FromHero(player, spare);
}

void BattleGroup::FromVirtualPlayer(VirtualPlayer* opponent, int maxheronum) {
    playerid = opponent->playerid;
    name = opponent->name;
    dex = opponent->dex;
    int taken = 0;
    for (const auto& [position, hero] : opponent->GetHeroes()) {
        auto battleHero = std::make_unique<BattleHero>(this, position);
        battleHero->FromVirtualHero(hero.get());
        heroes_[position] = std::move(battleHero);
        if (++taken == maxheronum)
            break;
    }
    if (!TakesSpare(taken, maxheronum) || opponent->GetHerox() == nullptr)
        return;
    herox_ = std::make_unique<BattleHero>(this, 0);
    herox_->FromVirtualHero(opponent->GetHerox());
}

Talvik::Data BattleGroup::ToData() {
    Talvik::Data d;
    d["playerid"] = playerid;
    d["name"] = name;
    d["dex"] = dex;
    Talvik::Data& heroes = d["hero"];
    // The table type is set up front so a group with no heroes still serializes "hero" as a table.
    heroes.SetType(Talvik::DATA_TABLE);
    for (const auto& [position, hero] : heroes_)
        heroes[position] = hero->ToData();
    return d;
}

BattleHero* BattleGroup::GetHero(int position) const {
    auto it = heroes_.find(position);
    return it != heroes_.end() ? it->second.get() : nullptr;
}

BattleGroup* BattleGroup::GetEnemy() const {
    // Any group that is not group1 gets group1 as its enemy.
    return battle_->group1() == this ? battle_->group2() : battle_->group1();
}
