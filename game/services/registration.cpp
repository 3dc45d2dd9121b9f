/*
 * Names the logic modules the game builds and wires two services into the runtime. GameLogicLists
 * fills three registries: the per-player modules for a given player, the process-wide managers,
 * and the Login socket logic. InstallGameLogics hands the lists to LogicLists and gives the login
 * its notice source. InstallWebRequests routes each web request the listener completes to the
 * HttpManager singleton.
 */
#include "game/services/registration.h"

#include "framework/foundation/singleton.h"
#include "game/core/login/login.h"
#include "game/core/net_listener.h"
#include "game/core/registry/m_logic_manager.h"
#include "game/core/registry/p_logic_manager.h"
#include "game/core/registry/s_logic_manager.h"
#include "game/modules/adventure/adventure.h"
#include "game/modules/equipment/equipment_forging.h"
#include "game/modules/equipment/equipment_fragment.h"
#include "game/modules/equipment/equipment_strengthen.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/hero/get_hero.h"
#include "game/modules/hero/hero_breach.h"
#include "game/modules/hero/hero_fragment.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/hero/hero_train.h"
#include "game/modules/hero/hero_upgrade.h"
#include "game/modules/player/at.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/checkin.h"
#include "game/modules/player/checkin_vip.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/level.h"
#include "game/modules/player/mail.h"
#include "game/modules/player/material.h"
#include "game/modules/player/viplevel.h"
#include "game/modules/skill/skill_enlightenment.h"
#include "game/modules/skill/skill_fragment.h"
#include "game/modules/skill/skill_research.h"
#include "game/modules/skill/skill_table.h"
#include "game/services/config_manager.h"
#include "game/services/http_manager.h"
#include "game/services/notice_manager.h"
#include "game/services/paomadeng_manager.h"
#include "game/services/snatch_fragment.h"

// Each list keeps the registration order of its registry; loops run in ascending number
// order whatever the order here. The modules, managers and the login add themselves here
// as they are built.

void GameLogicLists::RegisterPlayerLogics(PLogicManager& registry, Player* player) const {
    // Called with each player; every player gets the same 24 modules, registered in this order.
    registry.Register<BaseInfo>(player);
    registry.Register<HeroTable>(player);
    registry.Register<EquipmentTable>(player);
    registry.Register<SkillTable>(player);
    registry.Register<Material>(player);
    registry.Register<Level>(player);
    registry.Register<Gold>(player);
    registry.Register<AT>(player);
    registry.Register<Viplevel>(player);
    registry.Register<Mail>(player);
    registry.Register<Checkin>(player);
    registry.Register<CheckinVip>(player);
    registry.Register<Hero_Train>(player);
    registry.Register<Hero_Fragment>(player);
    registry.Register<Hero_Upgrade>(player);
    registry.Register<Hero_Breach>(player);
    registry.Register<Equipment_Fragment>(player);
    registry.Register<Equipment_Strengthen>(player);
    registry.Register<Equipment_Forging>(player);
    registry.Register<Skill_Fragment>(player);
    registry.Register<Skill_Enlightenment>(player);
    registry.Register<Skill_Research>(player);
    registry.Register<Adventure>(player);
    registry.Register<GetHero>(player);
}

void GameLogicLists::RegisterManagers(MLogicManager& registry) const {
    registry.Register<ConfigManager>();
    registry.Register<PaomadengManager>();
    registry.Register<NoticeManager>();
    // Off as delivered: without it fid 30 is dropped and the table left alone.
    if (SnatchFragment::SnatchingEnabled()) {
        registry.Register<SnatchFragment>();
    }
}

void GameLogicLists::RegisterSocketLogics(SLogicManager& registry) const {
    // Login is the only socket logic.
    registry.Register<Login>();
}

void InstallGameLogics() {
    // A function-local static, so the pointer given to Install stays valid for the rest of the
    // program, and the lists are built only once even if this function runs again.
    static const GameLogicLists lists;
    LogicLists::Install(&lists);
    // The login's list before login is the notices for every zone.
    Talvik::SSingleton<Login>::Instance()->SetNoticeSource(
        [](int quhao) { return Talvik::SSingleton<NoticeManager>::Instance()->GetNotices(quhao); });
}

void InstallWebRequests(NetListener* listener) {
    // The handler only forwards text, length and connection. It fetches the HttpManager singleton
    // per request, so that manager is first made when the first request arrives.
    listener->SetHttpHandler([](const char* text, int length, unsigned int connection) {
        Talvik::SSingleton<HttpManager>::Instance()->OnHttpRecv(text, length, connection);
    });
}
