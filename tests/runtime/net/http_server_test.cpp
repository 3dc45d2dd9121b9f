/*
 * Tests the request framer FrameHttpMessage on its own, then HttpServer on a loopback port. Feed
 * keeps a buffer and a searched offset across framer calls, clears the buffer on each completed
 * request (dropping any bytes behind it), and records how the stream stopped. The framing tests
 * feed streams whole and in pieces to show that the outcome does not depend on how bytes arrive.
 * The server tests connect real peers and read the posted SHttpServerMsg messages through
 * QueueReader. They check header lower-casing, what happens to bytes behind a request, limits that
 * reset a connection and print one console line, and replying on the given connection id.
 */
#include "framework/runtime/net/http_server.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "framework/runtime/loop/kong_zhi_tai.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/http_framing.h"
#include "framework/runtime/net/net_helper.h"
#include "support/net_peer.h"
#include "support/output_capture.h"
#include "support/recording_listener.h"
#include "support/watchdog.h"

namespace {

using korvath_test::PeerSocket;
using korvath_test::QueueReader;
using Talvik::FrameHttpMessage;
using Talvik::HttpCut;
using Talvik::HttpFrame;
using Talvik::HttpServer;
using Talvik::SHttpServerMsg;

// A POST of five body bytes: 44 bytes in all.
const std::string kPost = "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
// The form kPost takes once posted: header lower-cased. The body hello was lower case already, so
// kChunked is the case that shows the body keeps its case.
const std::string kPostLower = "post /x http/1.1\r\ncontent-length: 5\r\n\r\nhello";
// Its body HELLO stays upper case in the posted copy, which shows lower-casing stops at the end of
// the header.
const std::string kChunked =
    "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nHELLO\r\n0\r\n\r\n";

// What the listener does with a stream arriving in pieces of the given size: each
// posted request in order, and how the stream ended.
struct Fed {
    std::vector<std::string> posted;
    // The result of the last framer call; it stays kNeedMore if the stream was empty.
    HttpCut last = HttpCut::kNeedMore;
    std::string held;  // what waits for more bytes
};

// Appends piece bytes at a time and frames the whole buffer after each append. For example, the
// 44-byte kPost in pieces of 7 takes seven calls, the last adding 2 bytes. On kComplete it keeps
// the first frame.length bytes and clears the buffer; on any other result except kNeedMore it
// stops.
Fed Feed(const std::string& stream, size_t piece) {
    Fed fed;
    std::string buffer;
    // The framer's resume offset. It belongs to this one buffer and is back at 0 after a complete
    // request, as ARequestCompletesWithItsLastByte checks.
    uint32_t searched = 0;
    for (size_t at = 0; at < stream.size(); at += piece) {
        buffer += stream.substr(at, piece);
        const HttpFrame frame =
            FrameHttpMessage(buffer.data(), static_cast<uint32_t>(buffer.size()), &searched);
        fed.last = frame.result;
        if (frame.result == HttpCut::kComplete) {
            fed.posted.push_back(buffer.substr(0, frame.length));
            buffer.clear();
        } else if (frame.result != HttpCut::kNeedMore) {
            break;
        }
    }
    fed.held = buffer;
    return fed;
}

// The line before the blank line is size bytes ("GET /" is 5, then size - 5 As), so the whole
// string is size + 4; Header(8192) is 8196 bytes. size must be at least 5.
std::string Header(size_t size) {
    std::string line = "GET /" + std::string(size - 5, 'A');
    return line + "\r\n\r\n";
}

struct FramingCase {
    const char* name;
    std::string stream;
    std::vector<std::string> posted;
    HttpCut last;
    // Bytes behind a request are dropped with the receive that completes it, so what
    // follows a request depends on how the stream arrives: such cases come whole only.
    bool wholeOnly = false;
};

// Each case runs whole, in pieces of 7 and byte by byte unless wholeOnly is set. The posted
// requests and final result must match for every piece size.
TEST(HttpFraming, TheThreeRulesWholeSplitAndByteByByte) {
    const std::string get = "GET /Index?A=B HTTP/1.1\r\nHost: X\r\n\r\n";
    const std::string getLower = "get /index?a=b http/1.1\r\nhost: x\r\n\r\n";
    const std::string chunkedLower =
        "post /c http/1.1\r\ntransfer-encoding: chunked\r\n\r\n5\r\nHELLO\r\n0\r\n\r\n";
    // The cases fix the rules as they stand. Content-Length counts only with a blank after the
    // colon, or the request is header-only. A chunked request ends at a size line ending in 0, so
    // 10 ends it too, and it takes every held byte with it. A length may be padded and carry a
    // plus sign.
    const std::vector<FramingCase> cases = {
        {"content length", kPost, {kPostLower}, HttpCut::kComplete},
        {"body missing a byte", kPost.substr(0, 43), {}, HttpCut::kNeedMore},
        {"header not ended", "GET / HTTP/1.1\r\nHost: x\r\n\r", {}, HttpCut::kNeedMore},
        {"bytes behind a length are dropped",
         kPost + kPost + "tail",
         {kPostLower},
         HttpCut::kComplete,
         true},
        {"no blank after the colon: header only",
         "POST /x HTTP/1.1\r\nContent-Length:5\r\n\r\nhello",
         {"post /x http/1.1\r\ncontent-length:5\r\n\r\n"},
         HttpCut::kComplete,
         true},
        {"header only, the rest dropped", get + "GET /", {getLower}, HttpCut::kComplete, true},
        {"header only", get, {getLower}, HttpCut::kComplete},
        {"chunked, everything held",
         kChunked + "GET",
         {chunkedLower + "GET"},
         HttpCut::kComplete,
         true},
        {"chunked without its last chunk",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
         {},
         HttpCut::kNeedMore},
        {"a chunk size ending in 0 ends it too",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n",
         {"post / http/1.1\r\ntransfer-encoding: chunked\r\n\r\n10\r\n"},
         HttpCut::kComplete},
        {"padded and signed lengths",
         "PUT / HTTP/1.1\r\nContent-Length:  +2 \r\n\r\nab",
         {"put / http/1.1\r\ncontent-length:  +2 \r\n\r\nab"},
         HttpCut::kComplete},
        {"zero length",
         "PUT / HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
         {"put / http/1.1\r\ncontent-length: 0\r\n\r\n"},
         HttpCut::kComplete},
    };
    for (const FramingCase& c : cases) {
        // Whole, 7 bytes to split inside lines, and 1 byte to hit every boundary.
        for (size_t piece : {c.stream.size(), size_t{7}, size_t{1}}) {
            if (c.wholeOnly && piece != c.stream.size()) {
                continue;
            }
            const Fed fed = Feed(c.stream, piece);
            EXPECT_EQ(fed.posted, c.posted) << c.name << ", pieces of " << piece;
            EXPECT_EQ(fed.last, c.last) << c.name << ", pieces of " << piece;
        }
    }
}

TEST(HttpFraming, ARequestCompletesWithItsLastByte) {
    // A chunked request is complete as soon as its last chunk's "0\r\n" is in.
    const std::string chunked = kChunked.substr(0, kChunked.size() - 2);
    for (const std::string& request : {kPost, chunked}) {
        SCOPED_TRACE(request);
        uint32_t searched = 0;
        std::string buffer;
        // Every prefix at least one byte short must give kNeedMore, with the same searched value
        // carried through all calls.
        for (size_t i = 0; i + 1 < request.size(); ++i) {
            buffer += request[i];
            ASSERT_EQ(
                FrameHttpMessage(buffer.data(), static_cast<uint32_t>(buffer.size()), &searched)
                    .result,
                HttpCut::kNeedMore)
                << request << " at " << i;
        }
        buffer += request.back();
        const HttpFrame frame =
            FrameHttpMessage(buffer.data(), static_cast<uint32_t>(buffer.size()), &searched);
        EXPECT_EQ(frame.result, HttpCut::kComplete);
        // length covers the whole request, so nothing is left behind it.
        EXPECT_EQ(frame.length, request.size());
        EXPECT_EQ(searched, 0u);  // ready for the next request
    }
}

TEST(HttpFraming, LimitsAndBadLengths) {
    const std::string post = "POST / HTTP/1.1\r\nContent-Length: ";
    struct Limit {
        const char* name;
        std::string stream;
        HttpCut last;
    };
    // Header(8192) (8196 bytes) completes and Header(8193) does not. Without a blank line, 8195
    // bytes still wait while 8196 fail. A length of 1048576 waits for its body; one more, or any
    // value past 32 or 64 bits, is too long. A minus sign, a missing digit or trailing text is
    // kBadLength.
    const std::vector<Limit> cases = {
        {"header of 8,192 bytes", Header(8192), HttpCut::kComplete},
        {"header of 8,193 bytes", Header(8193), HttpCut::kHeaderTooLong},
        {"8,195 bytes without a blank line", std::string(8195, 'a'), HttpCut::kNeedMore},
        {"8,196 bytes without a blank line", std::string(8196, 'a'), HttpCut::kHeaderTooLong},
        {"length 1,048,576", post + "1048576\r\n\r\n", HttpCut::kNeedMore},
        {"length 1,048,577", post + "1048577\r\n\r\n", HttpCut::kBodyTooLong},
        {"length past 64 bits", post + "99999999999999999999999999\r\n\r\n", HttpCut::kBodyTooLong},
        {"length 4,294,967,296", post + "4294967296\r\n\r\n", HttpCut::kBodyTooLong},
        {"negative length", post + "-1\r\n\r\nx", HttpCut::kBadLength},
        {"negative zero", post + "-0\r\n\r\n", HttpCut::kBadLength},
        {"no digits", post + "abc\r\n\r\n", HttpCut::kBadLength},
        {"empty length", post + "\r\n\r\n", HttpCut::kBadLength},
        {"digits then text", post + "5x\r\n\r\nhello", HttpCut::kBadLength},
        {"chunked body past 1 MiB",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(0x100001, 'a'),
         HttpCut::kBodyTooLong},
    };
    // Each case is fed whole and in 8192-byte pages, so every limit must also hold when its
    // boundary falls in a later receive.
    for (const Limit& c : cases) {
        EXPECT_EQ(Feed(c.stream, c.stream.size()).last, c.last) << c.name;
        EXPECT_EQ(Feed(c.stream, 8192).last, c.last) << c.name << " in pages";
    }
}

class HttpServerTest : public ::testing::Test {
  protected:
    HttpServerTest() {
        net_.Init(4);
        server_.SetBindAddress("127.0.0.1");
        port_ = korvath_test::FreePort();
        // Whatever Start prints is captured and discarded for the rest of this constructor.
        korvath_test::OutputCapture quiet;
        EXPECT_TRUE(server_.Start(port_, 100, 3));
    }

    // A connected peer; the server announces no connections, so none is awaited.
    PeerSocket Connect() {
        PeerSocket peer = PeerSocket::Connect(port_);
        EXPECT_TRUE(peer.Valid());
        return peer;
    }

    std::vector<SHttpServerMsg*> Requests() const {
        return reader_.Of<SHttpServerMsg>(Talvik::MSG_HTTP_SERVER);
    }
    static std::string Bytes(const SHttpServerMsg* msg) {
        return std::string(msg->request_.Get(), static_cast<size_t>(msg->request_.Length()));
    }

    // Declaration order is construction order: the queue needs the loop, the pool needs net_, and
    // the server needs net_, the pool and the queue.
    Talvik::MainThread loop_;
    Talvik::MsgSys queue_{&loop_};
    Talvik::NetHelper net_;
    Talvik::SHandlePool pool_{&net_};
    QueueReader reader_{&loop_, &queue_};
    HttpServer server_{&net_, &pool_, &queue_};
    int port_ = 0;
};

TEST_F(HttpServerTest, ARequestIsPostedLowerCasedAndTheConnectionStays) {
    PeerSocket peer = Connect();
    ASSERT_TRUE(peer.WriteAll(kPost));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_HTTP_SERVER));
    SHttpServerMsg* first = Requests()[0];
    EXPECT_EQ(Bytes(first), kPostLower);
    // The posted copy has a zero byte at index 44, one past the 44-byte request, so it also reads
    // as a C string.
    EXPECT_EQ(first->request_.Get()[44], '\0');
    EXPECT_EQ(first->server_, &server_);
    EXPECT_TRUE(server_.IsConnect(first->connectionId_));

    // Byte by byte on the same connection: posted once, when the last body byte is in.
    for (char byte : kPost) {
        ASSERT_TRUE(peer.WriteAll(std::string(1, byte)));
    }
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_HTTP_SERVER, 2));
    EXPECT_EQ(Bytes(Requests()[1]), kPostLower);
    EXPECT_EQ(Requests()[1]->connectionId_, first->connectionId_);
    EXPECT_EQ(reader_.Count(Talvik::MSG_HTTP_SERVER), 2u);
    // Nothing but the two requests was queued: no connect or close message came with them.
    EXPECT_TRUE(reader_.Types() == std::vector<int>(2, Talvik::MSG_HTTP_SERVER));
}

TEST_F(HttpServerTest, JoinedRequestsKeepOnlyTheFirstUnlessChunked) {
    PeerSocket peer = Connect();
    ASSERT_TRUE(peer.WriteAll(kPost + kPost));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_HTTP_SERVER));
    // The second went with the rest of the buffer: the next message is the chunked one,
    // whatever stands behind its last chunk included.
    ASSERT_TRUE(peer.WriteAll(kChunked + "GET / HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_HTTP_SERVER, 2));
    // A separate write shows the connection still frames normally after the chunked message took
    // the trailing GET.
    ASSERT_TRUE(peer.WriteAll("GET /Last HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_HTTP_SERVER, 3));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Bytes(requests[0]), kPostLower);
    // The GET carried inside the chunked message keeps its case; only the chunked request's own
    // header was lower-cased.
    EXPECT_EQ(Bytes(requests[1]),
              "post /c http/1.1\r\ntransfer-encoding: chunked\r\n\r\n5\r\nHELLO\r\n0\r\n\r\n"
              "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Bytes(requests[2]), "get /last http/1.1\r\n\r\n");
}

TEST_F(HttpServerTest, ABodyOfOneMebibyteIsPostedWhole) {
    PeerSocket peer = Connect();
    // 0x100000 is 1048576, the largest body the framer accepts.
    const std::string body(0x100000, 'b');
    const std::string request = "POST /big HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n" + body;
    ASSERT_TRUE(peer.WriteAll(request));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_HTTP_SERVER));
    EXPECT_EQ(Bytes(Requests()[0]), "post /big http/1.1\r\ncontent-length: 1048576\r\n\r\n" + body);
    // The buffer shrank back with the request gone and the next one is read as usual.
    ASSERT_TRUE(peer.WriteAll(kPost));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_HTTP_SERVER, 2));
    EXPECT_EQ(Bytes(Requests()[1]), kPostLower);
}

TEST_F(HttpServerTest, RequestsPastTheLimitsCloseTheConnectionWithALine) {
    const std::string post = "POST / HTTP/1.1\r\nContent-Length: ";
    struct Refused {
        std::string stream;
        const char* reason;
    };
    const std::vector<Refused> cases = {
        {Header(8193), "头部超过8192字节"},
        {std::string(20000, 'a'), "头部超过8192字节"},
        {post + "1048577\r\n\r\n", "正文超过1048576字节"},
        {post + "-5\r\n\r\nhello", "Content-Length不是有效长度"},
        {post + "five\r\n\r\nhello", "Content-Length不是有效长度"},
    };
    // Each case gets its own capture and connection. The server resets the connection, so the peer
    // sees ECONNRESET rather than a clean end, and exactly one line starting with the OnRecv
    // prefix names the reason.
    for (const Refused& c : cases) {
        korvath_test::OutputCapture capture;
        PeerSocket peer = Connect();
        ASSERT_TRUE(peer.WriteAll(c.stream));
        EXPECT_TRUE(peer.WaitClosed()) << c.reason;
        EXPECT_EQ(peer.LastReadError(), ECONNRESET);
        const std::vector<std::string> lines = capture.ConsoleLines();
        ASSERT_EQ(lines.size(), 1u) << c.reason;
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].rfind("HttpServer::OnRecv 连接", 0), 0u) << lines[0];
    }
    // None of the refused streams was posted; this is checked against what is queued at this
    // moment.
    reader_.TakeNow();
    EXPECT_EQ(reader_.Count(Talvik::MSG_HTTP_SERVER), 0u);
}

TEST_F(HttpServerTest, TheApplicationRepliesOnTheConnectionItWasGiven) {
    Talvik::KongZhiTai console(-1, &queue_);
    // The console's text goes to a sink that discards it.
    console.Writer().SetSinkForTest([](std::string_view) {});
    loop_.UseQueue(&queue_);
    korvath_test::RecordingListener listener(&console, &loop_);
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    // Replies from inside the listener's own callback, on the connection id it was handed, then
    // stops the loop so Run returns.
    listener.after = [&](const korvath_test::ListenerCall& call) {
        if (call.what == "HttpServer") {
            server_.Send(reply.data(), static_cast<unsigned int>(reply.size()), call.connectionId);
            loop_.Stop();
        }
    };
    PeerSocket peer = Connect();
    ASSERT_TRUE(peer.WriteAll("GET /Status HTTP/1.1\r\nHost: Gm\r\n\r\n"));
    // If no request arrives, the watchdog stops the loop so the test ends instead of hanging;
    // Fired tells the two endings apart.
    korvath_test::Watchdog dog([&] { loop_.Stop(); });
    loop_.Run(&listener);
    EXPECT_FALSE(dog.Fired());
    ASSERT_EQ(listener.Names(), std::vector<std::string>{"HttpServer"});
    EXPECT_EQ(listener.calls[0].bytes, "get /status http/1.1\r\nhost: gm\r\n\r\n");
    EXPECT_EQ(listener.calls[0].owner, &server_);
    // The reply reaches the same peer that sent the request.
    EXPECT_EQ(peer.ReadExact(reply.size()), reply);
    EXPECT_TRUE(server_.IsConnect(listener.calls[0].connectionId));  // nothing closes it
}

}  // namespace
