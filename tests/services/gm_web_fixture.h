#pragma once
// The GM web port of a running server, for the tests that drive it from outside: requests
// as the back office writes them, sent on loopback connections to the server's web port,
// and their replies read whole. The test's own thread only.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/server_fixture.h"
#include "framework/foundation/data.h"

namespace korvath_test {

using Talvik::Data;

inline constexpr unsigned kClient = 1;
inline constexpr int kZone = 5;
inline constexpr int64_t kPlayer = 42005;
inline constexpr const char* kUnknownPlayer = "99005";
// The bundled private settings' key and default GM password.
inline constexpr const char* kWebKey = "korvath-local-web-key";
inline constexpr const char* kGmPsw = "kqvte83mwp571906";

inline std::string Reply(const std::string& json) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=gb2312\r\nContent-Length: " +
           std::to_string(json.size()) + "\r\n\r\n" + json;
}
inline const std::string kOk = "{\"code\":\"success\"}";
inline std::string Err(const std::string& text, int code) {
    return "{\"code\":\"error\",\"errorstring\":\"" + text +
           "\",\"errorcode\":" + std::to_string(code) + "}";
}
inline std::string Refused(const std::string& text) {
    return "{\"code\":\"error\",\"errorstring\":\"" + text + "\"}";
}

// A body as the back office writes it, with the given key, account and password.
inline std::string Body(const std::string& protocol, const std::string& fields,
                        const std::string& gmaccount = "qu8", const std::string& gmpsw = kGmPsw,
                        const std::string& key = kWebKey) {
    std::string body = "{\"key\":\"" + key + "\",\"protocol\":\"" + protocol +
                       "\",\"gmaccount\":\"" + gmaccount + "\",\"gmpsw\":\"" + gmpsw + "\"";
    if (!fields.empty()) {
        body += "," + fields;
    }
    return body + "}";
}
inline std::string ForPlayer(const std::string& protocol, const std::string& fields,
                             const std::string& playerid = std::to_string(kPlayer)) {
    return Body(protocol, "\"playerid\":" + playerid + (fields.empty() ? "" : "," + fields));
}

inline std::string Post(const std::string& body) {
    return "POST /gm HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One whole reply: the header to its blank line, then as many bytes as it announces.
inline std::string ReadReply(PeerSocket& web) {
    std::string reply;
    while (reply.find("\r\n\r\n") == std::string::npos) {
        const std::string byte = web.ReadExact(1);
        if (byte.empty()) {
            return reply;
        }
        reply += byte;
    }
    const std::string name = "Content-Length: ";
    const size_t at = reply.find(name);
    if (at == std::string::npos) {
        return reply;
    }
    const size_t length = std::stoul(reply.substr(at + name.size()));
    return reply + web.ReadExact(length);
}

inline std::string BodyOf(const std::string& reply) {
    const size_t blank = reply.find("\r\n\r\n");
    return blank == std::string::npos ? std::string() : reply.substr(blank + 4);
}

class GmWebTest : public ServerFixture {
  protected:
    // The bundled database's notices and announcements go first: the ids start at 1.
    void StartWeb(const std::string& extra = "") {
        ExecOnGameDb("delete from NoticeManager");
        ExecOnGameDb("delete from PaomadengManager");
        StartServer("web_korvath_port = " + std::to_string(webPort_) + "\n" + extra);
    }
    // The request on a connection of its own, and its reply.
    std::string Ask(const std::string& request) {
        PeerSocket web = PeerSocket::Connect(webPort_);
        EXPECT_TRUE(web.Valid());
        EXPECT_TRUE(web.WriteAll(request));
        return ReadReply(web);
    }
    std::string AskBody(const std::string& body) { return Ask(Post(body)); }

    // Every statement the server sent before now has reached the logic database: the
    // link keeps its order, so once a later statement of ours arrived, so did they. Ours
    // flips zone 5's display flag between 2 and 3.
    void Settle() {
        flag_ = flag_ == 2 ? 3 : 2;
        const std::string mark =
            "update QuBiao set xianshibiaozhi=" + std::to_string(flag_) + " where yuanshiquhao=5";
        const size_t before = StatementsHolding(mark).size();
        AskBody(
            Body("setxianshibiaozhi", "\"quhao\":5,\"xianshibiaozhi\":" + std::to_string(flag_)));
        EXPECT_TRUE(Eventually([&] { return StatementsHolding(mark).size() > before; }));
    }
    Data Row(const std::string& sql) { return GameDbRow(sql); }
    int64_t PlayerColumn(const std::string& column) {
        return Row("select " + column +
                   " from Player where playerid=" + std::to_string(kPlayer))[column]
            .ToNumber();
    }
    // The client logs in as the test's player, online in zone 5.
    void LogInPlayer(unsigned client = kClient, const std::string& account = "42") {
        Data reply;
        ASSERT_TRUE(LogIn(client, account, kZone, &reply)) << server_->Output();
        ASSERT_EQ(reply["code"].ToInt(), 0);
    }
    // Every text the server wrote to its log files ("Korvath.txt" and the like).
    std::string LogFiles() {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            if (entry.is_regular_file() && entry.path().extension() == ".txt") {
                std::ifstream file(entry.path(), std::ios::binary);
                std::stringstream text;
                text << file.rdbuf();
                all += text.str();
            }
        }
        return all;
    }

    int webPort_ = FreePort();
    int flag_ = 1;
};

}  // namespace korvath_test
