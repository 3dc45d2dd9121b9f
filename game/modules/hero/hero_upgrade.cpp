/*
 * Feeds one experience material to a hero per request. The hero must exist and be below its top
 * level, the material must have a row in the Hero_Upgrade_E table, and the player must hold at
 * least one. Only then is one unit spent and the row's exp added, after which the hero is saved
 * and the request answered. Every failure except the top-level case is only printed and gets no
 * reply.
 */
#include "game/modules/hero/hero_upgrade.h"

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/hero_upgrade_e.h"
#include "game/core/player/player.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/material.h"

void Hero_Upgrade::OnMessage(int protocol, Talvik::Data& d) {
    if (protocol == kUseExp)
        C_QZ_HU_USE(d);
}

void Hero_Upgrade::C_QZ_HU_USE(Talvik::Data& d) {
    Talvik::PrintSys* print = Talvik::Printer();
    int heroid = 0;
    int t = 0;
    client_request::Int(d, "heroid", &heroid);
    client_request::Int(d, "tempid", &t);
    HeroTable* heros = GetLogic<HeroTable>();
    Hero* hero = heros != nullptr ? heros->GetHero(heroid) : nullptr;
    if (hero == nullptr) {
        print->Print("Hero_Upgrade::C_QZ_HU_USE 错误1");
        return;
    }
    // At or above the table's highest level, so a table cut shorter by a reload stops the
    // hero there as well.
    if (hero->IsMaxLevel()) {
        d["code"] = 1;
        SendToClient(kUseExpReply, d);
        return;
    }
    const st_Hero_Upgrade_E* row = Talvik::SSingleton<Hero_Upgrade_E>::Instance()->Get(t);
    if (row == nullptr) {
        print->Print("Hero_Upgrade::C_QZ_HU_USE 错误2");
        return;
    }
    Material* materials = GetLogic<Material>();
    if (materials == nullptr || materials->GetMaterial(t) <= 0) {
        print->Print("Hero_Upgrade::C_QZ_HU_USE 错误3");
        return;
    }
    // The material is taken only after every check has passed, so a refused request costs nothing.
    materials->AddMaterial(t, -1);
    hero->AddExp(row->exp);
    hero->Save();
    // The reply reuses the request Data, so the client gets back its own "heroid" and "tempid".
    d["code"] = 0;
    d["exp"] = row->exp;
    d["cur_level"] = hero->level;
    d["cur_exp"] = hero->exp;
    SendToClient(kUseExpReply, d);
}
