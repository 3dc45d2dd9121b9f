/*
 * Carries out a hero's breakthrough. The request names the hero; the Hero_Breach_E row for the
 * hero's next breakthrough sets the price. The player's stones, silver and spare heroes of the
 * same template are checked against that row, then all three are taken and the four base values
 * are raised through Raised before AddBreakthrough. Materials, gold and the hero table are reached
 * through the player's other logics on each request, and nothing is kept between requests.
 */
#include "game/modules/hero/hero_breach.h"

#include <climits>
#include <cstdint>
#include <map>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/hero_breach_e.h"
#include "game/core/core_settings.h"
#include "game/core/player/player.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/material.h"

namespace {

// The material id of the breakthrough stone, read at each use.
int BreachStone() {
    return SettingInt("def_material_breachstone");
}

// The player's other heroes of the hero's template outside the line-up, by id.
std::map<int, Hero*> SpareHeros(const HeroTable* heros, const Hero* hero) {
    std::map<int, Hero*> spare = heros->GetFreeHerosByTempid(hero->tempid);
    // The hero has its own template and may be outside the line-up, so it is taken out here: a
    // hero never pays for its own breakthrough.
    spare.erase(hero->id);
    return spare;
}

}  // namespace

void Hero_Breach::OnMessage(int protocol, Talvik::Data& d) {
    if (protocol == kBreach)
        C_QZ_HB(d);
}

int Hero_Breach::Raised(int v) {
    // As the game has always computed it, in floating point: 105 gives 115, 9 stays 9.
    const double raised = static_cast<double>(v) + static_cast<double>(v) * 0.1;
    // Held to the range before the cast, because converting a double outside the int range to int
    // is undefined.
    if (raised >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (raised <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(raised);
}

void Hero_Breach::C_QZ_HB(Talvik::Data& d) {
    Talvik::PrintSys* print = Talvik::Printer();
    int heroid = 0;
    client_request::Int(d, "heroid", &heroid);
    HeroTable* heros = GetLogic<HeroTable>();
    Hero* hero = heros != nullptr ? heros->GetHero(heroid) : nullptr;
    // Errors 1 and 2 send no reply; only the three payment checks answer the client with a code.
    if (hero == nullptr) {
        print->Print("Drug::C_QZ_HB 错误1");
        return;
    }
    // Computed in 64 bits so that a breakthrough already at INT_MAX finds no row instead of
    // overflowing.
    const int64_t next = int64_t{hero->breakthrough} + 1;
    const st_Hero_Breach_E* row =
        next <= INT_MAX ? Talvik::SSingleton<Hero_Breach_E>::Instance()->Get(static_cast<int>(next))
                        : nullptr;
    if (row == nullptr) {
        print->Print("Drug::C_QZ_HB 错误2");
        return;
    }
    Material* materials = GetLogic<Material>();
    Gold* gold = GetLogic<Gold>();
    const int stone = BreachStone();
    if (materials->GetMaterial(stone) < row->breachstone) {
        print->Print("Drug::C_QZ_HB 错误3");
        d["code"] = 1;
        SendToClient(kBreachReply, d);
        return;
    }
    if (gold->GetSilver() < row->silver) {
        print->Print("Drug::C_QZ_HB 错误4");
        d["code"] = 3;
        SendToClient(kBreachReply, d);
        return;
    }
    const std::map<int, Hero*> spare = SpareHeros(heros, hero);
    // Compared in 64 bits, so a heronum of 0 or below always passes.
    if (static_cast<int64_t>(spare.size()) < row->heronum) {
        print->Print("Drug::C_QZ_HB 错误5");
        d["code"] = 2;
        SendToClient(kBreachReply, d);
        return;
    }

    // Only positive prices are taken, so a row with a price of 0 or below takes nothing and gives
    // nothing back.
    if (row->breachstone > 0)
        materials->AddMaterial(stone, -row->breachstone);
    if (row->silver > 0)
        gold->AddSilver(-row->silver);
    // The lowest ids first.
    int deleted = 0;
    // spare is a copy, so Delete erasing from the table does not disturb this walk. With heronum 2
    // and spare {4, 7, 9}, heroes 4 and 7 are deleted.
    for (auto it = spare.begin(); it != spare.end() && deleted < row->heronum; ++it, ++deleted)
        heros->Delete(it->first);
    hero->hp = Raised(hero->hp);
    hero->attack = Raised(hero->attack);
    hero->defend = Raised(hero->defend);
    hero->magic = Raised(hero->magic);
    hero->AddBreakthrough();

    // The reply is the request itself, so the request's heroid is sent back too.
    d["code"] = 0;
    d["breakthrough"] = hero->breakthrough;
    d["breachstone"] = materials->GetMaterial(stone);
    d["silver"] = gold->GetSilver();
    // Counted again after the deletes, so the client sees the spare heroes that are left.
    d["cur_heronum"] = static_cast<int>(SpareHeros(heros, hero).size());
    d["hp"] = hero->hp;
    d["attack"] = hero->attack;
    d["defend"] = hero->defend;
    d["magic"] = hero->magic;
    SendToClient(kBreachReply, d);
}
