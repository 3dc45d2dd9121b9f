-- Game rules. Material ids name rows of Material_E.

-- Money of a new player.
def_active_gold = 100
def_active_silver = 10000
def_active_bindgold = 50

-- Action points: the cap, and minutes per point regained.
def_at_max = 120
def_at_minute = 6
-- Power shown as the maximum (reported only).
def_baseinfo_max_power = 100

-- Adventure: action points per won battle or sweep; gold to reset a stage's daily count.
def_adventure_at = 6
def_adventure_reset = 20

-- Player levels from which line-up positions 4, 5, 6 and the extra hero open
-- (Level_E goes up to 30).
def_level_hero_4 = 5
def_level_hero_5 = 10
def_level_hero_6 = 15
def_level_herox = 20

-- Hero breakthrough stone and training pill (materials).
def_material_breachstone = 3101
def_material_peiyangdan = 3102
-- Training: pills and gold per training, and the ranges of the potential and attribute rolls.
def_train_peiyangdan_num = 10
def_train_gold_num = 5
def_train_potent_1 = 1
def_train_potent_2 = 5
def_train_attribute_1 = 1
def_train_attribute_2 = 10

-- Equipment forging: what one forging level adds (weapon attack, armour defend,
-- ornament magic, helm hp).
def_forging_Weapon = 20
def_forging_Armour = 15
def_forging_Ornament = 15
def_forging_Helm = 30
-- Strengthening: silver cost base + per level, and the range of levels one try gives.
def_strengthen_silver_base = 1000
def_strengthen_silver_level = 200
def_strengthen_level_1 = 1
def_strengthen_level_2 = 3

-- Skill research material.
def_research_material = 8001

-- Hero draws: minutes between free draws of kind 1 and free draws a day, hours between
-- free draws of kinds 2 and 3, gold per paid draw, and the draw tokens (materials).
def_gethero1_interval = 10
def_gethero1_freenum = 5
def_gethero2_hour = 24
def_gethero3_hour = 72
def_gethero1_money = 10
def_gethero2_money = 100
def_gethero3_money = 300
def_gethero1_material = 9001
def_gethero1_materia2 = 9002
def_gethero1_materia3 = 9003
def_gethero2_material = 9002
def_gethero3_material = 9003

-- Fragment snatching: action points per attempt, the battle's scene, player ids kept per
-- level and zone at shut-down, and the success chance (fractions).
-- Off (0) as delivered: 1 turns it on, and then the three whole-number settings below
-- must be there at start-up, "def_sf_at" at least 1.
def_sf_enable = 0
def_sf_at = 2
def_sf_sceneid = 1
def_sf_saveplayer_num = 5
def_sf_ratio_base = 0.5
def_sf_ratio_level = 0.05
def_sf_ratio_max = 0.8

-- Battle anger: at the start, the cap, and the gain per default attack or hit taken.
def_battle_angle_init = 0
def_battle_angle_max = 100
def_battle_angle_base = 25
