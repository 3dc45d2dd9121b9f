/*
 * Registers every workbook-backed config table with the registry, one Add call per table class.
 * The call order below is the load order and the reload order.
 */
#include "game/config/excel_tables.h"

#include "framework/runtime/loaders/excel_manager.h"
#include "game/config/config_manager_e.h"
#include "game/config/equipment_e.h"
#include "game/config/equipment_forging_e.h"
#include "game/config/equipment_fragment_e.h"
#include "game/config/game_gate_e.h"
#include "game/config/hero_breach_e.h"
#include "game/config/hero_e.h"
#include "game/config/hero_fragment_e.h"
#include "game/config/hero_upgrade_e.h"
#include "game/config/level_e.h"
#include "game/config/level_equipment_e.h"
#include "game/config/level_equipment_forging_e.h"
#include "game/config/level_hero_e.h"
#include "game/config/level_skill_e.h"
#include "game/config/level_vip_e.h"
#include "game/config/material_e.h"
#include "game/config/monster_e.h"
#include "game/config/skill_e.h"
#include "game/config/skill_enlightenment_e.h"
#include "game/config/skill_fragment_e.h"
#include "game/config/skill_research_e.h"

void RegisterExcelTables(Talvik::ExcelManager* manager) {
    manager->Add<GameGate_E>();
    manager->Add<ConfigManager_E>();
    manager->Add<Hero_E>();
    manager->Add<Monster_E>();
    // Weapon_E through Helm_E are the four Equipment_E tables. They share one row reader and
    // differ only in the workbook file each names.
    manager->Add<Weapon_E>();
    manager->Add<Armour_E>();
    manager->Add<Ornament_E>();
    manager->Add<Helm_E>();
    manager->Add<Skill_E>();
    manager->Add<Level_E>();
    manager->Add<Level_Vip_E>();
    manager->Add<Level_Hero_E>();
    manager->Add<Level_Skill_E>();
    manager->Add<Level_Weapon_E>();
    manager->Add<Level_Armour_E>();
    manager->Add<Level_Ornament_E>();
    manager->Add<Level_Helm_E>();
    manager->Add<Level_Equipment_Forging_E>();
    manager->Add<Material_E>();
    manager->Add<Hero_Fragment_E>();
    manager->Add<Hero_Upgrade_E>();
    manager->Add<Hero_Breach_E>();
    // Fragment rows point at templates in the four equipment tables added above, chosen by item
    // type 1 to 4.
    manager->Add<Equipment_Fragment_E>();
    manager->Add<Equipment_Forging_E>();
    manager->Add<Skill_Fragment_E>();
    manager->Add<Skill_Enlightenment_E>();
    manager->Add<Skill_Research_E>();
}
