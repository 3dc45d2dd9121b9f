#include "game/core/load/msg_db_server.h"

#include <cinttypes>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/core/load/load_manager.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player_manager.h"
#include "game/modules/player/base_info.h"

void Msg_DBServer::OnMsg(int id, Talvik::Data& data) {
    switch (id) {
        case DBInterface::DB_QZ_PLAYER_DATA:
            OnLoad(data);
            return;
        case DBInterface::DB_QZ_RENAME:
            DB_QZ_RENAME(data);
            return;
        default:
            return;
    }
}

void Msg_DBServer::OnLoad(Talvik::Data& data) {
    Talvik::SSingleton<LoadManager>::Instance()->OnLoad(data);
}

Talvik::Data Msg_DBServer::RenameAnswer(Talvik::Data& data) {
    Talvik::Data answer;
    // A missing code must not read as "the name may be used".
    const bool free =
        data.HaveKey("code") && data["code"].IsNumber() && data["code"].ToNumber() == 0;
    answer["code"] = free ? 0 : 1;
    if (free) {
        answer["name"] = data["name"].ToString();
    }
    return answer;
}

void Msg_DBServer::DB_QZ_RENAME(Talvik::Data& data) {
    const int64_t playerid = data["playerid"].ToNumber();
    Player* player = Talvik::SSingleton<PlayerManager>::Instance()->GetPlayer(playerid);
    if (player == nullptr) {
        // Only a player in memory asks; an answer for anyone else is not ours to act on.
        Talvik::Printer()->Print("Msg_DBServer::DB_QZ_RENAME 玩家%" PRId64 "不在内存中,已忽略",
                                 playerid);
        return;
    }
    Talvik::Data answer = RenameAnswer(data);
    BaseInfo* base = player->GetLogic<BaseInfo>();
    if (base == nullptr) {
        return;
    }
    if (answer["code"].ToInt() == 0) {
        base->SetName(answer["name"].ToString());
    }
    // Nothing goes out when the player is offline by then.
    base->SendToClient(BaseInfo::kRenameReply, answer);
}
