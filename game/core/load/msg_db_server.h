#pragma once
// What the logic database server sends (the SSingleton<Msg_DBServer>): load answers to
// the LoadManager, rename answers to the player who asked. Every other message is dropped.
// Main thread only; no fields.

#include "framework/foundation/data.h"

class Msg_DBServer {
  public:
    Msg_DBServer() = default;
    Msg_DBServer(const Msg_DBServer&) = delete;
    Msg_DBServer& operator=(const Msg_DBServer&) = delete;

    // Every message from the logic database server: 8 to OnLoad, 10 to DB_QZ_RENAME.
    void OnMsg(int id, Talvik::Data& data);
    // A load answer: LoadManager::OnLoad.
    void OnLoad(Talvik::Data& data);
    // A rename answer {"code", "name", "playerid"} for a player in memory; one for a player
    // not in memory is printed and ignored.
    void DB_QZ_RENAME(Talvik::Data& data);

    // The answer the client gets: {"code": 0, "name"} when the name may be used, else
    // {"code": 1}, whatever else came (no code at all included).
    static Talvik::Data RenameAnswer(Talvik::Data& data);
};
