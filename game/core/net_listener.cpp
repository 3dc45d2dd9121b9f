#include "game/core/net_listener.h"

#include <time.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "framework/foundation/clock.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/db/db_error.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "framework/runtime/loaders/xml_manager.h"
#include "framework/runtime/loop/s_timer.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/http_client.h"
#include "framework/runtime/net/http_server.h"
#include "game/battle/value_skill.h"
#include "game/battle/virtual_player_manager.h"
#include "game/config/excel_tables.h"
#include "game/config/skill_e.h"
#include "game/config/skill_xml.h"
#include "game/config/xml_tables.h"
#include "game/core/core_settings.h"
#include "game/core/gate/game_gate_manager.h"
#include "game/core/gm/gm.h"
#include "game/core/load/load_manager.h"
#include "game/core/load/msg_db_server.h"
#include "game/core/login/login.h"
#include "game/core/peers/db_interface.h"
#include "game/core/peers/unsent_file.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "game/core/preload.h"
#include "game/core/registry/m_logic_manager.h"
#include "game/core/registry/s_logic_manager.h"
#include "game/core/registry/select_player.h"
#include "game/core/stats/public_timer.h"
#include "game/core/zone/qubiao_manager.h"

namespace {

Talvik::LuaSys* Lua() {
    return Talvik::SSingleton<Talvik::LuaSys>::Instance();
}

DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

// <chrono> does not compile under the GBK execution character set: the steady clock
// and pauses come from the C library.
int64_t SteadyMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PauseMilliseconds(int64_t milliseconds) {
    timespec pause{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

// The caller id of the alert's web request.
constexpr int kAlertCaller = 1;
// The start-up database connection's login time-out.
constexpr int kOpenTimeoutSeconds = 600;

}  // namespace

NetListener::NetListener()
    : logicDb_("LogicDBServer", Talvik::SSingleton<Talvik::Client, 3>::Instance(),
               Talvik::SSingleton<Talvik::STimer>::Instance()),
      log_("LogServer", Talvik::SSingleton<Talvik::Client, 4>::Instance(),
           Talvik::SSingleton<Talvik::STimer>::Instance()),
      account_("AccountServer", Talvik::SSingleton<Talvik::Client, 0>::Instance(),
               Talvik::SSingleton<Talvik::STimer>::Instance()) {}

NetListener::~NetListener() = default;

void NetListener::Start() {
    started_ = RunStart();
}

bool NetListener::RunStart() {
    Talvik::PrintSys* out = Talvik::Printer();
    // 1. Settings: the shared ones, then the private ones over them.
    Lua()->Init();
    Lua()->LoadFolder("Lua");
    Lua()->LoadFolder("Lua_Private");
    if (!CheckSettings(Lua(), CoreSettings())) {
        out->Print("服务器启动失败");
        return false;
    }
    // 2.
    RegisterCommands();
    // 3. The XML tables.
    RegisterXmlTables(Talvik::SSingleton<Talvik::XMLManager>::Instance());
    // 4.
    if (!CheckStart()) {
        out->Print("服务器启动失败");
        return false;
    }
    // 5. The workbook tables, the gate list first.
    Talvik::ExcelManager* excel = Talvik::SSingleton<Talvik::ExcelManager>::Instance();
    excel->SetPath("Excel/");
    RegisterExcelTables(excel);
    // 6.
    if (!InitAttackSkill()) {
        out->Print("服务器启动失败");
        return false;
    }
    // An entry without its opponent is printed and left out; its battle is refused
    // when asked for, and the rest of the game runs.
    LoadVirtualPlayers();
    // 7. The peers, each required. The logic database link is never reset for what it
    // holds: a peer that stops reading is a slow database, and the statements wait in
    // the backlog, which bounds them, while the link holds only its window.
    logicDb_.GetClient()->SetSendQueueLimit(Talvik::Client::kNoSendQueueLimit);
    DBInterface* db = Db();
    db->Backlog().SetLimit(static_cast<uint64_t>(SettingNumber("dbserver_backlog_bytes")));
    db->SetOverflowHook([this] { Alert("逻辑服务器待发送SQL超过上限,暂停处理客户端消息"); });
    // A load request, or its answer, may have been lost with a dropped link; once the
    // statements made before it have gone, every load still waiting is asked again.
    db->SetReplayedHook([] { Talvik::SSingleton<LoadManager>::Instance()->ResendAll(); });
    if (!ConnectPeer(logicDb_, "server_dbserver_port", "dbserver_ip", "正在连接LogicDBServer",
                     "连接LogicDBServer失败", "连接LogicDBServer成功") ||
        !ConnectPeer(log_, "server_logserver_port", "logserver_ip", "正在连接LogServer",
                     "连接LogServer失败", "连接LogServer成功") ||
        !ConnectPeer(account_, "server_accountserver_port", "accountserver_ip",
                     "正在连接AccountServer", "连接AccountServer失败", "连接AccountServer成功")) {
        return false;
    }
    // 8 to 10.
    if (!ReadDatabase()) {
        return false;
    }
    databaseRead_ = true;
    // 11.
    Talvik::SSingleton<PublicTimer>::Instance();
    // 12.
    Talvik::SSingleton<MLogicManager>::Instance()->OnStart();
    // 13. The back office's listener; a port that cannot be opened leaves the server
    // without it but running.
    out->Print("正在启动网站监听");
    const int webPort = static_cast<int>(SettingNumber("web_korvath_port"));
    try {
        Talvik::SSingleton<Talvik::HttpServer>::Instance()->Start(webPort, 100, 100);
    } catch (int) {
        out->Print("网站监听端口%d无法打开,服务器在没有网站监听的情况下继续启动", webPort);
    }
    // 14. Every gate of the list; from here the zone table's news goes to them too.
    gates_ = Talvik::SSingleton<GameGateManager>::Instance();
    // A gate gone takes its clients' unanswered logins and loads with it.
    gates_->AddGateGoneHook([](int index) {
        Talvik::SSingleton<LoadManager>::Instance()->ForgetGate(index);
        Talvik::SSingleton<Login>::Instance()->ForgetGate(index);
    });
    // 15.
    out->Print("服务器启动完毕");
    return true;
}

bool NetListener::ConnectPeer(PeerLink& link, NumberSettingName portKey, TextSettingName hostKey,
                              const char* connecting, const char* failed, const char* connected) {
    Talvik::PrintSys* out = Talvik::Printer();
    out->Print("%s", connecting);
    const int port = static_cast<int>(SettingNumber(portKey));
    const std::string host = SettingText(hostKey);
    if (!link.ConnectAtStart(host, port)) {
        out->Print("%s", failed);
        return false;
    }
    if (&link == &logicDb_) {
        Db()->OnLinkUp();
    }
    out->Print("%s", connected);
    return true;
}

bool NetListener::ReadDatabase() {
    Talvik::PrintSys* out = Talvik::Printer();
    Talvik::SConnection* connection = Talvik::SSingleton<Talvik::SConnection>::Instance();
    out->Print("正在连接数据库");
    try {
        connection->SetOdbcDriver(SettingText("dbserver_odbc_driver").c_str());
        connection->OpenSqlServer(SettingText("dbserver_ip").c_str(),
                                  SettingText("dbserver_dbname").c_str(),
                                  SettingText("dbserver_user").c_str(),
                                  SettingText("dbserver_password").c_str(), kOpenTimeoutSeconds);
        out->Print("完毕");
        // 9.
        Talvik::SSingleton<QubiaoManager>::Instance()->Load();
        Talvik::SSingleton<MLogicManager>::Instance()->DBRead();
        Talvik::SSingleton<SLogicManager>::Instance()->DBRead();
        Talvik::SSingleton<GM>::Instance()->Load();
        YuJiaZai();
    } catch (const Talvik::DbError& error) {
        // The driver's lines are printed already; the server stays up for the console.
        out->Print("%s", error.what());
        connection->Close();
        out->Print("服务器启动失败");
        return false;
    }
    // 10. Never read directly again.
    connection->Close();
    return true;
}

bool NetListener::CheckStart() {
    return true;
}

bool NetListener::InitAttackSkill() {
    // Every hero without a skill of its own attacks with it, so a battle cannot be fought
    // without it: start-up ends instead of fighting with a skill that does nothing.
    tinyxml2::XMLElement* entry = Talvik::SSingleton<Skill_xml>::Instance()->Get(1);
    if (entry == nullptr) {
        Talvik::Printer()->Print(
            "NetListener::InitAttackSkill 错误1,Skill.xml没有默认攻击,tempid=1");
        return false;
    }
    if (Talvik::SSingleton<Skill_E>::Instance()->Get(1) == nullptr) {
        Talvik::Printer()->Print("NetListener::InitAttackSkill 错误2,Skill_E没有默认攻击,tempid=1");
        return false;
    }
    Talvik::SSingleton<AttackSkill>::Instance()->ReadXml(entry);
    return true;
}

bool NetListener::LoadVirtualPlayers() {
    return Talvik::SSingleton<VirtualPlayerManager>::Instance()->Load();
}

void NetListener::YuJiaZai() {
    const int64_t count = SettingNumber("def_korvath_yujiazai");
    if (count <= 0) {
        return;  // nothing is asked of the managers either
    }
    Preload(Talvik::SSingleton<Talvik::SConnection>::Instance(), count,
            Talvik::SSingleton<MLogicManager>::Instance()->GetPreloadPlayers(),
            Talvik::SSingleton<SelectPlayer>::Instance()->GetTables(), AddPreloadedPlayer);
}

void NetListener::Alert(const char* text) {
    Talvik::Printer()->Print("警报:%s", text);
    Talvik::Data body;
    body["phone"] = SettingText("def_phone_number");
    body["str"] = text;
    body["appkey"] = SettingText("def_phone_appkey");
    body["sdkappid"] = SettingText("def_phone_sdkappid");
    const std::string host = SettingText("houtai_ip");
    Talvik::SSingleton<Talvik::HttpClient>::Instance()->Post(
        kAlertCaller, host.c_str(), static_cast<int>(SettingNumber("houtai_port")), "/YuJing.aspx",
        &body, nullptr);
}

void NetListener::OnClientMsg(unsigned int key, int fid, int protocol, Talvik::Data& d) {
    if (Db()->Blocked()) {
        // No change may be taken that could not be kept: the message is dropped.
        if (!droppedWhileBlocked_) {
            Talvik::Printer()->Print("LogicDBServer待发送语句超过上限,客户端消息被丢弃");
            droppedWhileBlocked_ = true;
        }
        return;
    }
    droppedWhileBlocked_ = false;
    Talvik::SSingleton<PlayerManager>::Instance()->OnClientMsg(key, fid, protocol, d);
}

void NetListener::OnClientLeave(unsigned int key) {
    // The gate may give the id to a new connection: a login still waiting for an answer
    // goes with the client that asked, as with its gate.
    Talvik::SSingleton<LoadManager>::Instance()->ForgetClient(key);
    Talvik::SSingleton<Login>::Instance()->ForgetClient(key);
    Talvik::SSingleton<PlayerManager>::Instance()->OnClientLeave(key);
}

PeerLink* NetListener::LinkOf(Talvik::Client* client) {
    for (PeerLink* link : {&logicDb_, &log_, &account_}) {
        if (link->GetClient() == client) {
            return link;
        }
    }
    return nullptr;
}

void NetListener::OnClientSVar(int id, Talvik::Data& data, Talvik::Client* client) {
    if (client == logicDb_.GetClient()) {
        Talvik::SSingleton<Msg_DBServer>::Instance()->OnMsg(id, data);
        return;
    }
    if (client == account_.GetClient()) {
        if (id != 1) {
            return;
        }
        Talvik::SSingleton<Login>::Instance()->AS_QZ_LOGIN(data);
        return;
    }
    // Anything else, the log server included, is dropped.
    if (gates_ != nullptr && gates_->IsGateClient(client)) {
        gates_->OnRecv(id, data, client);
    }
}

void NetListener::OnClientConnect(Talvik::Client* client) {
    if (PeerLink* link = LinkOf(client)) {
        link->OnUp();
        if (link == &logicDb_) {
            Db()->OnLinkUp();
        }
        return;
    }
    if (gates_ != nullptr) {
        gates_->OnConnect(client);
    }
}

void NetListener::OnClientFaild(Talvik::Client* client) {
    if (PeerLink* link = LinkOf(client)) {
        Talvik::Printer()->Print(
            "重新连接%s失败,%llu秒后再试", link->Name().c_str(),
            static_cast<unsigned long long>(
                std::min(link->Delay() * 2, PeerLink::kMaxDelayMilliseconds) / 1000));
        link->OnTryFailed();
        return;
    }
    if (gates_ != nullptr) {
        gates_->OnConnectFail(client);
    }
}

void NetListener::OnClientClose(Talvik::Client* client) {
    if (client == logicDb_.GetClient()) {
        Db()->OnLinkDown();
        Alert("逻辑服务器与LogicDBServer断开连接");
        logicDb_.OnDown();
        return;
    }
    if (client == log_.GetClient()) {
        Talvik::Printer()->Print("警报:与LogServer连接断开");
        log_.OnDown();
        return;
    }
    if (client == account_.GetClient()) {
        Talvik::Printer()->Print("警报:与AccountServer连接断开");
        Talvik::SSingleton<Login>::Instance()->ForgetAccountRequests();
        account_.OnDown();
        return;
    }
    if (gates_ != nullptr) {
        gates_->OnClose(client);
    }
}

void NetListener::OnHttpServer(const char* request, int length, unsigned int connectionId,
                               Talvik::HttpServer* server) {
    if (server != Talvik::SSingleton<Talvik::HttpServer>::Instance() || !httpHandler_) {
        return;
    }
    httpHandler_(request, length, connectionId);
}

void NetListener::OnThreadFunResult(int /*funId*/, int /*callerId*/, Talvik::Data /*userData*/,
                                    const char* /*reply*/, int /*length*/) {}

void NetListener::OnThreadFunError(int /*funId*/, int callerId, Talvik::Data /*userData*/,
                                   int /*error*/) {
    Talvik::Printer()->Print("NetListener::OnThreadFunError %d", callerId);
}

void NetListener::Stop() {
    Talvik::PrintSys* out = Talvik::Printer();
    out->Print("正在调用GuanFu函数");
    // Every player in memory, online or not, then the server-wide managers. A manager
    // whose rows were never read would save its empty state over them.
    for (const auto& [id, player] : Talvik::SSingleton<PlayerManager>::Instance()->GetPlayers()) {
        player->GuanFu();
    }
    if (databaseRead_) {
        Talvik::SSingleton<MLogicManager>::Instance()->GuanFu();
    }
    out->Print("完毕");
    PauseMilliseconds(1000);
    DrainLogicDb();
    EndLinks();
}

void NetListener::EndLinks() {
    // The links are not closed here: an abortive close would discard what the kernel
    // still holds for the peer. The network layer's stop, after the main loop, flushes
    // every link and closes it gracefully, and closes the back-office listener.
    for (PeerLink* link : {&logicDb_, &log_, &account_}) {
        link->StopReconnecting();
    }
}

void NetListener::DrainLogicDb() {
    Talvik::Client* link = logicDb_.GetClient();
    DBInterface* db = Db();
    const int64_t deadline = SteadyMilliseconds() + kStopWaitMilliseconds;
    int64_t nextTry = SteadyMilliseconds();
    int64_t wait = PeerLink::kFirstDelayMilliseconds;
    // The main loop has ended its turn here, so the link's events are read off the link
    // itself. A link never reached at start-up is not waited for.
    while (logicDb_.IsKept()) {
        const bool up = link->IsConnect();
        if (!up) {
            db->OnLinkDown();
        } else if (!db->LinkUp()) {
            db->OnLinkUp();  // replays at once
        } else {
            db->Replay();
        }
        if (up && db->Backlog().Empty() && db->InFlight() == 0) {
            break;
        }
        const int64_t now = SteadyMilliseconds();
        if (now >= deadline) {
            break;
        }
        if (!up && now >= nextTry) {
            logicDb_.TryNow();
            nextTry = now + wait;
            wait = std::min<int64_t>(wait * 2, PeerLink::kMaxDelayMilliseconds);
        }
        PauseMilliseconds(1);
    }
    // What the peer acknowledged is its own; everything else stays here.
    db->EndLink();
    if (db->Backlog().Empty()) {
        return;
    }
    const Talvik::SYSTEMTIME now = Talvik::Clock::LocalNow();
    char path[128];
    std::snprintf(path, sizeof path, "%s_%04d.%02d.%02d_%02d.%02d.%02d.sql", kUnsentFilePrefix,
                  now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    if (!WriteUnsentFile(*db, path)) {
        exitStatus_ = kUnsentNotWritten;
    }
}
