/*
 * Implements what every GM web operation shares: the replies, the operation log row, and putting a
 * run off until its player is loaded. Replies go to HttpManager::Send on the connection the object
 * holds, and Success strips the top-level secrets from any fields it echoes. When a run needs a
 * player who is not in memory, FindPlayer saves the connection and request with the load and
 * returns null. OnPlayerLoaded later puts both back and calls Run again with afterLoad_ set, so a
 * second miss is answered instead of loading again.
 */
#include "game/services/http.h"

#include "framework/foundation/print_sys.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/core/load/load_manager.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player_manager.h"
#include "game/services/gm_request.h"
#include "game/services/http_manager.h"

void Http::Send(const Talvik::Data* reply) {
    Talvik::SSingleton<HttpManager>::Instance()->Send(connection, reply);
}

void Http::Success(const Talvik::Data* extra) {
    // The request may be given back as the extra fields: its secrets are never echoed.
    Talvik::Data reply = extra != nullptr ? gm_request::WithoutSecrets(*extra) : Talvik::Data();
    reply["code"] = "success";
    Send(&reply);
}

void Http::Error(const char* text, int errorcode) {
    Talvik::Data reply;
    reply["code"] = "error";
    reply["errorstring"] = text != nullptr ? text : "";
    reply["errorcode"] = errorcode;
    Send(&reply);
}

void Http::LogOperate() {
    std::string gmaccount = gm_request::Text(request, "gmaccount");
    // Only ASCII A to Z are lowered, so one account typed in different cases logs as one account;
    // GBK bytes are left as they are.
    for (char& c : gmaccount) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const std::string data = Talvik::SSerialize::ToString(gm_request::MaskSecrets(request));
    Talvik::SSingleton<DBInterface>::Instance()->ExecLog(
        "insert Log_WebOperate(protocol,gmaccount,data) values(%s,%s,%s)",
        Talvik::QuoteSql(gm_request::Text(request, "protocol")).c_str(),
        Talvik::QuoteSql(gmaccount).c_str(), Talvik::QuoteSql(data).c_str());
}

void Http::LoadPlayer(int64_t playerid) {
    // Not "socketid": the load drops the waiters of a gate whose link closed by that
    // field, and a web connection is no gate's client.
    Talvik::Data saved;
    saved["connection"] = connection;
    saved["data"] = request;
    Talvik::SSingleton<LoadManager>::Instance()->Load<Http>(playerid, this, &Http::OnPlayerLoaded,
                                                            &saved);
}

void Http::OnPlayerLoaded(Player* player, Talvik::Data saved) {
    // Both members are put back before Run because the same singleton may have served other
    // requests while the load was pending.
    connection = saved["connection"].ToUInt();
    request = saved["data"];
    if (player == nullptr) {
        Error("没有此玩家", -1);
        return;
    }
    afterLoad_ = true;
    Talvik::Data run = request;
    Run(run);
    afterLoad_ = false;
}

Player* Http::FindPlayer(int64_t playerid) {
    Player* player = Talvik::SSingleton<PlayerManager>::Instance()->GetPlayer(playerid);
    if (player != nullptr) {
        return player;
    }
    if (afterLoad_) {
        // Loaded, yet gone again: answered, never loaded a second time.
        Error("没有此玩家", -1);
    } else {
        LoadPlayer(playerid);
    }
    return nullptr;
}

bool Http::NumberSetting(NumberSettingName name, int64_t* value) {
    // Unlike ReadNumberSetting, this also sends the error reply, so a caller only has to return on
    // false.
    if (!ReadCheckedSetting(name, value)) {
        Error(HttpManager::kBadSetting, -1);
        return false;
    }
    return true;
}
