#pragma once
// The totals of a hero's attributes: its own value with what its items and skills add,
// flat and as a ratio of the flat sum. The player's heroes are summed through the
// player's item and skill tables; a battle hero carries copies of its items and skills.
// An item or skill id naming nothing the player owns adds nothing. Main thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "game/modules/attribute.h"

class _Hero;
class Equipment;
class Hero;
class Player;
class Skill;

// The total of one attribute of a player's hero, as its client form shows it: the hero's
// own value, then its four worn items, then every skill of its skill map (the skill's own
// part, so the max-hp skill adds its value to hp).
int64_t GetHeroAttribute(Player* player, const Hero& hero, emAttribute id);

// The total of one attribute of a battle hero: its own value, its items and, of its
// skills, the research bonus alone. Null items and skills add nothing.
int64_t GetBattleHeroAttribute(const _Hero& hero, const std::vector<const Equipment*>& items,
                               const std::map<int, const Skill*>& skills, emAttribute id);
