#pragma once
// The player's base information (module 4): account and zone, name, power, dex and the
// battle line-up. The registry files players by its quhao and zone merges move it; the
// login refuses a barred player by isforbid. It answers the client's rename request and
// writes the login time when the player comes online.
// Main thread only; no lock.

#include <cstdint>
#include <map>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class BaseInfo : public PlayerLogic {
  public:
    // The client's message kinds; each reply is its request's kind + 1.
    enum : int {
        kTestBattle = 0,
        kTestBattleReply = 1,
        kUpdateHeroList = 2,
        kUpdateHeroListReply = 3,
        kRename = 4,
        kRenameReply = 5,
        kGetPlayerInfo = 6,
        kGetPlayerInfoReply = 7,
    };
    // A login writes the time again only once this much has passed since the last one.
    static constexpr int64_t kLoginTimeSeconds = 86400;

    // Every number 0, no name, no line-up, logintime now.
    explicit BaseInfo(Player* owner);
    LOGIC_CLASS_ID(BaseInfo, PlayerLogic)

    int GetLogicId() const override { return emLogic_BaseInfo; }
    std::string GetName() const override { return "BaseInfo"; }
    // The Player row's columns. A stored zone that was merged away becomes the current
    // zone of the player's zone of creation. A line-up text that does not read back
    // fails the player's load.
    void DBRead(Talvik::Data& row) override;
    void OnMessage(int protocol, Talvik::Data& d) override;
    // {"name", "power", "dex", "hero": GetHeroData(), "maxpower": the setting
    // "def_baseinfo_max_power"}, for the login reply.
    Talvik::Data GetData() override;
    // Writes the login time when a day or more has passed since the stored one.
    void OnOnline() override;

    // Stores the name and saves it (the logic database server accepted the rename).
    void SetName(const std::string& name);
    // Bars or frees the player and saves the flag.
    void SetForbid(bool forbid);
    // Power and dex never go below 0; a sum past the int range stops at its end. Each
    // saves the common row.
    void AddPower(int n);
    void AddDex(int n);
    // The one statement of the Player-row values that several modules share: level and
    // exp, the money, the action points and their clock, power and dex.
    void Save();

    // {"hero": a list of {"pos", "id", "tempid"} in ascending position, "herox": {"id",
    // "tempid"} when there is one}. An id naming no hero the player owns is left out.
    Talvik::Data GetHeroData();
    // The hero stands in the line-up or is its extra hero. 0 names no hero.
    bool IsInLineup(int heroid) const;
    // Saves the line-up and the extra hero, then pushes GetHeroData().
    void SaveHero();
    // The position takes the hero as it is, unchecked (the operators' console); nothing
    // is saved.
    void SetLineupHero(int pos, int heroid) { hero_[pos] = heroid; }

    int64_t GetAccountId() const { return accountid_; }
    void SetAccountId(int64_t accountid) { accountid_ = accountid; }
    int GetQuhao() const { return quhao_; }
    // Memory only: the zone merge saves all players of a zone with one statement.
    void SetQuhao(int quhao) { quhao_ = quhao; }
    int GetYuanshiQuhao() const { return yuanshiquhao_; }
    void SetYuanshiQuhao(int yuanshiquhao) { yuanshiquhao_ = yuanshiquhao; }
    int GetAccountType() const { return accounttype_; }
    void SetAccountType(int accounttype) { accounttype_ = accounttype; }
    bool IsForbid() const { return isforbid_; }
    int64_t GetLoginTime() const { return logintime_; }
    const std::string& GetPlayerName() const { return name_; }
    int GetPower() const { return power_; }
    int GetDex() const { return dex_; }
    // Line-up position (1 upward) to hero id.
    const std::map<int, int>& GetHero() const { return hero_; }
    // The extra line-up hero's id; 0 none.
    int GetHerox() const { return herox_; }

  private:
    // Request {"tempid": a Battle.xml entry}: the entry's battle against its opponent,
    // answered with the report and printed. An unknown entry, or one whose battle cannot
    // be fought, is printed and answered with nothing.
    void C_QZ_TEST_BATTLE(Talvik::Data& d);
    // Request {"hero": {position: hero id, ...}, "herox": hero id or 0}: the new line-up,
    // saved and pushed. A refusal is printed with its number, and nothing is answered or
    // changed.
    void C_QZ_UPDATE_HERO_LIST(Talvik::Data& d);
    // Request {"name"}: answered with the request and "code" (and "code1" for a name the
    // checks refuse), or sent on to the logic database server, whose answer comes back
    // as the rename reply.
    void C_QZ_RENAME(Talvik::Data& d);
    // Request {"playerid"}: another player's profile, answered by
    // C_QZ_GET_PLAYER_INFO_Load at once when that player is in memory, else once the logic
    // database server has loaded it.
    void C_QZ_GET_PLAYER_INFO(Talvik::Data& d);
    // The profile of other (null: no such player, printed and not answered): "playerid",
    // "name", "dex", "level", "hero" (position to {"tempid", "level"}) and "herox" when it
    // has one. A line-up hero the other player does not own is left out.
    void C_QZ_GET_PLAYER_INFO_Load(Player* other, Talvik::Data reply);
    // The rename answer to the client: the request Data with its result keys.
    void RenameReply(Talvik::Data& d);
    // True when a player in memory other than this one has the name.
    bool NameTaken(const std::string& name) const;

    int64_t accountid_ = 0;
    int quhao_ = 0;
    int yuanshiquhao_ = 0;
    int accounttype_ = 0;
    bool isforbid_ = false;
    int64_t logintime_ = 0;
    std::string name_;
    int power_ = 0;
    int dex_ = 0;
    std::map<int, int> hero_;
    int herox_ = 0;
};
