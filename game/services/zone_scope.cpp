/*
 * Pushes to one zone's online players through BroadcastQu, or to every online player through
 * Broadcast when quhao is 0.
 */
#include "game/services/zone_scope.h"

#include "framework/foundation/singleton.h"
#include "game/core/player/player_manager.h"

void PushToZone(int quhao, int fid, int protocol, Talvik::Data* d) {
    PlayerManager* players = Talvik::SSingleton<PlayerManager>::Instance();
    if (quhao != 0) {
        players->BroadcastQu(quhao, fid, protocol, d);
    } else {
        players->Broadcast(fid, protocol, d);
    }
}
