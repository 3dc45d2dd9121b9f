#pragma once
// The campaign (module 28): numbered chapters of numbered stages, each a battle against a
// fixed computer opponent. Stages are cleared in order; a win earns up to three stars,
// a chapter's stars unlock its boxes, each stage may be fought a set number of times a
// day, a won stage can be swept (its reward taken without fighting) and a stage's daily
// count can be bought back with gold. Kept in three columns of the Player row.
// Main thread only; no lock.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"
#include "game/modules/adventure/st_stage.h"

class Adventure : public PlayerLogic {
  public:
    // The client's message kinds.
    enum : int {
        kGetAdventure = 0,
        kGetAdventureReply = 1,
        kGetChapter = 2,
        kGetChapterReply = 3,
        kGetBoxList = 4,
        kGetBoxListReply = 5,
        kGetBox = 6,
        kGetBoxReply = 7,
        kResetBattleNum = 8,
        kAdventureBattle = 9,
        // The battle's answer, and the answer of a sweep that was carried out.
        kAdventureBattleReply = 10,
        kAdventureBattleMax = 11,
        // The answer of a sweep that was refused.
        kAdventureBattleMaxReply = 12,
    };

    // Never fought, no box, no stage.
    explicit Adventure(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Adventure, PlayerLogic)

    int GetLogicId() const override { return emLogic_Adventure; }
    std::string GetName() const override { return "Adventure"; }
    // The row's "adventuretime", "box" and "stage". A box or stage text that does not
    // read back fails the player's load.
    void DBRead(Talvik::Data& row) override;
    void OnMessage(int protocol, Talvik::Data& d) override;

    // The earned boxes, plain statement.
    void SaveBox();
    // Every stage record, through the module's keyed statement.
    void SaveStage();
    // The time of the first battle or of the last daily reset, plain statement.
    void SaveAdventureTime();
    // After a local midnight since adventuretime: every daily count back to 0, the time
    // moved to now; both saved when they changed.
    void CheckReset();
    // The stage to play next: (1, 1) for a new player, the last stage fought while it has
    // no star, else the one after it; (0, 0) once the last stage of the last chapter has
    // a star.
    std::pair<int, int> GetCurStage() const;
    // The sum of the stars of the chapter's stages; 0 for a chapter never fought.
    int GetChapterStar(int chapter) const;
    // The stage's stars become star when that is more; every box of the chapter whose
    // threshold the chapter's total passes thereby is earned and saved. The stage record
    // is made when absent; it is not saved here.
    void RaiseStar(int chapter, int stage, int star);

    int64_t GetAdventureTime() const { return adventuretime_; }
    // Chapter to the ids of its boxes earned and not yet taken.
    const std::map<int, std::set<int>>& GetBox() const { return box_; }
    // Chapter to stage to its record.
    const std::map<int, std::map<int, st_Stage>>& GetStage() const { return stage_; }

  private:
    // What a stage battle came to.
    struct FightResult {
        // The winning group: 1 is the player.
        int wingroupid = 0;
        // The round the battle ended in, from 1.
        int round = 0;
    };

    // Reply: the request with "cur_chapter", "cur_stage" and "star" (chapter to its total).
    void C_QZ_GET_ADVENTURE(Talvik::Data& d);
    // Request {"chapter"}; reply: the request with "cur_chapter", "cur_stage" and, for a
    // chapter fought, "stage" (stage to {"star", "battlenum"}).
    void C_QZ_GET_CHAPTER(Talvik::Data& d);
    // Request {"chapter"}; reply: the request with "box", the chapter's earned box ids.
    void C_QZ_GET_BOX_LIST(Talvik::Data& d);
    // Request {"chapter", "id"}: gives the box and answers "code" 0; 1 when not earned.
    void C_QZ_GET_BOX(Talvik::Data& d);
    // Request {"chapter", "stage"}: the stage's daily count back to 0 for gold; no reply.
    void C_QZ_RESET_BATTLE_NUM(Talvik::Data& d);
    // Request {"chapter", "stage"}: the battle report, then "code" (0 fought, 1 daily
    // limit reached, 2 too few action points) and on code 0 "star" and the "reward".
    void C_QZ_ADVENTURE_BATTLE(Talvik::Data& d);
    // Request {"chapter", "stage", "battlenum"}: that many sweeps of a won stage, each
    // its own reward under "reward" keys 0 to n - 1.
    void C_QZ_ADVENTURE_BATTLE_MAX(Talvik::Data& d);

    // The stage lies past the one to play next.
    bool IsBeyondCurStage(int chapter, int stage) const;
    // Sets adventuretime to now and saves it when the player never fought.
    void StartAdventureTime();
    // The stage has an opponent and a scene the battle engine can fight.
    bool CanFightStage(int chapter, int stage) const;
    // Fights the stage's battle; report receives the battle report.
    FightResult FightStage(int chapter, int stage, Talvik::Data* report);

    int64_t adventuretime_ = 0;
    std::map<int, std::set<int>> box_;
    std::map<int, std::map<int, st_Stage>> stage_;
};
