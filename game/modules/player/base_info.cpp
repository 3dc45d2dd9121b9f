#include "game/modules/player/base_info.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdint>

#include "framework/foundation/date.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "game/core/gm/text_check.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player_manager.h"
#include "game/core/zone/qubiao_manager.h"
#include "game/modules/player/at.h"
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
        case kRename:
            C_QZ_RENAME(d);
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
    // TODO(hero): the "hero" key (GetHeroData) comes with the hero table.
    // Read at every call, so a reload of the settings shows at the next login.
    d["maxpower"] =
        Talvik::SSingleton<Talvik::LuaSys>::Instance()->GetGlobal("def_baseinfo_max_power").ToInt();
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
