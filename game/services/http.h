#pragma once
// The base of the GM web operations: one object per operation (its singleton), shared by
// every request of that operation. HttpManager sets the connection and a copy of the
// request before it calls Run; the operation replies at once with Success or Error, or,
// for a player not in memory, defers itself with LoadPlayer and runs again once the
// player is loaded, the saved connection and request put back first, so any number of
// deferred runs may wait at once. Main thread only; no lock.

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/core_settings.h"

class Player;

class Http {
  public:
    Http() = default;
    virtual ~Http() = default;
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    virtual void Run(Talvik::Data& /*request*/) {}

    // Replies on the object's connection (none: an empty body).
    void Send(const Talvik::Data* reply);
    // The given fields, less the secrets, then "code": "success".
    void Success(const Talvik::Data* extra);
    // {"code": "error", "errorstring": text ("" for null), "errorcode": errorcode}.
    void Error(const char* text, int errorcode);
    // The operation log row of the request, its secrets masked.
    void LogOperate();
    // Runs the operation again once the player is in memory; no reply now.
    void LoadPlayer(int64_t playerid);
    // The load's callback: the saved connection and request back, then Run, or
    // "没有此玩家" when there is no such player.
    void OnPlayerLoaded(Player* player, Talvik::Data saved);

    // The player with that id in memory. When it is not: the first run defers itself
    // (LoadPlayer), the run after the load answers "没有此玩家"; null either way.
    Player* FindPlayer(int64_t playerid);

    // A setting of the start-up list, read for this request. A missing or out-of-range
    // one is printed with its name and the request answered with an error; false then.
    bool NumberSetting(NumberSettingName name, int64_t* value);

    int flag = 0;
    unsigned int connection = 0;
    Talvik::Data request;

  private:
    // Set while the run after a load is under way: the player must be there by now.
    bool afterLoad_ = false;
};
