#pragma once
// One battle, fought out in one synchronous call: side 1 is the player it is fought for,
// side 2 a computer opponent or a second player; the rule fights it and writes the report
// the client replays. The caller creates it, starts it once, reads the rule's wingroupid
// and round, and deletes it; nothing the battle does reaches the player's stored data.
// Main thread only; no lock.
//
// Every entry point refuses, before building anything, a scene that is missing or names
// no known rule and a missing player or opponent: it prints which, leaves out nil and
// returns false. A seed, when given, seeds the thread's generator right before the rule
// runs, so one seed and one set of inputs give one report byte for byte.

#include <tinyxml2.h>

#include <memory>
#include <optional>

#include "framework/foundation/data.h"
#include "game/battle/battle_group.h"
#include "game/battle/battle_rule.h"

class Player;
class VirtualPlayer;

class Battle {
  public:
    using Seed = std::optional<unsigned int>;

    Battle() = default;
    Battle(const Battle&) = delete;
    Battle& operator=(const Battle&) = delete;
    ~Battle();

    // The test battle and an adventure stage: rule, maxheronum, sceneid and dialogue
    // from the scene element.
    bool Start(Talvik::Data& out, Player* player, VirtualPlayer* opponent,
               tinyxml2::XMLElement* scene, int scenetype, Talvik::Data scenedata,
               Seed seed = std::nullopt);
    // Fragment snatching against a computer opponent or a second player.
    bool StartPvE(Talvik::Data& out, Player* player, VirtualPlayer* opponent, int rule,
                  int maxheronum, int sceneid, Seed seed = std::nullopt);
    bool StartPvP(Talvik::Data& out, Player* player, Player* other, int rule, int maxheronum,
                  int sceneid, Seed seed = std::nullopt);
    // Two computer opponents, the first as side 1, on a scene element as Start reads it:
    // for tests and the benchmark, which need no player.
    bool StartForTest(Talvik::Data& out, VirtualPlayer* side1, VirtualPlayer* side2,
                      tinyxml2::XMLElement* scene, int scenetype, Talvik::Data scenedata,
                      Seed seed = std::nullopt);

    // The checks of the entry points, for callers that must know before they count or
    // take anything; a refusal is printed as the entry point prints it.
    static bool CanStart(Player* player, VirtualPlayer* opponent, tinyxml2::XMLElement* scene);
    static bool CanStart(Player* player, VirtualPlayer* opponent, int rule);
    static bool CanStart(Player* player, Player* other, int rule);

    // Record 0's data: "sceneid", "scenetype", "scenedata", "angle_init", "angle_max",
    // "group1", "group2".
    Talvik::Data GetSceneData();
    // The first "TalkGroup" of the scene of the type (0 start, 1 end); 0 for none.
    int GetTalk(int type) const;
    // The first "TalkGroup" of type 2 at the round and turn (turn 0: the round's start).
    int GetTalkAt(int round, int turn) const;

    BattleGroup* group1() const { return group1_.get(); }
    BattleGroup* group2() const { return group2_.get(); }
    // Null before the start and after a refused one.
    BattleRule* rule() const { return rule_.get(); }

    int sceneid = 0;
    int scenetype = 0;
    Talvik::Data scenedata;
    tinyxml2::XMLElement* scene = nullptr;

  private:
    // Builds the rule, seeds, fights, copies the report out.
    void Fight(Talvik::Data& out, int ruleNumber, const Seed& seed);
    // The scene's rule and side limit.
    static int SceneRule(tinyxml2::XMLElement* scene);
    static int SceneMaxHeroNum(tinyxml2::XMLElement* scene);
    // The refusals in one place: the entry point's name heads the printed line.
    static bool Check(const char* where, tinyxml2::XMLElement* scene, bool needsScene, int rule,
                      bool hasPlayer, bool hasOpponent);
    // Takes the scene's sceneid, when it has one, the kind and the caller's description.
    void SetScene(tinyxml2::XMLElement* element, int type, Talvik::Data data);

    std::unique_ptr<BattleGroup> group1_;
    std::unique_ptr<BattleGroup> group2_;
    std::unique_ptr<BattleRule> rule_;
};
