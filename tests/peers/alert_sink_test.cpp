/*
 * Checks AlertSink, which stores each complete raw HTTP request and replies to it with a fixed
 * empty 200 text answer. One test sends two POSTs over one connection, the first split across two
 * writes, and checks that both are stored byte for byte in order. The other test sends a negative
 * Content-Length and expects the link closed with nothing stored.
 */
#include "tools/peers/alert_sink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "peers/peer_fixture.h"

namespace {

using korvath_peers::AlertSink;
using korvath_test::PeerSocket;

constexpr const char* kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n";

// Content-Length is body.size(), so each non-ASCII byte in the body counts once.
std::string Post(const std::string& body) {
    return "POST /YuJing.aspx HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1:80\r\n"
           "Content-Type: text/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(AlertSinkTest, RequestsAreRecordedAsTheyCameAndAnswered200) {
    AlertSink sink;
    ASSERT_TRUE(sink.Start(korvath_test::FreePort()));
    PeerSocket link = PeerSocket::Connect(sink.Port());
    ASSERT_TRUE(link.Valid());
    const std::string first = Post("{\"phone\":\"1\",\"str\":\"\xBE\xAF\xB1\xA8\"}");
    const std::string second = Post("{}");
    // The first in two pieces: only the whole request counts.
    ASSERT_TRUE(link.WriteAll(first.substr(0, 20)));
    // The split at byte 20 falls inside the request line, so nothing may be stored or answered
    // until the second piece arrives.
    ASSERT_TRUE(link.WriteAll(first.substr(20)));
    EXPECT_EQ(link.ReadExact(strlen(kAnswer)), kAnswer);
    ASSERT_TRUE(link.WriteAll(second));
    EXPECT_EQ(link.ReadExact(strlen(kAnswer)), kAnswer);
    ASSERT_TRUE(sink.WaitRequests(2));
    ASSERT_EQ(sink.Requests().size(), 2u);
    EXPECT_EQ(sink.Requests()[0], first);  // the header keeps its capitals
    EXPECT_EQ(sink.Requests()[1], second);
    // BodyOf returns what follows the blank line that ends the headers, with the raw bytes kept.
    EXPECT_EQ(AlertSink::BodyOf(sink.Requests()[0]),
              "{\"phone\":\"1\",\"str\":\"\xBE\xAF\xB1\xA8\"}");
}

TEST(AlertSinkTest, ARequestPastTheLimitsClosesTheLinkAndIsNotRecorded) {
    AlertSink sink;
    ASSERT_TRUE(sink.Start(korvath_test::FreePort()));
    PeerSocket link = PeerSocket::Connect(sink.Port());
    ASSERT_TRUE(link.Valid());
    // A Content-Length of -1 cannot be honoured, so the link is closed without a 200 answer.
    ASSERT_TRUE(link.WriteAll("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n"));
    EXPECT_TRUE(link.WaitClosed());
    EXPECT_TRUE(sink.Requests().empty());
}

}  // namespace
