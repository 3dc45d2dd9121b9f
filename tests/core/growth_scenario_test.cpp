// A hero, an item and a skill grown through the server as it runs in production, on the
// bundled data: the gate stand-in plays the client, the console gives a spare hero, the
// logic database stand-in runs what the server sends on the SQLite game database, and a
// restart loads the grown player again.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "server_fixture.h"

namespace {

using korvath_test::Eventually;
using korvath_test::Text;
using Talvik::Data;

constexpr int kZone = 5;
constexpr const char* kAccount = "46";
constexpr int64_t kPlayer = 46005;

// Module numbers.
constexpr int kHeroTable = 5;
constexpr int kEquipmentTable = 6;
constexpr int kSkillTable = 7;
constexpr int kMaterial = 10;
constexpr int kGold = 12;
constexpr int kHeroFragment = 18;
constexpr int kHeroUpgrade = 19;
constexpr int kHeroTrain = 20;
constexpr int kHeroBreach = 21;
constexpr int kEquipmentFragment = 22;
constexpr int kEquipmentStrengthen = 23;
constexpr int kEquipmentForging = 24;
constexpr int kSkillFragment = 25;
constexpr int kSkillEnlightenment = 26;
constexpr int kSkillResearch = 27;
constexpr int kGetHero = 29;

class GrowthScenarioTest : public korvath_test::ServerFixture {
  protected:
    Data LogInInfo(unsigned client) {
        Data reply;
        EXPECT_TRUE(LogIn(client, kAccount, kZone, &reply)) << server_->Output();
        EXPECT_EQ(reply["code"].ToInt(), 0);
        EXPECT_EQ(reply["info"]["playerid"].ToNumber(), kPlayer);
        return reply["info"];
    }

    // The messages the client has received, as "module.kind".
    std::vector<std::string> Received(unsigned client) {
        std::vector<std::string> kinds;
        for (korvath_peers::GateFrame& frame : GateFrames(2)) {
            if (frame.data["id"].ToUInt() == client)
                kinds.push_back(std::to_string(frame.data["fid"].ToInt()) + "." +
                                std::to_string(frame.data["protocol"].ToInt()));
        }
        return kinds;
    }

    // Sends the request and waits for its reply (kind + 1); *pushes gets what the client
    // received from the request on, the reply last.
    Data Ask(unsigned client, int fid, int protocol, const Data& request,
             std::vector<std::string>* pushes = nullptr) {
        const size_t mark = Received(client).size();
        const size_t before = RepliesTo(client, fid, protocol + 1).size();
        EXPECT_TRUE(gate_.SendClientMsg(client, fid, protocol, request));
        const bool came =
            Eventually([&] { return RepliesTo(client, fid, protocol + 1).size() > before; });
        EXPECT_TRUE(came) << "no reply " << fid << "." << protocol + 1 << "\n" << server_->Output();
        if (pushes != nullptr) {
            const std::vector<std::string> all = Received(client);
            pushes->assign(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
        }
        return came ? RepliesTo(client, fid, protocol + 1).back() : Data();
    }

    // Waits until the logic database ran a statement holding the text.
    bool RanHolding(const std::string& part) {
        return Eventually([&] { return !StatementsHolding(part).empty(); });
    }

    void Command(const std::string& line) {
        server_->WriteLine(line);
        EXPECT_TRUE(Printed("完毕")) << line << "\n" << server_->Output();
    }

    // What the grown player shows: heroes and hero 1, items and item 1, skills, materials of every
    // category and the draw counts, without the seconds the clock alone changes.
    std::string State(unsigned client) {
        std::string state;
        Data one;
        one["id"] = 1;
        state += Text(Ask(client, kHeroTable, 0, Data())) + "\n";
        state += Text(Ask(client, kHeroTable, 2, one)) + "\n";
        state += Text(Ask(client, kEquipmentTable, 0, Data())) + "\n";
        state += Text(Ask(client, kEquipmentTable, 2, one)) + "\n";
        state += Text(Ask(client, kSkillTable, 0, Data())) + "\n";
        for (int type = 1; type <= 10; ++type) {
            Data request;
            request["type"] = type;
            state += Text(Ask(client, kMaterial, 0, request)) + "\n";
        }
        Data draws = Ask(client, kGetHero, 0, Data());
        state += "gethero1_num=" + Text(draws["gethero1_num"]) + "\n";
        return state;
    }
};

// The hero's base value of an attribute number (1 hp, 3 attack, 5 defend, 7 magic) in a
// hero data or training reply.
int64_t Base(Data d, int attribute) {
    const char* const names[] = {"base_hp", "base_attack", "base_defend", "base_magic"};
    return d[names[(attribute - 1) / 2]].ToNumber();
}

// The money part of the stored row's updates, in their order.
std::vector<std::string> Money(const std::vector<std::string>& statements) {
    std::vector<std::string> money;
    for (const std::string& statement : statements) {
        const size_t from = statement.find("gold=");
        const size_t to = statement.find(",bindgold");
        if (from != std::string::npos && to != std::string::npos)
            money.push_back(statement.substr(from, to - from));
    }
    return money;
}

TEST_F(GrowthScenarioTest, AGrownPlayerComesBackTheSameAfterARestart) {
    // No console command gives materials or money: they are in the stored row before the
    // first login, with a level the item can be strengthened below.
    ExecOnGameDb(
        "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,level,gold,silver,"
        "material) values(46005,46,5,5,1,10,100,20000,'{[2001]=10,[3001]=2,[3101]=7,[3102]=15,"
        "[4101]=12,[5003]=1,[6021]=1,[6022]=1,[6023]=1,[7002]=1,[8001]=1}')");
    StartServer();
    LogInInfo(1);
    std::vector<std::string> pushes;
    const std::string player = std::to_string(kPlayer);

    // A hero of ten fragments: hero 1 of template 1001 with its first skill, skill 1.
    Data request;
    request["tempid"] = 2001;
    EXPECT_EQ(Text(Ask(1, kHeroFragment, 0, request, &pushes)),
              R"({["code"]=0,["hero_tempid"]=1001})");
    EXPECT_EQ(pushes, (std::vector<std::string>{"18.1"}));
    EXPECT_TRUE(
        RanHolding("insert into SkillTable(playerid,id,tempid,level,exp,rank,"
                   "researchlevel,data) values(46005,1,13,1,0,1,0,"));
    EXPECT_TRUE(RanHolding("values(46005,1,1001,1,0,1,0,0,0,0,0,900,90,45,60,"));

    // 100 exp: levels 2 (30) and 3 (60), each pushed before the reply.
    request = Data();
    request["heroid"] = 1;
    request["tempid"] = 3001;
    EXPECT_EQ(Text(Ask(1, kHeroUpgrade, 0, request, &pushes)),
              R"({["heroid"]=1,["tempid"]=3001,["code"]=0,["exp"]=100,["cur_level"]=3,)"
              R"(["cur_exp"]=10})");
    EXPECT_EQ(pushes, (std::vector<std::string>{"5.6", "5.6", "19.1"}));
    EXPECT_EQ(Text(RepliesTo(1, kHeroTable, 6)[0]), R"({["id"]=1,["level"]=2,["potent"]=2})");
    EXPECT_EQ(Text(RepliesTo(1, kHeroTable, 6)[1]), R"({["id"]=1,["level"]=3,["potent"]=4})");
    EXPECT_TRUE(
        RanHolding("update HeroTable set level=3,exp=10,rank=1,potent=4,breakthrough=0,"
                   "star=0,wxjj=0,inedia=0,hp=1080,attack=108,defend=53,magic=72,"));

    // Breakthroughs 1 (two stones, 5000 silver) and 2 (four stones, 10000 silver and a
    // spare hero of the template, hero 2 given on the console): base values x 1.1.
    Command("addhero " + player + " 1001");
    request = Data();
    request["heroid"] = 1;
    EXPECT_EQ(Text(Ask(1, kHeroBreach, 0, request, &pushes)),
              R"({["heroid"]=1,["code"]=0,["breakthrough"]=1,["breachstone"]=5,)"
              R"(["silver"]=15000,["cur_heronum"]=1,["hp"]=1188,["attack"]=118,["defend"]=58,)"
              R"(["magic"]=79})");
    EXPECT_EQ(pushes, (std::vector<std::string>{"12.1", "21.1"}));
    EXPECT_EQ(Text(Ask(1, kHeroBreach, 0, request, &pushes)),
              R"({["heroid"]=1,["code"]=0,["breakthrough"]=2,["breachstone"]=1,)"
              R"(["silver"]=5000,["cur_heronum"]=0,["hp"]=1306,["attack"]=129,["defend"]=63,)"
              R"(["magic"]=86})");
    EXPECT_EQ(pushes, (std::vector<std::string>{"12.1", "21.1"}));
    EXPECT_EQ(Text(RepliesTo(1, kGold, 1).back()), R"({["silver"]=5000})");
    ASSERT_TRUE(RanHolding("delete from HeroTable where playerid=46005 and id=2"));
    {
        // The spare's pending saves are withdrawn before its row goes.
        const std::vector<korvath_peers::Statement> all = logicDb_.Statements();
        size_t withdrawn = all.size();
        size_t deleted = all.size();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].message == 2 && withdrawn == all.size())
                withdrawn = i;
            if (all[i].sql == "delete from HeroTable where playerid=46005 and id=2")
                deleted = i;
        }
        EXPECT_LT(withdrawn, deleted);
    }
    EXPECT_TRUE(
        RanHolding("potent=4,breakthrough=2,star=0,wxjj=0,inedia=0,hp=1306,attack=129,"
                   "defend=63,magic=86,"));

    // Training one unit (ten pills), the result held until it is accepted: the potential
    // and the moved points go onto the base values.
    request = Data();
    request["heroid"] = 1;
    request["num"] = 1;
    request["isspec"] = 0;
    Data trained = Ask(1, kHeroTrain, 0, request, &pushes);
    EXPECT_EQ(pushes, (std::vector<std::string>{"20.1"}));
    ASSERT_EQ(trained["code"].ToInt(), 0) << Text(trained);
    Data result = trained["data"];
    const int type1 = result["type1"].ToInt();
    const int type2 = result["type2"].ToInt();
    const int64_t value1 = result["value1"].ToNumber();
    const int64_t potent = result["potent"].ToNumber();
    EXPECT_NE(type1, type2);
    EXPECT_TRUE(value1 >= 1 && value1 <= 10) << Text(result);
    EXPECT_TRUE(potent >= 1 && potent <= 4) << "at most the hero's potential " << Text(result);
    Data beforeTraining;
    beforeTraining["base_hp"] = 1306;
    beforeTraining["base_attack"] = 129;
    beforeTraining["base_defend"] = 63;
    beforeTraining["base_magic"] = 86;
    request = Data();
    request["heroid"] = 1;
    request["isagree"] = 1;
    Data accepted = Ask(1, kHeroTrain, 4, request, &pushes);
    EXPECT_EQ(pushes, (std::vector<std::string>{"20.5"}));
    EXPECT_EQ(accepted["potent"].ToNumber(), 4 - potent);
    for (int attribute = 1; attribute <= 7; attribute += 2) {
        SCOPED_TRACE(attribute);
        const int64_t change = attribute == type1   ? -value1
                               : attribute == type2 ? value1 + potent
                                                    : 0;
        EXPECT_EQ(Base(accepted, attribute), Base(beforeTraining, attribute) + change);
    }
    EXPECT_TRUE(RanHolding(
        "potent=" + std::to_string(4 - potent) + ",breakthrough=2,star=0,wxjj=0,inedia=0,hp=" +
        std::to_string(Base(accepted, 1)) + ",attack=" + std::to_string(Base(accepted, 3)) +
        ",defend=" + std::to_string(Base(accepted, 5)) +
        ",magic=" + std::to_string(Base(accepted, 7)) + ","));
    request = Data();
    request["heroid"] = 1;
    EXPECT_EQ(Ask(1, kHeroTrain, 2, request)["code"].ToInt(), 1) << "nothing waits any more";

    // A paid draw of kind 1: ten gold, a hero of the pool, no free draw counted. Hero 2
    // is free again, so the drawn hero takes its id.
    request = Data();
    request["n"] = 1;
    request["isfree"] = 0;
    Data drawn = Ask(1, kGetHero, 2, request, &pushes);
    EXPECT_EQ(pushes, (std::vector<std::string>{"12.0", "29.3"}));
    EXPECT_EQ(drawn["code"].ToInt(), 0) << Text(drawn);
    EXPECT_EQ(Text(RepliesTo(1, kGold, 0).back()), R"({["gold"]=90})");
    EXPECT_TRUE(RanHolding("values(46005,2," + std::to_string(drawn["heroid"].ToNumber()) + ","));

    // Weapon 101 of ten fragments; strengthened 1 to 3 levels for one price, each level
    // pushed between the silver and the reply; forged with 200 exp (level 1 at 100).
    request = Data();
    request["tempid"] = 4101;
    EXPECT_EQ(Text(Ask(1, kEquipmentFragment, 0, request, &pushes)),
              R"({["code"]=0,["equipment_type"]=1,["equipment_tempid"]=101})");
    EXPECT_EQ(pushes, (std::vector<std::string>{"22.1"}));
    EXPECT_TRUE(
        RanHolding("insert into EquipmentTable(playerid,id,type,tempid,level,exp,rank,"
                   "attribute,attributeup) values(46005,1,1,101,1,0,1,"));
    request = Data();
    request["id"] = 1;
    Data strengthened = Ask(1, kEquipmentStrengthen, 0, request, &pushes);
    ASSERT_EQ(strengthened["code"].ToInt(), 0) << Text(strengthened);
    const int gained = strengthened["level"].ToInt();
    ASSERT_TRUE(gained >= 1 && gained <= 3) << Text(strengthened);
    std::vector<std::string> expected{"12.1"};
    expected.insert(expected.end(), static_cast<size_t>(gained), "6.4");
    expected.push_back("23.1");
    EXPECT_EQ(pushes, expected);
    EXPECT_EQ(Text(RepliesTo(1, kGold, 1).back()), R"({["silver"]=4000})");
    EXPECT_EQ(Text(RepliesTo(1, kEquipmentTable, 4).back()),
              R"({["id"]=1,["level"]=)" + std::to_string(1 + gained) + "}");
    const std::string attack = std::to_string(30 + 3 * gained);
    EXPECT_TRUE(RanHolding("update EquipmentTable set level=" + std::to_string(1 + gained) +
                           ",exp=0,rank=1,value=0,attribute='attack=" + attack + ","));
    request = Data();
    request["id"] = 1;
    request["materialid"] = 5003;
    EXPECT_EQ(Text(Ask(1, kEquipmentForging, 0, request, &pushes)),
              R"({["id"]=1,["forginglevel"]=1,["forgingexp"]=100,["forging"]={[3]=20}})");
    EXPECT_EQ(pushes, (std::vector<std::string>{"24.1"}));
    EXPECT_TRUE(
        RanHolding("forging='attack=20',forginglevel=1,forgingexp=100 where "
                   "playerid=46005 and id=1"));

    // Skill 2 of its three fragments (skill 4: the spare's first skill, 2, stayed free,
    // and the drawn hero's is 3); 200 exp of book 7002 raise it to level 2 (150 at its
    // rank), 200 silver; research level 1 for one 8001 and 500 silver.
    request = Data();
    request["tempid"] = 6021;
    EXPECT_EQ(Text(Ask(1, kSkillFragment, 0, request, &pushes)),
              R"({["code"]=0,["skill_tempid"]=2})");
    EXPECT_EQ(pushes, (std::vector<std::string>{"25.1"}));
    EXPECT_TRUE(
        RanHolding("insert into SkillTable(playerid,id,tempid,level,exp,rank,"
                   "researchlevel,data) values(46005,4,2,1,0,3,0,"));
    request = Data();
    request["skillid"] = 4;
    request["iscanwubook"] = 1;
    request["id"] = 7002;
    EXPECT_EQ(Text(Ask(1, kSkillEnlightenment, 0, request, &pushes)),
              R"({["skillid"]=4,["iscanwubook"]=1,["id"]=7002,["code"]=0,["level"]=2,)"
              R"(["exp"]=50})");
    EXPECT_EQ(pushes, (std::vector<std::string>{"12.1", "7.4", "26.1"}));
    EXPECT_EQ(Text(RepliesTo(1, kSkillTable, 4).back()), R"({["id"]=4,["level"]=2})");
    EXPECT_TRUE(RanHolding("update SkillTable set level=2,exp=50,rank=3,researchlevel=0,"));
    request = Data();
    request["skillid"] = 4;
    Data researched = Ask(1, kSkillResearch, 0, request, &pushes);
    EXPECT_EQ(researched["code"].ToInt(), 0) << Text(researched);
    EXPECT_EQ(researched["researchlevel"].ToInt(), 1);
    EXPECT_EQ(pushes, (std::vector<std::string>{"12.1", "27.1"}));
    EXPECT_EQ(Text(RepliesTo(1, kGold, 1).back()), R"({["silver"]=3300})");
    EXPECT_TRUE(RanHolding("update SkillTable set level=2,exp=50,rank=3,researchlevel=1,"));

    // What each step spent, saved in its order.
    EXPECT_EQ(StatementsHolding("update Player set material="),
              (std::vector<std::string>{
                  "update Player set material='{[3001]=2,[3101]=7,[3102]=15,[4101]=12,[5003]=1,"
                  "[6021]=1,[6022]=1,[6023]=1,[7002]=1,[8001]=1}' where playerid=46005",
                  "update Player set material='{[3001]=1,[3101]=7,[3102]=15,[4101]=12,[5003]=1,"
                  "[6021]=1,[6022]=1,[6023]=1,[7002]=1,[8001]=1}' where playerid=46005",
                  "update Player set material='{[3001]=1,[3101]=5,[3102]=15,[4101]=12,[5003]=1,"
                  "[6021]=1,[6022]=1,[6023]=1,[7002]=1,[8001]=1}' where playerid=46005",
                  "update Player set material='{[3001]=1,[3101]=1,[3102]=15,[4101]=12,[5003]=1,"
                  "[6021]=1,[6022]=1,[6023]=1,[7002]=1,[8001]=1}' where playerid=46005",
                  "update Player set material='{[3001]=1,[3101]=1,[3102]=5,[4101]=12,[5003]=1,"
                  "[6021]=1,[6022]=1,[6023]=1,[7002]=1,[8001]=1}' where playerid=46005",
                  "update Player set material='{[3001]=1,[3101]=1,[3102]=5,[4101]=2,[5003]=1,"
                  "[6021]=1,[6022]=1,[6023]=1,[7002]=1,[8001]=1}' where playerid=46005",
                  "update Player set material='{[3001]=1,[3101]=1,[3102]=5,[4101]=2,"
                  "[6021]=1,[6022]=1,[6023]=1,[7002]=1,[8001]=1}' where playerid=46005",
                  "update Player set material='{[3001]=1,[3101]=1,[3102]=5,[4101]=2,"
                  "[6022]=1,[6023]=1,[7002]=1,[8001]=1}' where playerid=46005",
                  "update Player set material='{[3001]=1,[3101]=1,[3102]=5,[4101]=2,"
                  "[6023]=1,[7002]=1,[8001]=1}' where playerid=46005",
                  "update Player set material='{[3001]=1,[3101]=1,[3102]=5,[4101]=2,"
                  "[7002]=1,[8001]=1}' where playerid=46005",
                  "update Player set material='{[3001]=1,[3101]=1,[3102]=5,[4101]=2,"
                  "[8001]=1}' where playerid=46005",
                  "update Player set material='{[3001]=1,[3101]=1,[3102]=5,[4101]=2}' where "
                  "playerid=46005"}));
    EXPECT_EQ(Money(StatementsHolding("update Player set level=")),
              (std::vector<std::string>{"gold=100,silver=15000", "gold=100,silver=5000",
                                        "gold=90,silver=5000", "gold=90,silver=4000",
                                        "gold=90,silver=3800", "gold=90,silver=3300"}));

    // "quit", and the server again on the same game database: the player loaded from it
    // shows what the one in memory showed.
    const std::string before = State(1);
    RestartServer();
    EXPECT_EQ(logicDb_.Failures(), 0u) << "every statement runs on the game database";
    Data stored = GameDbRow("select gold,silver,material from Player where playerid=" + player);
    EXPECT_EQ(stored["gold"].ToNumber(), 90);
    EXPECT_EQ(stored["silver"].ToNumber(), 3300);
    EXPECT_EQ(stored["material"].ToString(), "{[3001]=1,[3101]=1,[3102]=5,[4101]=2}");
    LogInInfo(2);
    EXPECT_EQ(State(2), before);
}

TEST_F(GrowthScenarioTest, QuitGivesBackThePillsOfATrainingLeftWaiting) {
    // Two units of ten pills each are paid; the result waits, unanswered, when "quit" comes.
    ExecOnGameDb(
        "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,material) "
        "values(46005,46,5,5,1,'{[3102]=25}')");
    ExecOnGameDb(
        "insert into HeroTable(playerid,id,tempid,level,rank,hp,attack,defend,magic) "
        "values(46005,1,1001,1,1,1000,100,50,80)");
    StartServer();
    LogInInfo(1);
    Data request;
    request["heroid"] = 1;
    request["num"] = 2;
    request["isspec"] = 0;
    Data trained = Ask(1, kHeroTrain, 0, request);
    ASSERT_EQ(trained["code"].ToInt(), 0) << Text(trained);
    EXPECT_TRUE(RanHolding("update Player set material='{[3102]=5}'")) << server_->Output();

    RestartServer();
    EXPECT_EQ(logicDb_.Failures(), 0u);
    const std::string player = std::to_string(kPlayer);
    EXPECT_EQ(
        GameDbRow("select material from Player where playerid=" + player)["material"].ToString(),
        "{[3102]=25}");
    LogInInfo(2);
    Data waiting;
    waiting["heroid"] = 1;
    EXPECT_EQ(Ask(2, kHeroTrain, 2, waiting)["code"].ToInt(), 1) << "nothing waits any more";
}

}  // namespace
