#pragma once
// The skill growth modules on small tables: the hero fixture's templates and skills, with
// 13, a resurrection with a research bonus; skill levels up to 4 at rank 1; skill 1's set
// of fragments 6001-6003, fragments of skills that cannot be made (6011 of type 6, 6021
// of no template) and a material 6031 that is no fragment; books 7001 (50 exp), 7002
// (250 exp) and 7003 (-50 exp) and 7009, a material that is no book; research levels 1-3
// with 1, 2 and 3 of the research material 8001 for 500, 1000 and 1500 silver. Player 42301
// loaded with materials, silver, skills and heroes on a connection, so its pushes are
// recorded.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/level_skill_e.h"
#include "game/config/material_e.h"
#include "game/config/skill_enlightenment_e.h"
#include "game/config/skill_fragment_e.h"
#include "game/config/skill_research_e.h"
#include "game/core/player/player.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/material.h"
#include "game/modules/skill/skill_table.h"
#include "modules/hero/hero_fixture.h"
#include "support/player_log.h"

namespace korvath_test {

// One stored SkillTable row.
struct StoredSkill {
    int id;
    int tempid = 1;
    int level = 1;
    int exp = 0;
    int researchlevel = 0;
};

// What the player holds before a request.
struct Holding {
    std::map<int, int> materials = {};
    int silver = 0;
    std::vector<StoredSkill> skills = {};
    std::vector<StoredHero> heros = {};
};

class SkillGrowthTest : public HeroTest {
  protected:
    void SetUp() override {
        HeroTest::SetUp();
        LoadTemplates(
            (std::string(kSkillE) + "13\tm\t1\t4\t1\t1\t0\tattack=5,hp_ratio=0.01\n").c_str());
        LoadExcel(Talvik::SSingleton<Level_Skill_E>::Instance(), "Level_Skill_E",
                  "level\trank\texp\n2\t1\t100\n3\t1\t200\n4\t1\t300\n");
        LoadExcel(Talvik::SSingleton<Material_E>::Instance(), "Material_E",
                  "tempid\tname\ttype\n6001\ta\t6\n6002\tb\t6\n6003\tc\t6\n6011\td\t6\n"
                  "6021\te\t6\n6031\tf\t6\n7001\tg\t7\n7002\th\t7\n7003\tk\t7\n7009\ti\t7\n"
                  "8001\tj\t8\n");
        LoadExcel(Talvik::SSingleton<Skill_Fragment_E>::Instance(), "Skill_Fragment_E",
                  "tempid\tskill_tempid\n6001\t1\n6002\t1\n6003\t1\n6011\t6\n6021\t99\n");
        LoadExcel(Talvik::SSingleton<Skill_Enlightenment_E>::Instance(), "Skill_Enlightenment_E",
                  "tempid\texp\n7001\t50\n7002\t250\n7003\t-50\n");
        LoadResearch("level\tmaterialnum\tsilver\n1\t1\t500\n2\t2\t1000\n3\t3\t1500\n");
    }

    void LoadResearch(const char* tsv) {
        LoadExcel(Talvik::SSingleton<Skill_Research_E>::Instance(), "Skill_Research_E", tsv);
    }

    static void Load(Player& player, const Holding& holding) {
        Talvik::Data others;
        if (!holding.materials.empty()) {
            Talvik::Data map;
            for (const auto& [tempid, count] : holding.materials)
                map[tempid] = count;
            others["player"]["material"] = Talvik::SSerialize::ToString(map);
        }
        others["player"]["silver"] = holding.silver;
        for (const StoredSkill& s : holding.skills) {
            Talvik::Data row;
            row["playerid"] = 42301;
            row["id"] = s.id;
            row["tempid"] = s.tempid;
            row["level"] = s.level;
            row["exp"] = s.exp;
            row["rank"] = 1;
            row["researchlevel"] = s.researchlevel;
            if (s.tempid == 1)
                row["data"] = AttackParam(s.level);
            others[static_cast<int>(emLogic_SkillTable)].Push(row);
        }
        HeroTest::Load(player, holding.heros, others);
        ASSERT_FALSE(player.LoadFailed());
    }

    // Everything a refusal must leave as it was: materials, silver and every skill's
    // values.
    static std::string Goods(Player& player) {
        std::string out;
        for (const auto& [tempid, count] : player.GetLogic<Material>()->GetMaterials())
            out += std::to_string(tempid) + "x" + std::to_string(count) + " ";
        out += "silver " + std::to_string(player.GetLogic<Gold>()->GetSilver());
        for (const auto& [id, skill] : player.GetLogic<SkillTable>()->GetSkills())
            out += "\n" + Talvik::SSerialize::ToString(skill->ToData());
        return out;
    }

    // The keyed save of the materials' column.
    static std::string MaterialSaved(const std::string& map) {
        return PlayerLog::Key("10_42301_0",
                              "update Player set material='" + map + "' where playerid=42301");
    }
    // The common row save with this silver (no points, their clock running since the
    // load) and its push.
    static std::vector<std::string> SilverPaid(int silver) {
        return {PlayerLog::Key("4_42301_0", "update Player set level=1,exp=0,gold=0,silver=" +
                                                std::to_string(silver) +
                                                ",bindgold=0,at=0,attime=" + std::to_string(kNow) +
                                                ",power=0,dex=0 where playerid=42301"),
                PlayerLog::Client(12, 1, "{[\"silver\"]=" + std::to_string(silver) + "}")};
    }
    static std::string SkillSaved(int id, int level, int exp, int researchlevel,
                                  const std::string& research, const std::string& data) {
        return PlayerLog::Key("7_42301_" + std::to_string(id),
                              "update SkillTable set level=" + std::to_string(level) +
                                  ",exp=" + std::to_string(exp) +
                                  ",rank=1,researchlevel=" + std::to_string(researchlevel) +
                                  ",research='" + research + "',data='" + data +
                                  "' where playerid=42301 and id=" + std::to_string(id));
    }
    static std::string LevelPush(int id, int level) {
        return PlayerLog::Client(
            7, 4,
            "{[\"id\"]=" + std::to_string(id) + ",[\"level\"]=" + std::to_string(level) + "}");
    }

    // The parameters skill template 1 keeps at level 1, 2, 3.
    static std::string AttackParam(int level) {
        return "{[\"value\"]=" + std::to_string(90 + 10 * level) + ",[\"valueup\"]=10}";
    }
};

}  // namespace korvath_test
