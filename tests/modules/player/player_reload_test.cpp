// A player changed in memory, every statement it made run on the game database by the
// logic database server's stand-in, and the player loaded again from that database.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/checkin_xml.h"
#include "game/config/equipment_e.h"
#include "game/config/hero_e.h"
#include "game/config/level_e.h"
#include "game/config/level_equipment_e.h"
#include "game/config/level_hero_e.h"
#include "game/config/level_skill_e.h"
#include "game/config/level_vip_e.h"
#include "game/config/level_xml.h"
#include "game/config/material_e.h"
#include "game/config/skill_e.h"
#include "game/config/skill_xml.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/checkin.h"
#include "game/modules/player/checkin_vip.h"
#include "game/modules/player/level.h"
#include "game/modules/player/mail.h"
#include "game/modules/player/material.h"
#include "game/modules/player/viplevel.h"
#include "game/modules/reward/reward.h"
#include "game/modules/skill/skill_table.h"
#include "modules/player/module_fixture.h"
#include "modules/player/reload_database.h"
#include "support/player_log.h"

namespace {

using Talvik::Data;

// Each test starts from the first-login row that database_.Start writes. It changes the player in
// memory, then calls RunAll so every queued statement runs on the SQLite file. It then loads a
// second Player from that file and compares the two through the string helpers below, so a field
// lost or mangled on the way shows up as a difference between two strings.
class PlayerReloadTest : public korvath_test::ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // Level 2 needs 100 exp and level 3 needs 200. Level.xml rewards level 2 with 1000 silver
        // and five of material 3001, the one template Material_E knows, so the reward's material
        // can be stored.
        LoadExcel(Talvik::SSingleton<Level_E>::Instance(), "Level_E",
                  "level\texp\tgold\tsilver\tbindgold\n1\t0\t0\t0\t0\n2\t100\t10\t0\t0\n"
                  "3\t200\t0\t0\t0\n");
        LoadExcel(Talvik::SSingleton<Material_E>::Instance(), "Material_E",
                  "tempid\tname\ttype\n3001\ta\t3\n");
        LoadXml<Level_xml>("Level.xml", R"(<LevelList><Level level="2">
            <Silver value="1000"/><Material tempid="3001" num="5"/></Level></LevelList>)");
        // Start asserts inside a void function, and a failed assert there only returns from Start.
        // Wrapping it makes a failed start stop SetUp, and with it the test, instead of letting
        // the test run with no database behind it.
        ASSERT_NO_FATAL_FAILURE(database_.Start());
    }

    // Each call builds a new Player from what the database holds now, so any change not yet sent
    // by RunAll is missing from it.
    std::unique_ptr<Player> LoadPlayer() { return database_.LoadPlayer(); }
    void RunAll() { database_.RunAll(); }

    static std::string Info(Player& player) {
        // The whole player is serialized to one string, so a single comparison covers every value
        // GetInfo reports.
        return Talvik::SSerialize::ToString(player.GetInfo());
    }

    // Every field of every mail, one line a mail.
    static std::string Mails(Player& player) {
        std::string out;
        // Mails are listed in the order GetMails iterates, so two players with the same mails
        // under the same ids give the same text. The reward data goes through the serializer, so
        // its contents are compared too.
        for (const auto& [id, mail] : player.GetLogic<Mail>()->GetMails()) {
            out += std::to_string(id) + "|" + mail->title + "|" + mail->text + "|" +
                   Talvik::SSerialize::ToString(mail->data) + "|" + std::to_string(mail->type) +
                   "|" + std::to_string(mail->datatype) + "|" + std::to_string(mail->ispop) + "|" +
                   std::to_string(mail->isoperate) + "|" + std::to_string(mail->time) + "\n";
        }
        return out;
    }

    // Every field of every item, one line an item.
    static std::string Items(Player& player) {
        std::string out;
        // Each line holds the item's id and what ToData reports for it, so a changed field or a
        // missing or extra id makes the strings differ.
        for (const auto& [id, item] : player.GetLogic<EquipmentTable>()->GetEquipments()) {
            out += std::to_string(id) + "|" + Talvik::SSerialize::ToString(item->ToData()) + "\n";
        }
        return out;
    }

    // The replies to the hero list, hero 1, the item list and the skill list, in order.
    static std::vector<std::string> HeroReplies(Player& player) {
        // A socket makes the player online so its replies are sent and the PlayerLog below catches
        // them.
        player.SetSocketID(0x01000001u);
        korvath_test::PlayerLog log;
        // Each pair is a logic id and a message kind. The same request carrying id 1 goes to all
        // four, and the hero request uses it to name hero 1.
        const std::pair<int, int> asks[] = {
            {emLogic_HeroTable, HeroTable::kGetHeroList},
            {emLogic_HeroTable, HeroTable::kGetHero},
            {emLogic_EquipmentTable, EquipmentTable::kGetEquipmentList},
            {emLogic_SkillTable, SkillTable::kGetSkillList}};
        for (const auto& [fid, kind] : asks) {
            Data request;
            request["id"] = 1;
            player.OnMessage(fid, kind, request);
        }
        const std::vector<std::string> sent = log.Take();
        // The replies are returned even when the count is wrong, so the caller's comparison still
        // shows what came back.
        EXPECT_EQ(sent.size(), 4u);
        return sent;
    }

    // The skill list reply the player gives.
    static std::string SkillList(Player& player) {
        player.SetSocketID(0x01000001u);
        korvath_test::PlayerLog log;
        Data request;
        player.OnMessage(emLogic_SkillTable, SkillTable::kGetSkillList, request);
        const std::vector<std::string> sent = log.Take();
        EXPECT_EQ(sent.size(), 1u);
        // With no reply an empty string is returned, so sent[0] is never read from an empty
        // vector.
        return sent.empty() ? std::string() : sent[0];
    }

    // Its work folder and SQLite file belong to this fixture object, so each test starts from the
    // first-login row alone.
    korvath_test::ReloadDatabase database_;
};

// 150 exp reaches level 2 (100) and stays short of level 3 (200). The level's reward stays pending
// until asked for, and both the rise and the pending reward must survive the first reload.
TEST_F(PlayerReloadTest, ALevelRiseAndItsRewardTakenLoadAgainAsTheyAreInMemory) {
    std::unique_ptr<Player> player = LoadPlayer();
    Level* level = player->GetLogic<Level>();
    level->AddExp(150);
    ASSERT_EQ(level->GetLevel(), 2);
    ASSERT_EQ(level->GetLevelReward(), (std::set<int>{2}));
    // Until RunAll, the statements wait in the DBInterface backlog, and a load made before it
    // would not see them.
    RunAll();
    std::unique_ptr<Player> again = LoadPlayer();
    EXPECT_EQ(Info(*again), Info(*player));
    EXPECT_EQ(again->GetLogic<Level>()->GetLevelReward(), (std::set<int>{2}));

    // The reward is taken through the Level module's own message handler, with the level named in
    // the request.
    Data take;
    take["level"] = 2;
    level->OnMessage(Level::kGetLevelReward, take);
    ASSERT_EQ(player->GetLogic<Material>()->GetMaterial(3001), 5);
    RunAll();
    again = LoadPlayer();
    EXPECT_EQ(Info(*again), Info(*player));
    // The taken reward leaves the pending set, and the database must hold that empty set too.
    EXPECT_TRUE(again->GetLogic<Level>()->GetLevelReward().empty());
    EXPECT_EQ(again->GetLogic<Material>()->GetMaterial(3001), 5);
    // 8000 silver from the first-login row plus the level's 1000 gives 9000.
    EXPECT_NE(Info(*again).find(R"(["silver"]=9000)"), std::string::npos) << Info(*again);
}

// VIP 1 costs 100 and VIP 2 costs 300 more, so 450 rises to VIP 2 with 50 left, and VIP 1 gives
// two of material 3001. The day-1 check-in gives 100 silver and the VIP 2 check-in gives 20 bound
// gold, so silver goes from 8000 to 8100 and bound gold from 9 to 29.
TEST_F(PlayerReloadTest, VipMoneyAndBothCheckInsLoadAgainAsTheyAreInMemory) {
    LoadExcel(Talvik::SSingleton<Level_Vip_E>::Instance(), "Level_Vip_E",
              "level\tmoney\n1\t100\n2\t300\n3\t1000\n");
    LoadXml<LevelVip_xml>("LevelVip.xml", R"(<LevelVipList><LevelVip level="1">
        <Material tempid="3001" num="2"/></LevelVip></LevelVipList>)");
    LoadXml<Checkin_xml>("Checkin.xml", R"(<CheckinList><Checkin day="1">
        <Silver value="100"/></Checkin><Checkin day="2"/></CheckinList>)");
    LoadXml<CheckinVip_xml>("CheckinVip.xml", R"(<CheckinVipList><CheckinVip viplevel="2">
        <Bindgold value="20"/></CheckinVip></CheckinVipList>)");
    std::unique_ptr<Player> player = LoadPlayer();
    player->GetLogic<Viplevel>()->AddMoney(450);
    // Both check-ins are sent the same empty request.
    Data request;
    player->OnMessage(emLogic_Checkin, Checkin::kGetCheckin, request);
    player->OnMessage(emLogic_CheckinVip, CheckinVip::kGetCheckinVip, request);
    RunAll();

    std::unique_ptr<Player> again = LoadPlayer();
    EXPECT_EQ(Info(*again), Info(*player));
    EXPECT_EQ(again->GetLogic<Viplevel>()->GetViplevel(), 2);
    EXPECT_EQ(again->GetLogic<Viplevel>()->GetMoney(), 50);
    EXPECT_EQ(again->GetLogic<Material>()->GetMaterial(3001), 2);
    EXPECT_EQ(again->GetLogic<Checkin>()->GetCheckin(), 1);
    // Both check-in times must reload as kNow, and the reloaded player keeps the checked state, so
    // CanCheck stays false.
    EXPECT_EQ(again->GetLogic<Checkin>()->GetCheckinTime(), kNow);
    EXPECT_EQ(again->GetLogic<CheckinVip>()->GetCheckinVipTime(), kNow);
    EXPECT_FALSE(again->GetLogic<Checkin>()->CanCheck());
    EXPECT_NE(Info(*again).find(R"(["silver"]=8100,["bindgold"]=29)"), std::string::npos)
        << Info(*again);
}

// The first mail carries five of material 3001 and 100 gold. The reward list is freed right after
// AddRewardMail, yet taking the mail later still pays out, so the mail keeps its own copy of the
// rewards' data.
TEST_F(PlayerReloadTest, MailsAndARewardTakenLoadAgainAsTheyAreInMemory) {
    std::unique_ptr<Player> player = LoadPlayer();
    Mail* mail = player->GetLogic<Mail>();
    RewardList rewards = {Reward::Create("Material"), Reward::Create("Gold")};
    Data material;
    material["tempid"] = 3001;
    material["num"] = 5;
    rewards[0]->ReadData(material);
    Data gold;
    gold["value"] = 100;
    rewards[1]->ReadData(gold);
    // The title is not ASCII, so its bytes must survive the round trip through the database for
    // Mails to match.
    mail->AddRewardMail(1, "礼物", "it's yours", rewards, true);
    Reward::FreeAll(rewards);
    mail->AddTextMail(1, "note", "hello", false);
    ASSERT_EQ(mail->GetMails().size(), 2u);
    RunAll();
    std::unique_ptr<Player> again = LoadPlayer();
    EXPECT_EQ(Mails(*again), Mails(*player));
    EXPECT_EQ(Info(*again), Info(*player));

    Data take;
    // Mail ids follow the order of adding, so id 1 is the reward mail and id 2 the text mail.
    take["id"] = 1;
    mail->OnMessage(Mail::kOperateMail, take);
    ASSERT_EQ(player->GetLogic<Material>()->GetMaterial(3001), 5);
    RunAll();
    again = LoadPlayer();
    EXPECT_EQ(Mails(*again), Mails(*player));
    // isoperate marks the mail as taken, and that flag must reload as well.
    EXPECT_TRUE(again->GetLogic<Mail>()->GetMails().at(1)->isoperate);
    EXPECT_EQ(Info(*again), Info(*player));
    EXPECT_EQ(again->GetLogic<Material>()->GetMaterial(3001), 5);
    // 7 gold from the first-login row plus the mail's 100 makes 107.
    EXPECT_NE(Info(*again).find(R"(["gold"]=107)"), std::string::npos) << Info(*again);

    // Deleting the same mail leaves only the text mail, and the delete must reach the database
    // too.
    mail->OnMessage(Mail::kDeleteMail, take);
    RunAll();
    again = LoadPlayer();
    EXPECT_EQ(Mails(*again), Mails(*player));
    EXPECT_EQ(again->GetLogic<Mail>()->GetMails().size(), 1u);
}

// Weapon template 101 is added as type 1 and helm template 401 as type 4. Ids are handed out 1, 2
// and 3 in order, even for the second copy of template 101. Level_Weapon_E gives a rank-2 weapon
// level 2 at 100 exp and level 3 at 200.
TEST_F(PlayerReloadTest, ItemsAddedChangedAndDeletedLoadAgainAsTheyAreInMemory) {
    LoadExcel(Talvik::SSingleton<Weapon_E>::Instance(), "Weapon_E",
              "tempid\tname\trank\tattack\tattackup\tcrit\tcritup\n101\ta\t2\t10\t2\t5\t1\n");
    LoadExcel(Talvik::SSingleton<Helm_E>::Instance(), "Helm_E",
              "tempid\tname\trank\thp\thpup\n401\tb\t1\t30\t3\n");
    LoadExcel(Talvik::SSingleton<Level_Weapon_E>::Instance(), "Level_Weapon_E",
              "level\trank\texp\n1\t2\t0\n2\t2\t100\n3\t2\t200\n");
    std::unique_ptr<Player> player = LoadPlayer();
    EquipmentTable* items = player->GetLogic<EquipmentTable>();
    ASSERT_EQ(items->Add(1, 101), 1);
    ASSERT_EQ(items->Add(4, 401), 2);
    ASSERT_EQ(items->Add(1, 101), 3);
    RunAll();
    std::unique_ptr<Player> again = LoadPlayer();
    EXPECT_EQ(Items(*again), Items(*player));
    ASSERT_EQ(again->GetLogic<EquipmentTable>()->GetEquipments().size(), 3u);

    HeroEquipment* sword = items->GetEquipment(1);
    // 150 exp takes the sword to level 2 for 100, which leaves it short of level 3's 200.
    sword->AddExp(150);
    ASSERT_EQ(sword->level, 2);
    // This value is past the 32-bit range, so it must come back whole for the Items strings to
    // match.
    sword->SetValue(int64_t{5000000000});
    sword->SetAttribute(emAttribute_attack_ratio, 1500);
    // The ratio, forging, forging level, forging exp and rank all change in one batch, and each
    // must reach its stored form.
    sword->forging[emAttribute_attack] = 9;
    sword->forginglevel = 1;
    sword->forgingexp = 4;
    sword->SetRank(3);
    // Removing an attribute from item 2 and deleting item 3 check that a dropped attribute and a
    // deleted item also reload as gone.
    items->GetEquipment(2)->RemoveAttribute(emAttribute_hp);
    items->Delete(3);
    RunAll();
    again = LoadPlayer();
    EXPECT_EQ(Items(*again), Items(*player));
    EXPECT_EQ(again->GetLogic<EquipmentTable>()->GetEquipment(1)->GetAttribute(emAttribute_attack),
              21);
}

TEST_F(PlayerReloadTest, SkillsAddedLevelledResearchedAndDeletedLoadAgainAsTheyAreInMemory) {
    // An attack, buffs, a resurrection with a research bonus and a hit point maximum.
    LoadExcel(Talvik::SSingleton<Skill_E>::Instance(), "Skill_E",
              "tempid\tname\trank\ttype\trange\tusetype\tratio\tresearch\n"
              "1\ta\t1\t1\t5\t2\t1\t\n"
              "3\tc\t2\t3\t3\t3\t0.1\t\n"
              "4\td\t1\t4\t2\t2\t0\tattack=5,hp_ratio=0.01\n"
              "5\te\t1\t5\t1\t3\t0.2\t\n");
    LoadXml<Skill_xml>("Skill.xml", R"(<SkillList>
        <Skill tempid="1"><Param value="100" valueup="10"/></Skill>
        <Skill tempid="3">
            <Buff type="1" bufftime="4" num="2" effect="1" attributetype="3" value="40" valueup="4"/>
            <Buff type="2" bufftime="2" effect="4" value="30" valueup="3"/>
        </Skill>
        <Skill tempid="5"><Param value="1000" valueup="100"/></Skill></SkillList>)");
    // Rank-1 skills need 100 exp for level 2 and 200 for level 3. Rank-2 skills need 50 and 60.
    // Level 3 is the last row for each rank.
    LoadExcel(Talvik::SSingleton<Level_Skill_E>::Instance(), "Level_Skill_E",
              "level\trank\texp\n2\t1\t100\n3\t1\t200\n2\t2\t50\n3\t2\t60\n");
    std::unique_ptr<Player> player = LoadPlayer();
    SkillTable* skills = player->GetLogic<SkillTable>();
    // Ids follow the order of adding, so templates 1, 3, 4, 5 and 1 get ids 1 to 5, and id 5 is
    // the second skill of template 1.
    for (int tempid : {1, 3, 4, 5, 1})
        skills->Add(tempid);
    ASSERT_EQ(skills->GetSkills().size(), 5u);
    // Skill 1 (rank 1) spends 100 of its 150 on level 2 and keeps 50, which is short of level 3's
    // 200.
    skills->GetSkill(1)->AddExp(150);
    // Skill 2 (template 3, rank 2) spends 50 and then 60 to reach level 3, the last row for rank
    // 2. It is shown with 0 exp below, so the other 890 are dropped.
    skills->GetSkill(2)->AddExp(1000);
    skills->GetSkill(3)->ResearchUp();
    skills->GetSkill(3)->ResearchUp();
    // 20 exp leaves skill 4 at level 1, below rank 1's 100.
    skills->GetSkill(4)->AddExp(20);
    skills->Delete(5);
    ASSERT_EQ(skills->GetSkill(1)->GetSkill()->level, 2);
    ASSERT_EQ(skills->GetSkill(2)->GetSkill()->level, 3);
    RunAll();

    std::unique_ptr<Player> again = LoadPlayer();
    EXPECT_EQ(Info(*again), Info(*player));
    // The in-memory list is taken once, then compared with the reloaded player's list and searched
    // below.
    const std::string list = SkillList(*player);
    EXPECT_EQ(SkillList(*again), list);
    // What each change left, as the client is shown it.
    for (const char* shown :
         {R"([1]={["tempid"]=1,["level"]=2,["exp"]=50,)", R"(["attribute"]={[21]=110})",
          R"([2]={["tempid"]=3,["level"]=3,["exp"]=0,["rank"]=2,)",
          R"(["attribute"]={[3]=48,[1]=36})",
          R"(["researchlevel"]=2,["research"]={[2]=200,[3]=10})",
          R"([4]={["tempid"]=5,)"
          R"(["level"]=1,["exp"]=20,)"}) {
        // 110 is template 1's 100 plus 10 for the one level above 1. 48 and 36 are the buffs' 40
        // and 30 plus 4 and 3 for each of skill 2's two levels above 1.
        EXPECT_NE(list.find(shown), std::string::npos) << shown << "\n" << list;
    }
    // The deleted skill 5 must be absent from memory, and by the comparison above, absent after
    // the reload too.
    EXPECT_EQ(list.find("[5]="), std::string::npos) << list;
}

// Hero 101's Hero_E row brings skill template 4, which takes skill id 1, so the skill added by
// hand gets id 2. The sword is the first item and gets id 1.
TEST_F(PlayerReloadTest, AHeroWithItsSkillAndAnItemAndASkillPutOnLoadsAgainAsInMemory) {
    LoadExcel(Talvik::SSingleton<Skill_E>::Instance(), "Skill_E",
              "tempid\tname\trank\ttype\trange\tusetype\tratio\tresearch\n"
              "1\ta\t1\t1\t5\t2\t1\t\n"
              "4\td\t1\t4\t2\t2\t0\t\n");
    LoadXml<Skill_xml>("Skill.xml", R"(<SkillList>
        <Skill tempid="1"><Param value="100" valueup="10"/></Skill></SkillList>)");
    LoadExcel(Talvik::SSingleton<Hero_E>::Instance(), "Hero_E",
              "tempid\tname\trank\tskill\trace\thp\tattack\tdefend\tmagic\tcrit\tholdcrit\t"
              "miss\thit\tshield\tbrokenshield\thpup\tattackup\tdefendup\tmagicup\n"
              "101\tfirst\t1\t4\t1\t500\t100\t50\t40\t9\t8\t7\t6\t5\t4\t50\t10\t5\t4\n");
    LoadExcel(Talvik::SSingleton<Level_Hero_E>::Instance(), "Level_Hero_E",
              "level\trank\texp\tpotent\n2\t1\t100\t2\n3\t1\t200\t3\n");
    LoadExcel(Talvik::SSingleton<Weapon_E>::Instance(), "Weapon_E",
              "tempid\tname\trank\tattack\tattackup\n101\tsword\t2\t10\t2\n");
    std::unique_ptr<Player> player = LoadPlayer();
    // Online, so the hero messages below send their replies as they would to a client.
    player->SetSocketID(0x01000001u);
    HeroTable* heros = player->GetLogic<HeroTable>();
    ASSERT_EQ(heros->Add(101), 1);
    ASSERT_EQ(player->GetLogic<SkillTable>()->Add(1), 2);
    ASSERT_EQ(player->GetLogic<EquipmentTable>()->Add(1, 101), 1);
    Data item;
    item["heroid"] = 1;
    item["type"] = 1;
    item["id"] = 1;
    // The item with id 1 goes onto hero 1 as type 1, which reloads as the hero's weapon field.
    player->OnMessage(emLogic_HeroTable, HeroTable::kUseEquipment, item);
    Data skill;
    skill["heroid"] = 1;
    skill["id"] = 2;
    skill["pos"] = 3;
    // Skill id 2 goes into position 3 while the hero's own skill stays in position 1, giving the
    // map {1:1, 3:2} checked below.
    player->OnMessage(emLogic_HeroTable, HeroTable::kUseSkill, skill);
    // A rank-1 hero reaches level 2 for 100 of the 150 exp and keeps 50, short of level 3's 200.
    heros->GetHero(1)->AddExp(150);
    Data lineup;
    lineup["hero"][1] = 1;
    lineup["herox"] = 0;
    // The line-up puts hero 1 in its first place, so BaseInfo's line-up is also part of what must
    // reload.
    player->OnMessage(emLogic_BaseInfo, BaseInfo::kUpdateHeroList, lineup);
    ASSERT_TRUE(player->GetLogic<BaseInfo>()->IsInLineup(1));
    RunAll();

    std::unique_ptr<Player> again = LoadPlayer();
    // The client asks the reloaded player what it asked before and gets the same answers.
    EXPECT_EQ(HeroReplies(*again), HeroReplies(*player));
    EXPECT_EQ(Info(*again), Info(*player));
    // Read after both sets of replies, so it is compared as the in-memory hero stands at the end.
    const Hero* before = heros->GetHero(1);
    const Hero* after = again->GetLogic<HeroTable>()->GetHero(1);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->skill, (std::map<int, int>{{1, 1}, {3, 2}}));
    EXPECT_EQ(after->weapon, 1);
    EXPECT_EQ(after->level, 2);
    EXPECT_EQ(after->exp, 50);
    EXPECT_EQ(Talvik::SSerialize::ToString(again->GetLogic<HeroTable>()->GetHero(1)->ToData()),
              Talvik::SSerialize::ToString(heros->GetHero(1)->ToData()));
    EXPECT_EQ(before->potent, after->potent);
    EXPECT_EQ(SkillList(*again), SkillList(*player));
    EXPECT_EQ(Items(*again), Items(*player));
}

}  // namespace
