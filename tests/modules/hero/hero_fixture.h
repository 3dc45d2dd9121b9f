#pragma once
// Heroes on a small set of templates: Hero_E 101 (rank 1, its skill a resurrection, which
// needs no Skill.xml entry), 102 (rank 2, no skill) and 103 (rank 1, a skill of a type no
// class is made for), the skill fixture's skills, items 101 (weapon) and 401 (helm), and
// Level_Hero_E rising to level 5 at rank 1 while rank 2 has a row for level 2 only. Player
// 42301 loaded from stored rows on a connection, so its pushes are recorded.

#include <string>
#include <vector>

#include "battle/skill_fixture.h"
#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "game/config/equipment_e.h"
#include "game/config/hero_e.h"
#include "game/config/level_hero_e.h"
#include "game/core/logic/em_logic.h"
#include "game/core/player/player.h"
#include "game/modules/hero/hero_table.h"
#include "support/player_log.h"

namespace korvath_test {

// One stored HeroTable row; the base values are those of template 101.
struct StoredHero {
    int id;
    int tempid = 101;
    int level = 1;
    int exp = 0;
    int rank = 1;
    const char* skill = "";
    int weapon = 0;
    const char* drug = "";
    const char* drugusenum = "";
};

class HeroTest : public SkillTest {
  protected:
    void SetUp() override {
        SkillTest::SetUp();
        LoadExcel(Talvik::SSingleton<Hero_E>::Instance(), "Hero_E",
                  "tempid\tname\trank\tskill\trace\thp\tattack\tdefend\tmagic\tcrit\tholdcrit\t"
                  "miss\thit\tshield\tbrokenshield\thpup\tattackup\tdefendup\tmagicup\n"
                  "101\tfirst\t1\t4\t1\t500\t100\t50\t40\t9\t8\t7\t6\t5\t4\t50\t10\t5\t4\n"
                  "102\tsecond\t2\t0\t1\t300\t60\t30\t20\t1\t1\t1\t1\t1\t1\t30\t6\t3\t2\n"
                  "103\tthird\t1\t6\t1\t100\t10\t10\t10\t0\t0\t0\t0\t0\t0\t1\t1\t1\t1\n");
        LoadExcel(Talvik::SSingleton<Level_Hero_E>::Instance(), "Level_Hero_E",
                  "level\trank\texp\tpotent\n1\t1\t0\t0\n2\t1\t100\t2\n3\t1\t200\t3\n"
                  "4\t1\t300\t4\n5\t1\t400\t5\n2\t2\t50\t1\n");
        LoadExcel(Talvik::SSingleton<Weapon_E>::Instance(), "Weapon_E",
                  "tempid\tname\trank\tattack\tattackup\n101\tsword\t2\t10\t2\n");
        LoadExcel(Talvik::SSingleton<Helm_E>::Instance(), "Helm_E",
                  "tempid\tname\trank\thp\thpup\n401\thelm\t1\t30\t3\n");
    }

    static HeroTable* Of(Player& player) { return player.GetLogic<HeroTable>(); }

    static Talvik::Data Row(const StoredHero& h) {
        Talvik::Data row;
        row["playerid"] = 42301;
        row["id"] = h.id;
        row["tempid"] = h.tempid;
        row["level"] = h.level;
        row["exp"] = h.exp;
        row["rank"] = h.rank;
        row["potent"] = 0;
        const char* const ints[] = {"breakthrough", "star",     "wxjj", "inedia", "crit",
                                    "holdcrit",     "miss",     "hit",  "shield", "brokenshield",
                                    "armour",       "ornament", "helm"};
        for (const char* column : ints)
            row[column] = 0;
        row["hp"] = 500;
        row["attack"] = 100;
        row["defend"] = 50;
        row["magic"] = 40;
        row["hpup"] = 50;
        row["attackup"] = 10;
        row["defendup"] = 5;
        row["magicup"] = 4;
        row["weapon"] = h.weapon;
        // The logic database server leaves empty texts out.
        if (*h.skill != '\0')
            row["skill"] = h.skill;
        if (*h.drug != '\0')
            row["drug"] = h.drug;
        if (*h.drugusenum != '\0')
            row["drugusenum"] = h.drugusenum;
        return row;
    }

    // Player 42301 loaded with these rows of HeroTable and of the other tables given.
    static void Load(Player& player, const std::vector<StoredHero>& heros,
                     const Talvik::Data& others = Talvik::Data()) {
        Talvik::Data data = others;
        data["player"]["playerid"] = 42301;
        data["player"]["quhao"] = 301;
        data["player"]["level"] = 1;
        for (const StoredHero& h : heros)
            data[static_cast<int>(emLogic_HeroTable)].Push(Row(h));
        player.DBRead(data);
        player.SetSocketID(0x01000001u);
    }

    // The keyed save of hero id with the columns from level to drugusenum.
    static std::string Saved(int id, const std::string& columns) {
        return PlayerLog::Key("5_42301_" + std::to_string(id),
                              "update HeroTable set " + columns +
                                  " where playerid=42301 and id=" + std::to_string(id));
    }
};

}  // namespace korvath_test
