#include "game/core/login/login.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/net/client.h"
#include "game/core/gate/game_gate_manager.h"
#include "game/core/load/load_manager.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "game/core/stats/every_hour_log.h"
#include "game/core/stats/huo_yue_ren_shu.h"
#include "game/core/zone/qubiao_manager.h"
#include "game/modules/player/at.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/gold.h"

namespace {

Talvik::Client* AccountServer() {
    return Talvik::SSingleton<Talvik::Client, 0>::Instance();
}

bool IsOnline(unsigned socketid) {
    return Talvik::SSingleton<GameGateManager>::Instance()->IsOnline(socketid);
}

}  // namespace

int64_t Login::MakePlayerId(int64_t accountid, int yuanshiquhao) {
    char zone[16];  // "00" and an int
    if (yuanshiquhao <= 9) {
        std::snprintf(zone, sizeof zone, "00%d", yuanshiquhao);
    } else if (yuanshiquhao <= 99) {
        std::snprintf(zone, sizeof zone, "0%d", yuanshiquhao);
    } else {
        std::snprintf(zone, sizeof zone, "%d", yuanshiquhao);
    }
    char id[50];
    std::snprintf(id, sizeof id, "%" PRId64 "%s", accountid, zone);
    return std::strtoll(id, nullptr, 10);
}

void Login::OnMessage(unsigned socketid, int protocol, Talvik::Data& d) {
    switch (protocol) {
        case C_QZ_LOGIN_QZ_KIND:
            C_QZ_LOGIN_QZ(socketid, d);
            break;
        case C_QZ_GET_NOTICE_QZ_KIND:
            C_QZ_GET_NOTICE_QZ(socketid, d);
            break;
        default:
            break;
    }
}

void Login::C_QZ_LOGIN_QZ(unsigned socketid, Talvik::Data& d) {
    if (d["key"].ToString().empty()) {
        Talvik::Printer()->Print("Login::C_QZ_LOGIN_QZ 错误1");
        return;
    }
    if (!Talvik::SSingleton<QubiaoManager>::Instance()->IsExist(d["yuanshiquhao"].ToInt())) {
        Talvik::Printer()->Print("Login::C_QZ_LOGIN_QZ 错误2");
        return;
    }
    d["socketid"] = socketid;
    // Without the account server the request would vanish; the client may try again.
    if (!AccountServer()->IsConnect() || !AccountServer()->SendData(QZ_AS_LOGIN, &d)) {
        Talvik::Printer()->Print("Login::C_QZ_LOGIN_QZ 未连接AccountServer,登录被丢弃");
        return;
    }
    accountAnswers_.Asked(socketid);
}

void Login::ForgetGate(int gateIndex) {
    accountAnswers_.GateGone(gateIndex);
}

void Login::ForgetClient(unsigned socketid) {
    accountAnswers_.ClientLeft(socketid);
}

void Login::ForgetAccountRequests() {
    accountAnswers_.LinkDown();
}

void Login::C_QZ_GET_NOTICE_QZ(unsigned socketid, Talvik::Data& /*d*/) {
    // The notices for every zone (zone 0), never those of one zone.
    Talvik::Data list;
    if (noticeSource_) {
        list = noticeSource_(0);
    } else {
        list.SetType(Talvik::DATA_TABLE);
    }
    SendToClient(socketid, QZ_C_GET_NOTICE_QZ_KIND, list);
}

void Login::AS_QZ_LOGIN(Talvik::Data& d) {
    const unsigned socketid = d["socketid"].ToUInt();
    // Only an answer to a request of the client now on that key counts.
    switch (accountAnswers_.Answered(socketid)) {
        case AccountAnswers::Verdict::kUnrequested:
            Talvik::Printer()->Print("Login::AS_QZ_LOGIN 忽略未请求的应答,socketid=%u", socketid);
            return;
        case AccountAnswers::Verdict::kSkipped:
            Talvik::Printer()->Print("Login::AS_QZ_LOGIN 忽略已离开客户端的应答,socketid=%u",
                                     socketid);
            return;
        case AccountAnswers::Verdict::kAwaited:
            break;
    }
    // Refused only once counted: an answer dropped uncounted would stay awaited, and after
    // a leave would be skipped in place of a new connection's own.
    if (Talvik::SSingleton<DBInterface>::Instance()->Blocked()) {
        // A login would make a player whose rows could not be kept.
        Talvik::Printer()->Print("LogicDBServer待发送语句超过上限,拒绝登录");
        return;
    }
    if (!IsOnline(socketid)) {
        return;
    }
    // A missing code must not read as accepted, nor a missing account as account 0.
    if (!d.HaveKey("code") || !d.HaveKey("accountid")) {
        Talvik::Printer()->Print("Login::AS_QZ_LOGIN 错误,缺少code或accountid");
        return;
    }
    if (d["code"].ToInt() == 1) {
        return;
    }
    const int64_t accountid = d["accountid"].ToNumber();
    const int yuanshiquhao = d["yuanshiquhao"].ToInt();
    // A zone outside the bounds would give another account's player id; a zone the table
    // lacks gives a new player no current zone.
    if (yuanshiquhao < QubiaoManager::kMinQu || yuanshiquhao > QubiaoManager::kMaxQu ||
        !Talvik::SSingleton<QubiaoManager>::Instance()->IsExist(yuanshiquhao)) {
        Talvik::Printer()->Print("Login::AS_QZ_LOGIN 错误,区号%d不存在", yuanshiquhao);
        return;
    }
    const int64_t playerid = MakePlayerId(accountid, yuanshiquhao);
    d["playerid"] = playerid;
    Talvik::SSingleton<LoadManager>::Instance()->Load(playerid, this, &Login::OnPlayerLoaded, &d,
                                                      &Login::OnLoadFailed);
}

void Login::OnLoadFailed(Talvik::Data d) {
    Talvik::Printer()->Print("Login::OnLoadFailed 加载玩家%" PRId64 "失败,登录被丢弃",
                             d["playerid"].ToNumber());
}

void Login::OnPlayerLoaded(Player* player, Talvik::Data d) {
    const unsigned socketid = d["socketid"].ToUInt();
    if (!IsOnline(socketid)) {
        return;
    }
    PlayerManager* players = Talvik::SSingleton<PlayerManager>::Instance();
    const int64_t playerid = d["playerid"].ToNumber();
    // One connection is one player: a second account answered on the same connection
    // must not take it over.
    if (Player* bound = players->GetSocketPlayer(socketid);
        bound != nullptr && bound->GetPlayerID() != playerid) {
        Talvik::Printer()->Print("Login::OnPlayerLoaded 错误,连接%u已属于玩家%" PRId64, socketid,
                                 bound->GetPlayerID());
        return;
    }
    Talvik::Data r;
    if (player != nullptr) {
        if (player->IsOnline()) {
            players->OnClientLeave(player->GetSocketID());
        }
        BaseInfo* base = player->GetLogic<BaseInfo>();
        if (base->IsForbid()) {
            return;
        }
        player->SetSocketID(socketid);
        players->SetSocketPlayer(socketid, player);
        Talvik::SSingleton<HuoYueRenShu>::Instance()->Add(base->GetQuhao(), playerid);
        r["isfirstlogin"] = 0;
    } else {
        // Its row could not be kept: the player would vanish at the next start.
        if (Talvik::SSingleton<DBInterface>::Instance()->Blocked()) {
            Talvik::Printer()->Print("LogicDBServer待发送语句超过上限,拒绝登录");
            return;
        }
        player = new Player(playerid);
        player->SetSocketID(socketid);
        const int yuanshiquhao = d["yuanshiquhao"].ToInt();
        const stQu* zone = Talvik::SSingleton<QubiaoManager>::Instance()->GetQu(yuanshiquhao);
        const int quhao = zone != nullptr ? zone->quhao : yuanshiquhao;
        BaseInfo* base = player->GetLogic<BaseInfo>();
        base->SetAccountId(d["accountid"].ToNumber());
        base->SetQuhao(quhao);
        base->SetYuanshiQuhao(yuanshiquhao);
        base->SetAccountType(d["accounttype"].ToInt());
        const Gold* gold = player->GetLogic<Gold>();
        const AT* at = player->GetLogic<AT>();
        Talvik::SSingleton<DBInterface>::Instance()->Exec(
            "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,gold,silver,"
            "bindgold,at) values(%" PRId64 ",%" PRId64 ",%d,%d,%d,%d,%d,%d,%d)",
            playerid, base->GetAccountId(), quhao, yuanshiquhao, base->GetAccountType(),
            gold->GetGold(), gold->GetSilver(), gold->GetBindgold(), at->GetStoredAT());
        players->AddPlayer(player);
        player->GetPLogicManager()->DBReadEmpty();
        Talvik::SSingleton<EveryHourLog>::Instance()->AddRegNum(quhao);
        Talvik::SSingleton<HuoYueRenShu>::Instance()->Add(quhao, playerid);
        r["isfirstlogin"] = 1;
    }
    r["code"] = 0;
    r["info"] = player->GetInfo();
    SendToClient(socketid, QZ_C_LOGIN_QZ_KIND, r);
    player->SetState(1);
}
