#pragma once
// GM web requests for the bots' script: a POST to the server's GM web port whose body is
// the JSON-style text of a Data with the operation's fields and "key", "protocol",
// "gmaccount" and "gmpsw" added. The key and the GM password are read from the run
// folder's settings and never printed. One caller thread; each request is one job of the
// client's own worker pool, waited for.

#include <memory>
#include <string>

#include "framework/foundation/data.h"
#include "framework/runtime/loop/fun_sys.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/http_client.h"

namespace korvath_bots {

// The text of a setting `name = "text"` (or `name = number`) in the run folder's Lua and
// Lua_Private files, the last one read winning as when the server reads them; "" when
// none sets it.
std::string ReadSetting(const std::string& runFolder, const std::string& name);

class GmClient {
  public:
    // The GM web port of the run, its "web_key", and the GM account with its password
    // ("qu8" and "gm_default_psw", the account made on an empty GM table).
    GmClient(const std::string& runFolder, int webPort);
    ~GmClient();
    GmClient(const GmClient&) = delete;
    GmClient& operator=(const GmClient&) = delete;

    // Sends the operation with its fields; true with the reply's Data when the server
    // answered with code "success". Otherwise false, with in *error what came back (the
    // request's secrets are never part of it).
    bool Request(const std::string& protocol, Talvik::Data fields, Talvik::Data* reply,
                 std::string* error);

  private:
    int port_;
    std::string key_;
    std::string account_ = "qu8";
    std::string password_;
    Talvik::MainThread wake_;  // only its wake event
    Talvik::MsgSys queue_{&wake_};
    Talvik::FunSys pool_{&queue_};
    Talvik::HttpClient client_{&pool_};
};

}  // namespace korvath_bots
