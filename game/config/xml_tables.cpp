/*
 * Registers every game XML table with the registry, one Add call per table type, in the order the
 * calls are listed. A new table needs its header included above and its own Add line here, or it
 * is never created, loaded or registered.
 */
#include "game/config/xml_tables.h"

#include "framework/runtime/loaders/xml_manager.h"
#include "game/config/adventure_xml.h"
#include "game/config/battle_xml.h"
#include "game/config/checkin_xml.h"
#include "game/config/effect_xml.h"
#include "game/config/get_hero_xml.h"
#include "game/config/level_xml.h"
#include "game/config/link_xml.h"
#include "game/config/skill_xml.h"
#include "game/config/virtual_player_xml.h"

void RegisterXmlTables(Talvik::XMLManager* manager) {
    manager->Add<Skill_xml>();
    manager->Add<Battle_xml>();
    manager->Add<Effect_xml>();
    manager->Add<Level_xml>();
    manager->Add<LevelVip_xml>();
    manager->Add<Checkin_xml>();
    manager->Add<CheckinVip_xml>();
    manager->Add<Link_xml>();
    manager->Add<Adventure_xml>();
    manager->Add<GetHero1_xml>();
    manager->Add<GetHero2_xml>();
    manager->Add<GetHero3_xml>();
    manager->Add<VirtualPlayer_xml>();
}
