// The bots' GM web requests: the key and the GM password come from the run folder's
// settings (the last file read wins, as in the server), go in the request's body, and
// never into what a failure reports.
#include "tools/bots/gm_client.h"

#include <gtest/gtest.h>

#include <string>

#include "support/net_peer.h"
#include "support/work_folder.h"
#include "tools/peers/alert_sink.h"

namespace {

using korvath_test::WorkFolder;

class GmClientTest : public ::testing::Test {
  protected:
    GmClientTest() {
        folder_.Write("Lua/server.lua", "-- web_key = \"commented\"\nweb_korvath_port = 9300\n");
        folder_.Write("Lua_Private/keys.lua",
                      "web_key = \"bundled-key\"\ngm_default_psw = \"s3cret-psw\"\n");
        folder_.Write("Lua_Private/zz_run.lua", "web_key = \"run-key\"  -- this run's\n");
    }

    WorkFolder folder_;
};

TEST_F(GmClientTest, SettingsAreReadAsTheServerReadsThem) {
    const struct {
        const char* name;
        const char* value;
    } rows[] = {
        {"web_key", "run-key"},
        {"gm_default_psw", "s3cret-psw"},
        {"web_korvath_port", "9300"},
        {"missing", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(korvath_bots::ReadSetting(folder_.Path(), row.name), row.value);
    }
}

TEST_F(GmClientTest, ARequestCarriesTheSecretsAndAFailureDoesNotShowThem) {
    korvath_peers::AlertSink web;
    ASSERT_TRUE(web.Start(korvath_test::FreePort()));
    korvath_bots::GmClient gm(folder_.Path(), web.Port());
    Talvik::Data fields;
    fields["playerid"] = 1000001001;
    Talvik::Data reply;
    std::string error;
    // The sink answers 200 with no body: not a success.
    EXPECT_FALSE(gm.Request("addgold", fields, &reply, &error));
    ASSERT_TRUE(web.WaitRequests(1));
    const std::string body = korvath_peers::AlertSink::BodyOf(web.Requests()[0]);
    for (const char* part :
         {"\"key\":\"run-key\"", "\"protocol\":\"addgold\"", "\"gmaccount\":\"qu8\"",
          "\"gmpsw\":\"s3cret-psw\"", "\"playerid\":1000001001"}) {
        EXPECT_NE(body.find(part), std::string::npos) << part << " in " << body;
    }
    EXPECT_EQ(error.find("s3cret-psw"), std::string::npos) << error;
    EXPECT_EQ(error.find("run-key"), std::string::npos) << error;
}

}  // namespace
