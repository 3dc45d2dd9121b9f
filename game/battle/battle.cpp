/*
 * Validates a battle's inputs, builds both sides and runs the rule that produces the report. Each
 * entry point clears out, refuses through Check, records the scene, builds group1_ and then
 * group2_ under the side limit, and calls Fight. Fight creates the rule, seeds when asked, runs it
 * and copies the report. The scene element is kept by pointer so GetTalk and GetTalkAt can search
 * its TalkGroup children afterwards, and GetSceneData bundles the scene fields with both groups.
 */
#include "game/battle/battle.h"

#include "framework/foundation/print_sys.h"
#include "framework/foundation/random.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/xml.h"
#include "game/battle/battle_settings.h"

Battle::~Battle() = default;

bool Battle::Check(const char* where, tinyxml2::XMLElement* element, bool needsScene, int rule,
                   bool hasPlayer, bool hasOpponent) {
    // The checks run in a fixed order: scene, rule, player, opponent. Only the first failure is
    // printed.
    if (needsScene && element == nullptr) {
        Talvik::Printer()->Print("%s 错误1,没有战斗场景", where);
        return false;
    }
    if (!BattleRule::Exists(rule)) {
        Talvik::Printer()->Print(
            "%s 错误2,战斗规则不存在,rule=%d,sceneid=%d", where, rule,
            element != nullptr ? Talvik::Xml::GetAttribInt(element, "sceneid") : 0);
        return false;
    }
    if (!hasPlayer) {
        Talvik::Printer()->Print("%s 错误3,没有玩家", where);
        return false;
    }
    if (!hasOpponent) {
        Talvik::Printer()->Print(
            "%s 错误4,没有对手,sceneid=%d", where,
            element != nullptr ? Talvik::Xml::GetAttribInt(element, "sceneid") : 0);
        return false;
    }
    return true;
}

int Battle::SceneRule(tinyxml2::XMLElement* element) {
    // A null element gives rule 0, so Check's rule test still gets a value instead of reading
    // through a null pointer.
    return element != nullptr ? Talvik::Xml::GetAttribInt(element, "rule") : 0;
}

int Battle::SceneMaxHeroNum(tinyxml2::XMLElement* element) {
    // Reached only after Check passed with needsScene, so the element is not null here.
    return Talvik::Xml::GetAttribInt(element, "maxheronum");
}

bool Battle::CanStart(Player* player, VirtualPlayer* opponent, tinyxml2::XMLElement* element) {
    return Check("Battle::Start", element, true, SceneRule(element), player != nullptr,
                 opponent != nullptr);
}

bool Battle::CanStart(Player* player, VirtualPlayer* opponent, int rule) {
    return Check("Battle::StartPvE", nullptr, false, rule, player != nullptr, opponent != nullptr);
}

bool Battle::CanStart(Player* player, Player* other, int rule) {
    return Check("Battle::StartPvP", nullptr, false, rule, player != nullptr, other != nullptr);
}

void Battle::SetScene(tinyxml2::XMLElement* element, int type, Talvik::Data data) {
    // Without a sceneid attribute the field keeps its previous value, which is 0 on a new battle.
    if (Talvik::Xml::HaveAttrib(element, "sceneid"))
        sceneid = Talvik::Xml::GetAttribInt(element, "sceneid");
    scenetype = type;
    scenedata = std::move(data);
    scene = element;
}

bool Battle::Start(Talvik::Data& out, Player* player, VirtualPlayer* opponent,
                   tinyxml2::XMLElement* element, int type, Talvik::Data data, Seed seed) {
    out.Clear();
    if (!CanStart(player, opponent, element))
        return false;
    SetScene(element, type, std::move(data));
    const int maxheronum = SceneMaxHeroNum(element);
    // Each group is given this battle so GetEnemy can find the other side; both exist before Fight
    // runs.
    group1_ = std::make_unique<BattleGroup>(this, 1);
    group1_->FromPlayer(player, maxheronum);
    group2_ = std::make_unique<BattleGroup>(this, 2);
    group2_->FromVirtualPlayer(opponent, maxheronum);
    // The rule is read again from the same element, so it is the value Check accepted.
    Fight(out, SceneRule(element), seed);
    return true;
}

bool Battle::StartPvE(Talvik::Data& out, Player* player, VirtualPlayer* opponent, int ruleNumber,
                      int maxheronum, int id, Seed seed) {
    out.Clear();
    if (!CanStart(player, opponent, ruleNumber))
        return false;
    // PvE and PvP have no scene element, so scene stays null and GetTalk and GetTalkAt return 0.
    sceneid = id;
    group1_ = std::make_unique<BattleGroup>(this, 1);
    group1_->FromPlayer(player, maxheronum);
    group2_ = std::make_unique<BattleGroup>(this, 2);
    group2_->FromVirtualPlayer(opponent, maxheronum);
    Fight(out, ruleNumber, seed);
    return true;
}

bool Battle::StartPvP(Talvik::Data& out, Player* player, Player* other, int ruleNumber,
                      int maxheronum, int id, Seed seed) {
    out.Clear();
    if (!CanStart(player, other, ruleNumber))
        return false;
    sceneid = id;
    group1_ = std::make_unique<BattleGroup>(this, 1);
    group1_->FromPlayer(player, maxheronum);
    group2_ = std::make_unique<BattleGroup>(this, 2);
    group2_->FromPlayer(other, maxheronum);
    Fight(out, ruleNumber, seed);
    return true;
}

bool Battle::StartForTest(Talvik::Data& out, VirtualPlayer* side1, VirtualPlayer* side2,
                          tinyxml2::XMLElement* element, int type, Talvik::Data data, Seed seed) {
    out.Clear();
    if (!Check("Battle::StartForTest", element, true, SceneRule(element), side1 != nullptr,
               side2 != nullptr))
        return false;
    SetScene(element, type, std::move(data));
    const int maxheronum = SceneMaxHeroNum(element);
    group1_ = std::make_unique<BattleGroup>(this, 1);
    group1_->FromVirtualPlayer(side1, maxheronum);
    group2_ = std::make_unique<BattleGroup>(this, 2);
    group2_->FromVirtualPlayer(side2, maxheronum);
    Fight(out, SceneRule(element), seed);
    return true;
}

void Battle::Fight(Talvik::Data& out, int ruleNumber, const Seed& seed) {
    rule_ = BattleRule::Create(ruleNumber, this);
    // Seeding happens after the groups are built and just before Run, so the draws made inside Run
    // follow from the seed.
    if (seed.has_value())
        Talvik::srand(*seed);
    rule_->Run();
    // out receives the report; rule_ stays alive so callers can still read it through rule().
    out = rule_->GetReport();
}

Talvik::Data Battle::GetSceneData() {
    Talvik::Data d;
    d["sceneid"] = sceneid;
    d["scenetype"] = scenetype;
    d["scenedata"] = scenedata;
    d["angle_init"] = battle_settings::AngleInit();
    d["angle_max"] = battle_settings::AngleMax();
    // Both groups are dereferenced, so this is valid only after a successful start.
    d["group1"] = group1_->ToData();
    d["group2"] = group2_->ToData();
    return d;
}

int Battle::GetTalk(int type) const {
    if (scene == nullptr)
        return 0;
    // The first match in document order wins; later TalkGroups of the same type are ignored.
    for (tinyxml2::XMLElement* talk : Talvik::Xml::GetChildren(scene, "TalkGroup")) {
        if (Talvik::Xml::GetAttribInt(talk, "type") == type)
            return Talvik::Xml::GetAttribInt(talk, "id");
    }
    return 0;
}

int Battle::GetTalkAt(int round, int turn) const {
    if (scene == nullptr)
        return 0;
    for (tinyxml2::XMLElement* talk : Talvik::Xml::GetChildren(scene, "TalkGroup")) {
        // Only type 2 groups are timed; the round and turn attributes must both match exactly.
        if (Talvik::Xml::GetAttribInt(talk, "type") == 2 &&
            Talvik::Xml::GetAttribInt(talk, "round") == round &&
            Talvik::Xml::GetAttribInt(talk, "turn") == turn)
            return Talvik::Xml::GetAttribInt(talk, "id");
    }
    return 0;
}
