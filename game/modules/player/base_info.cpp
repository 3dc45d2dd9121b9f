#include "game/modules/player/base_info.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <set>

#include "framework/foundation/date.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/battle/battle.h"
#include "game/battle/virtual_player_manager.h"
#include "game/config/battle_xml.h"
#include "game/core/core_settings.h"
#include "game/core/gm/text_check.h"
#include "game/core/load/load_manager.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player_manager.h"
#include "game/core/zone/qubiao_manager.h"
#include "game/modules/hero/hero.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/at.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/level.h"
#include "game/modules/player/player_row.h"

namespace {

DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

// value + n, never below 0; in 64 bits so that a large grant cannot wrap to a negative.
int AddClamped(int value, int n) {
    return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(value) + n, 0, INT_MAX));
}

// A request's number in the int range; false for anything else, so an id past the range
// never wraps onto another hero.
bool RequestInt(const Talvik::Data& value, int* out) {
    if (!value.IsNumber() || value.ToNumber() < INT_MIN || value.ToNumber() > INT_MAX)
        return false;
    *out = static_cast<int>(value.ToNumber());
    return true;
}

void LineupRefused(int code) {
    Talvik::Printer()->Print("BaseInfo::C_QZ_UPDATE_HERO_LIST 错误%d", code);
}

}  // namespace

BaseInfo::BaseInfo(Player* owner) : PlayerLogic(owner), logintime_(Talvik::Date::GetNowTime()) {}

void BaseInfo::DBRead(Talvik::Data& row) {
    accountid_ = player_row::Number(row, "accountid");
    quhao_ = player_row::Int(row, "quhao");
    yuanshiquhao_ = player_row::Int(row, "yuanshiquhao");
    accounttype_ = player_row::Int(row, "accounttype");
    isforbid_ = player_row::Number(row, "isforbid") != 0;
    // The column is the database's date text; a row written by hand or by an older
    // server may hold anything, and a bad value must not stop the load: it reads as
    // "never", so the next login writes it again.
    logintime_ = 0;
    if (row.IsTable() && row.HaveKey("logintime")) {
        const std::string logintime = player_row::Text(row, "logintime");
        if (!Talvik::Date::TryString_Time(logintime.c_str(), &logintime_)) {
            logintime_ = 0;
            Talvik::Printer()->Print("BaseInfo::DBRead logintime无法读取,按0处理,playerid=%" PRId64
                                     ",logintime=%.40s",
                                     GetPlayerID(), logintime.c_str());
        }
    }
    name_ = player_row::Text(row, "name");
    power_ = player_row::Int(row, "power");
    dex_ = player_row::Int(row, "dex");
    // A line-up that does not read back fails the load rather than reading as none,
    // which the next line-up save would write over the row.
    if (!player_row::IntMap(player_row::Text(row, "hero"), &hero_)) {
        hero_.clear();
        FailLoad("Player", GetPlayerID(), "hero");
    }
    herox_ = player_row::Int(row, "herox");

    const QubiaoManager* zones = Talvik::SSingleton<QubiaoManager>::Instance();
    if (!zones->IsMainQu(quhao_)) {
        // The zone was merged away while the player was not in memory: the player
        // belongs where the zone of creation points now.
        if (const stQu* own = zones->GetQu(yuanshiquhao_)) {
            quhao_ = own->quhao;
        } else {
            Talvik::Printer()->Print(
                "BaseInfo::DBRead 区号%d不是主区,原始区%d不存在,playerid=%" PRId64, quhao_,
                yuanshiquhao_, GetPlayerID());
        }
    }
}

void BaseInfo::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kTestBattle:
            C_QZ_TEST_BATTLE(d);
            break;
        case kUpdateHeroList:
            C_QZ_UPDATE_HERO_LIST(d);
            break;
        case kRename:
            C_QZ_RENAME(d);
            break;
        case kGetPlayerInfo:
            C_QZ_GET_PLAYER_INFO(d);
            break;
        default:
            break;
    }
}

Talvik::Data BaseInfo::GetData() {
    Talvik::Data d;
    d["name"] = name_;
    d["power"] = power_;
    d["dex"] = dex_;
    d["hero"] = GetHeroData();
    // Read at every call, so a reload of the settings shows at the next login.
    d["maxpower"] = SettingInt("def_baseinfo_max_power");
    return d;
}

void BaseInfo::OnOnline() {
    const int64_t now = Talvik::Date::GetNowTime();
    if (now - logintime_ < kLoginTimeSeconds)
        return;
    logintime_ = now;
    Db()->Exec("update Player set logintime=%s where playerid=%" PRId64,
               Talvik::QuoteSql(Talvik::Date::Time_String(now)).c_str(), GetPlayerID());
}

void BaseInfo::SetName(const std::string& name) {
    name_ = name;
    Db()->Exec("update Player set name=%s where playerid=%" PRId64, Talvik::QuoteSql(name).c_str(),
               GetPlayerID());
}

void BaseInfo::SetForbid(bool forbid) {
    isforbid_ = forbid;
    Db()->Exec("update Player set isforbid=%d where playerid=%" PRId64, forbid ? 1 : 0,
               GetPlayerID());
}

void BaseInfo::AddPower(int n) {
    power_ = AddClamped(power_, n);
    Save();
}

void BaseInfo::AddDex(int n) {
    dex_ = AddClamped(dex_, n);
    Save();
}

void BaseInfo::Save() {
    Player* player = GetPlayer();
    const Level* level = player->GetLogic<Level>();
    const Gold* gold = player->GetLogic<Gold>();
    AT* at = player->GetLogic<AT>();
    // Regeneration that is due is applied (and saved) first, so the points written here
    // are the current ones.
    at->GetAT();
    Db()->ExecKey(
        MakeKey(0).c_str(), 0,
        "update Player set level=%d,exp=%d,gold=%d,silver=%d,bindgold=%d,at=%d,attime=%" PRId64
        ",power=%d,dex=%d where playerid=%" PRId64,
        level->GetLevel(), level->GetExp(), gold->GetGold(), gold->GetSilver(), gold->GetBindgold(),
        at->GetStoredAT(), at->GetATTime(), power_, dex_, GetPlayerID());
}

Talvik::Data BaseInfo::GetHeroData() {
    const HeroTable* heros = GetLogic<HeroTable>();
    // A stored line-up can name a hero since removed: it is not shown.
    const auto find = [heros](int id) { return heros != nullptr ? heros->GetHero(id) : nullptr; };
    Talvik::Data d;
    Talvik::Data list;
    list.SetType(Talvik::DATA_TABLE);
    for (const auto& [pos, id] : hero_) {
        const Hero* hero = find(id);
        if (hero == nullptr)
            continue;
        Talvik::Data entry;
        entry["pos"] = pos;
        entry["id"] = id;
        entry["tempid"] = hero->tempid;
        list.Push(entry);
    }
    d["hero"] = list;
    if (herox_ != 0) {
        if (const Hero* hero = find(herox_)) {
            d["herox"]["id"] = herox_;
            d["herox"]["tempid"] = hero->tempid;
        }
    }
    return d;
}

bool BaseInfo::IsInLineup(int heroid) const {
    if (heroid == 0)
        return false;
    if (herox_ == heroid)
        return true;
    for (const auto& [pos, id] : hero_) {
        (void)pos;
        if (id == heroid)
            return true;
    }
    return false;
}

void BaseInfo::SaveHero() {
    Talvik::Data lineup;
    for (const auto& [pos, id] : hero_)
        lineup[pos] = id;
    Db()->Exec("update Player set hero=%s,herox=%d where playerid=%" PRId64,
               Talvik::QuoteSql(Talvik::SSerialize::ToString(lineup)).c_str(), herox_,
               GetPlayerID());
    Talvik::Data push = GetHeroData();
    SendToClient(kUpdateHeroListReply, push);
}

void BaseInfo::C_QZ_TEST_BATTLE(Talvik::Data& d) {
    int tempid = 0;
    client_request::Int(d, "tempid", &tempid);
    Battle_xml* battles = Talvik::SSingleton<Battle_xml>::Instance();
    if (battles->Get(tempid) == nullptr) {
        Talvik::Printer()->Print("BaseInfo::C_QZ_TEST_BATTLE 错误1,Battle_xml未找到%d", tempid);
        return;
    }
    Talvik::Data scenedata;
    scenedata["tempid"] = tempid;
    Talvik::Data report;
    Battle battle;
    if (!battle.Start(report, GetPlayer(),
                      Talvik::SSingleton<VirtualPlayerManager>::Instance()->GetBattlePlayer(tempid),
                      battles->GetBattleScene(tempid), 1, scenedata))
        return;
    SendToClient(kTestBattleReply, report);
    Talvik::Printer()->Print(report);
}

void BaseInfo::C_QZ_UPDATE_HERO_LIST(Talvik::Data& d) {
    std::map<int, int> lineup;
    if (d.IsTable() && d.HaveKey("hero") && d["hero"].IsTable()) {
        const Talvik::Data& list = d["hero"];
        for (int i = 0; i < list.GetNum(); ++i) {
            int pos = 0;
            int id = 0;
            // A position that is no number is no position; an id that is no number
            // names no hero.
            if (!RequestInt(*list.GetKey(i), &pos)) {
                LineupRefused(1);
                return;
            }
            if (!RequestInt(*list.GetValue(i), &id)) {
                LineupRefused(2);
                return;
            }
            lineup[pos] = id;
        }
    }
    if (lineup.empty())
        return;
    int herox = 0;
    if (d.HaveKey("herox") && !RequestInt(d["herox"], &herox)) {
        LineupRefused(6);
        return;
    }

    const Level* level = GetLogic<Level>();
    const HeroTable* heros = GetLogic<HeroTable>();
    const int maxPos = level->GetMaxHeroPos();
    std::set<int> ids;
    for (const auto& [pos, id] : lineup) {
        if (pos < 1 || pos > maxPos) {
            LineupRefused(1);
            return;
        }
        if (heros->GetHero(id) == nullptr) {
            LineupRefused(2);
            return;
        }
        ids.insert(id);
    }
    if (ids.size() != lineup.size()) {
        LineupRefused(3);
        return;
    }
    // Positions 1, 2, 3, ... with no gap: the map is ascending, so the last is the count.
    if (lineup.rbegin()->first != static_cast<int>(lineup.size())) {
        LineupRefused(4);
        return;
    }
    if (herox != 0) {
        if (!level->CanUseHerox()) {
            LineupRefused(5);
            return;
        }
        if (heros->GetHero(herox) == nullptr) {
            LineupRefused(6);
            return;
        }
        if (ids.count(herox) != 0) {
            LineupRefused(7);
            return;
        }
        ids.insert(herox);
    }
    std::set<int> tempids;
    for (int id : ids)
        tempids.insert(heros->GetHero(id)->tempid);
    if (tempids.size() != ids.size()) {
        LineupRefused(8);
        return;
    }

    hero_ = std::move(lineup);
    herox_ = herox;
    SaveHero();
}

void BaseInfo::C_QZ_RENAME(Talvik::Data& d) {
    const std::string name = d["name"].IsString() ? d["name"].ToString() : std::string();
    if (const int check = CheckName(name.c_str())) {
        d["code"] = 2;
        d["code1"] = check;
        RenameReply(d);
        return;
    }
    if (name == name_) {
        d["code"] = 0;
        RenameReply(d);
        return;
    }
    if (NameTaken(name)) {
        d["code"] = 1;
        RenameReply(d);
        return;
    }
    // The database server knows the players not in memory; its answer completes this.
    Db()->Rename(GetPlayerID(), name);
}

void BaseInfo::C_QZ_GET_PLAYER_INFO(Talvik::Data& d) {
    // An id that is no number names nobody: the database server is not asked.
    if (!d.IsTable() || !d.HaveKey("playerid") || !d["playerid"].IsNumber()) {
        Talvik::Printer()->Print("BaseInfo::C_QZ_GET_PLAYER_INFO_Load 错误1");
        return;
    }
    const int64_t playerid = d["playerid"].ToNumber();
    // A computer opponent is answered at once; its ids are not players' ids.
    if (const VirtualPlayer* robot =
            Talvik::SSingleton<VirtualPlayerManager>::Instance()->GetPlayer(playerid)) {
        d["name"] = robot->name;
        d["dex"] = robot->dex;
        d["level"] = robot->level;
        Talvik::Data lineup;
        lineup.SetType(Talvik::DATA_TABLE);
        for (const auto& [pos, hero] : robot->GetHeroes()) {
            lineup[pos]["tempid"] = hero->tempid;
            lineup[pos]["level"] = hero->level;
        }
        d["hero"] = lineup;
        if (const VirtualHero* spare = robot->GetHerox()) {
            d["herox"]["tempid"] = spare->tempid;
            d["herox"]["level"] = spare->level;
        }
        SendToClient(kGetPlayerInfoReply, d);
        return;
    }
    Talvik::SSingleton<LoadManager>::Instance()->Load<BaseInfo>(
        playerid, this, &BaseInfo::C_QZ_GET_PLAYER_INFO_Load);
}

void BaseInfo::C_QZ_GET_PLAYER_INFO_Load(Player* other, Talvik::Data reply) {
    if (other == nullptr) {
        Talvik::Printer()->Print("BaseInfo::C_QZ_GET_PLAYER_INFO_Load 错误1");
        return;
    }
    const BaseInfo* info = other->GetLogic<BaseInfo>();
    const HeroTable* heros = other->GetLogic<HeroTable>();
    const auto hero = [heros](int id) { return heros != nullptr ? heros->GetHero(id) : nullptr; };
    reply["playerid"] = other->GetPlayerID();
    reply["name"] = info->name_;
    reply["dex"] = info->dex_;
    reply["level"] = other->GetLogic<Level>()->GetLevel();
    Talvik::Data lineup;
    lineup.SetType(Talvik::DATA_TABLE);
    for (const auto& [pos, id] : info->hero_) {
        // A stored line-up can name a hero since removed: it is not shown.
        if (const Hero* h = hero(id)) {
            lineup[pos]["tempid"] = h->tempid;
            lineup[pos]["level"] = h->level;
        }
    }
    reply["hero"] = lineup;
    if (info->herox_ != 0) {
        if (const Hero* h = hero(info->herox_)) {
            reply["herox"]["tempid"] = h->tempid;
            reply["herox"]["level"] = h->level;
        }
    }
    SendToClient(kGetPlayerInfoReply, reply);
}

void BaseInfo::RenameReply(Talvik::Data& d) {
    SendToClient(kRenameReply, d);
}

bool BaseInfo::NameTaken(const std::string& name) const {
    for (const auto& [playerid, player] :
         Talvik::SSingleton<PlayerManager>::Instance()->GetPlayers()) {
        (void)playerid;
        const BaseInfo* info = player->GetLogic<BaseInfo>();
        if (info != nullptr && info->name_ == name)
            return true;
    }
    return false;
}
