/*
 * Drives HttpClient against a loopback StandIn peer thread. Each test checks two things: the bytes
 * that reach the peer, and the single message the job posts back to the queue. A test builds the
 * request it expects, tells the StandIn that request's size so the peer thread reads exactly that
 * many bytes, then starts a Post or Add job on the FunSys pool. It waits through QueueReader for
 * either a result message or an error message. A result carries the reply with its header
 * lower-cased and its body untouched. An error carries kConnectFailed, kSendFailed or
 * kReplyFailed, which the test names call one, two and three.
 */
#include "framework/runtime/net/http_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/serialize.h"
#include "framework/platform/unique_fd.h"
#include "framework/runtime/loop/fun_sys.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "support/expect_assertion.h"
#include "support/net_peer.h"

namespace {

using korvath_test::Encode;
using korvath_test::PeerSocket;
using korvath_test::QueueReader;
using Talvik::Data;
using Talvik::HttpClient;
using Talvik::SThreadFunErrorMsg;
using Talvik::SThreadFunResultMsg;

// A peer standing in for the back office on 127.0.0.1: once told the request's size
// (which depends on its port), it accepts one connection, reads the request, writes its
// reply, and then either closes or waits until the client closes (so a reply can only be
// complete by its own rules). Its thread is joined by the destructor.
class StandIn {
  public:
    // kWaitForClient keeps the connection open after the reply and gathers anything more into
    // extra_ until the client closes. kClose drops the connection right after writing, which is
    // how a cut-off reply is produced.
    enum Ending { kWaitForClient, kClose };

    // The listener opens here, before any thread starts, so Port and Host are usable while the
    // expected request (and therefore its size) is being built.
    explicit StandIn(std::string reply, Ending ending = kWaitForClient)
        : listener_(PeerSocket::Listen()), reply_(std::move(reply)), ending_(ending) {}
    ~StandIn() { Join(); }

    int Port() const { return listener_.Port(); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(Port()); }
    // Call this once per StandIn, since it assigns thread_. requestSize must equal what the client
    // sends, because the request and the trailing Extra are split at that count.
    void Serve(size_t requestSize) {
        thread_ = std::thread([this, requestSize] {
            PeerSocket peer = listener_.Accept();
            request_ = peer.ReadExact(requestSize);
            // An empty reply writes nothing, so the peer either closes at once (kClose) or stays
            // silent until the client gives up (kWaitForClient).
            if (!reply_.empty()) {
                peer.WriteAll(reply_);
            }
            if (ending_ == kWaitForClient) {
                peer.WaitClosed(&extra_);
            }
        });
    }
    // The destructor calls this again after a test's own Join; joinable() is false by then, so the
    // second call does nothing.
    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // After Join: what the client sent, and anything it sent behind the request.
    const std::string& Request() const { return request_; }
    const std::string& Extra() const { return extra_; }

  private:
    PeerSocket listener_;
    std::string reply_;
    Ending ending_;
    std::string request_;
    std::string extra_;
    std::thread thread_;
};

// The one message a job posts.
template <class T>
T* Only(QueueReader& reader, int type) {
    // Waits until anything at all is queued, then expects exactly one message. Returns null when
    // that message is not of the asked type, so callers ASSERT_NE before using it.
    EXPECT_TRUE(reader.WaitFor([](const std::vector<Talvik::SMsg*>& all) { return !all.empty(); }));
    EXPECT_EQ(reader.All().size(), 1u);
    auto found = reader.Of<T>(type);
    return found.empty() ? nullptr : found[0];
}

class HttpClientTest : public ::testing::Test {
  protected:
    // The pool is started before any test posts a job. user_ is a two-field Data that tests
    // compare, via Encode, with the userData_ echoed back in each message.
    HttpClientTest() {
        pool_.Start();
        user_["alert"] = "db";
        user_["n"] = 7;
    }

    SThreadFunResultMsg* Result() {
        return Only<SThreadFunResultMsg>(reader_, Talvik::MSG_THREAD_FUN_RESULT);
    }
    SThreadFunErrorMsg* Error() {
        return Only<SThreadFunErrorMsg>(reader_, Talvik::MSG_THREAD_FUN_ERROR);
    }
    // The string is built from the pointer and Length, so embedded zero bytes are kept.
    static std::string Reply(const SThreadFunResultMsg* msg) {
        return std::string(msg->reply_.Get(), static_cast<size_t>(msg->reply_.Length()));
    }

    // Declaration order is construction order: the queue needs the loop, the reader and pool need
    // the queue, and the client needs the pool.
    Talvik::MainThread loop_;
    Talvik::MsgSys queue_{&loop_};
    QueueReader reader_{&loop_, &queue_};
    Talvik::FunSys pool_{&queue_};
    HttpClient client_{&pool_};
    Data user_;
};

TEST_F(HttpClientTest, PostSendsItsExactRequestAndGetsTheWholeReply) {
    Data body;
    body["code"] = 0;
    body["text"] = "掉线";
    // json.size() is a byte count, which differs from the character count here because body holds
    // non-ASCII text.
    const std::string json = Talvik::SSerialize::ToJson(body);
    StandIn standIn("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nDONE");
    // Fixes the header order: request line, Accept, Host with its port, Content-Type text/json,
    // Content-Length, a blank line, then the body.
    const std::string expected =
        "POST /gm/alert HTTP/1.1\r\nAccept: */*\r\nHost: " + standIn.Host() +
        "\r\nContent-Type: text/json\r\nContent-Length: " + std::to_string(json.size()) +
        "\r\n\r\n" + json;
    // The size depends on the port through the Host line, so serving can only start once expected
    // is built.
    standIn.Serve(expected.size());

    const int job = client_.Post(42, "127.0.0.1", standIn.Port(), "/gm/alert", &body, &user_);
    SThreadFunResultMsg* result = Result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->funId_, job);
    EXPECT_EQ(result->callerId_, 42);
    EXPECT_EQ(Encode(result->userData_), Encode(user_));
    // Status line and headers come back lower-cased while the body DONE keeps its case. The client
    // stops after the four bytes Content-Length gives, even though the peer keeps the connection
    // open.
    EXPECT_EQ(Reply(result), "http/1.1 200 ok\r\ncontent-length: 4\r\n\r\nDONE");
    standIn.Join();
    EXPECT_EQ(standIn.Request(), expected);
    // An empty Extra means the client sent nothing behind the request before closing.
    EXPECT_EQ(standIn.Extra(), "");
}

TEST_F(HttpClientTest, PostWithoutABodyEndsAfterTheHostLine) {
    StandIn standIn("HTTP/1.1 204 No Content\r\n\r\n");
    const std::string expected =
        "POST /ping HTTP/1.1\r\nAccept: */*\r\nHost: " + standIn.Host() + "\r\n\r\n";
    standIn.Serve(expected.size());

    const int job = client_.Post(1, "127.0.0.1", standIn.Port(), "/ping", nullptr, nullptr);
    SThreadFunResultMsg* result = Result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->funId_, job);
    // A null user pointer comes back as a nil userData_.
    EXPECT_TRUE(result->userData_.IsNil());
    EXPECT_EQ(Reply(result), "http/1.1 204 no content\r\n\r\n");
    standIn.Join();
    EXPECT_EQ(standIn.Request(), expected);
    EXPECT_EQ(standIn.Extra(), "");
}

TEST_F(HttpClientTest, AddSendsTheBytesAsGivenAndReadsAChunkedReply) {
    // The length 23 is given explicitly so the embedded NUL and the x behind it belong to the
    // request; the equality check at the end shows Add sent all 23 bytes.
    const std::string request("GET /raw HTTP/1.1\r\n\r\n\0x", 23);
    const std::string reply =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
    StandIn standIn(reply);
    standIn.Serve(request.size());
    client_.Add(5, "127.0.0.1", standIn.Port(), request.data(), static_cast<int>(request.size()),
                &user_);
    SThreadFunResultMsg* result = Result();
    ASSERT_NE(result, nullptr);
    // Only the status line is compared; how the chunked body appears in the result is not checked
    // here.
    EXPECT_EQ(Reply(result).substr(0, 17), "http/1.1 200 ok\r\n");
    standIn.Join();
    EXPECT_EQ(standIn.Request(), request);
}

TEST_F(HttpClientTest, NothingListeningIsErrorOne) {
    // Nothing is bound to this port, so the connect is refused.
    const int port = korvath_test::FreePort();
    const int job = client_.Post(9, "127.0.0.1", port, "/x", nullptr, &user_);
    SThreadFunErrorMsg* error = Error();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->funId_, job);
    EXPECT_EQ(error->callerId_, 9);
    EXPECT_EQ(error->error_, HttpClient::kConnectFailed);
    EXPECT_EQ(Encode(error->userData_), Encode(user_));
}

TEST_F(HttpClientTest, AConnectThatNeverCompletesIsErrorOneAfterItsTimeOut) {
    // A listener whose accept queue is full drops further connection attempts unanswered.
    Talvik::platform::UniqueFd full(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname below reads the chosen port back.
    ASSERT_EQ(bind(full.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With a backlog of 0 and no accept ever called, the single filler connection below is enough
    // to occupy the queue.
    ASSERT_EQ(listen(full.Get(), 0), 0);
    socklen_t size = sizeof address;
    getsockname(full.Get(), reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);
    PeerSocket filler = PeerSocket::Connect(port);
    ASSERT_TRUE(filler.Valid());

    // Short time-outs make the unanswered connect end as kConnectFailed within a fraction of a
    // second instead of waiting on the system default.
    client_.SetTimeouts(200, 200);
    client_.Post(3, "127.0.0.1", port, "/x", nullptr, nullptr);
    SThreadFunErrorMsg* error = Error();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->error_, HttpClient::kConnectFailed);
}

// Each reply ends the job with code 3 and no result; with kClose the peer closes after it.
void ExpectReplyFailed(Talvik::MainThread* loop, Talvik::MsgSys* queue, HttpClient* client,
                       const std::vector<std::string>& replies, StandIn::Ending ending) {
    const std::string request = "GET / HTTP/1.1\r\n\r\n";
    for (const std::string& reply : replies) {
        // Each reply gets its own reader and StandIn, so a message or peer left over from one case
        // cannot count in the next. The StandIn destructor joins at the end of every iteration.
        QueueReader reader(loop, queue);
        StandIn standIn(reply, ending);
        standIn.Serve(request.size());
        client->Add(1, "127.0.0.1", standIn.Port(), request.data(),
                    static_cast<int>(request.size()), nullptr);
        auto* error = Only<SThreadFunErrorMsg>(reader, Talvik::MSG_THREAD_FUN_ERROR);
        // The first 60 bytes label the failing case, which keeps the 9000-byte case from flooding
        // the output.
        ASSERT_NE(error, nullptr) << reply.substr(0, 60);
        EXPECT_EQ(error->error_, HttpClient::kReplyFailed) << reply.substr(0, 60);
    }
}

TEST_F(HttpClientTest, APeerThatClosesBeforeTheReplyIsCompleteIsErrorThree) {
    ExpectReplyFailed(&loop_, &queue_, &client_,
                      {
                          "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",  // body cut off
                          "HTTP/1.1 200 OK\r\nContent-Le",                       // header cut off
                          "",                                                    // nothing at all
                      },
                      StandIn::kClose);
}

TEST_F(HttpClientTest, RepliesPastTheLimitsAreErrorThree) {
    // -1 is no valid length, 1048577 is one past 1048576, and 9000 bytes with no blank line never
    // end a header. The peer stays connected, so each failure comes from the client's own checks,
    // not from a close.
    ExpectReplyFailed(&loop_, &queue_, &client_,
                      {
                          "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
                          "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n",
                          std::string(9000, 'h'),  // no end of header in sight
                      },
                      StandIn::kWaitForClient);
}

TEST_F(HttpClientTest, ASilentPeerEndsTheJobAtItsTimeOutSoTheStopCannotHang) {
    const std::string request = "GET /slow HTTP/1.1\r\n\r\n";
    StandIn standIn("");
    standIn.Serve(request.size());
    // The short time-outs let the read from the silent peer end by itself.
    client_.SetTimeouts(200, 300);
    const int job = client_.Add(8, "127.0.0.1", standIn.Port(), request.data(),
                                static_cast<int>(request.size()), &user_);
    pool_.Stop();  // waits for the job, which ends by itself
    // Stop has already waited for the job, so TakeNow can collect the queue without waiting.
    reader_.TakeNow();
    auto errors = reader_.Of<SThreadFunErrorMsg>(Talvik::MSG_THREAD_FUN_ERROR);
    // One message in all, and that one is the error: the time-out posted no result besides it.
    ASSERT_EQ(reader_.All().size(), 1u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->funId_, job);
    EXPECT_EQ(errors[0]->error_, HttpClient::kReplyFailed);
    standIn.Join();
    EXPECT_EQ(standIn.Request(), request);
}

TEST_F(HttpClientTest, ARequestThePeerDoesNotTakeIsErrorTwo) {
    // Connected by the kernel but never accepted or read: the one send call stops at
    // the I/O time-out with part of the request still unsent.
    PeerSocket listener = PeerSocket::Listen();
    // 16 MiB is far more than a connection that nobody reads can buffer, so the send cannot
    // finish.
    const std::string request(16 << 20, 'r');
    client_.SetTimeouts(200, 300);
    const int job = client_.Add(2, "127.0.0.1", listener.Port(), request.data(),
                                static_cast<int>(request.size()), &user_);
    SThreadFunErrorMsg* error = Error();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->funId_, job);
    EXPECT_EQ(error->error_, HttpClient::kSendFailed);
    EXPECT_EQ(Encode(error->userData_), Encode(user_));
}

TEST_F(HttpClientTest, BadArgumentsAreAssertions) {
    const char bytes[] = "GET";
    // Each bad argument fails an assertion whose message names the parameter. The NewId check at
    // the end shows the checks run before any job is queued.
    korvath_test::ExpectAssertion([&] { client_.Add(1, nullptr, 80, bytes, 3, nullptr); },
                                  "HttpClient::Add 参数错误:pIP==NULL");
    korvath_test::ExpectAssertion([&] { client_.Add(1, "127.0.0.1", 0, bytes, 3, nullptr); },
                                  "HttpClient::Add 参数错误:nPort==0");
    korvath_test::ExpectAssertion([&] { client_.Add(1, "127.0.0.1", 80, nullptr, 3, nullptr); },
                                  "HttpClient::Add 参数错误:pSend==NULL");
    korvath_test::ExpectAssertion([&] { client_.Add(1, "127.0.0.1", 80, bytes, 0, nullptr); },
                                  "HttpClient::Add 参数错误:nSend==0");
    korvath_test::ExpectAssertion([&] { client_.Post(1, nullptr, 80, "/", nullptr, nullptr); },
                                  "HttpClient::Post 参数错误:pIP==NULL");
    korvath_test::ExpectAssertion([&] { client_.Post(1, "127.0.0.1", 0, "/", nullptr, nullptr); },
                                  "HttpClient::Post 参数错误:nPort==0");
    korvath_test::ExpectAssertion(
        [&] { client_.Post(1, "127.0.0.1", 80, nullptr, nullptr, nullptr); },
        "HttpClient::Post 参数错误:pPageName==NULL");
    // No job was queued by any of them.
    EXPECT_EQ(pool_.NewId(), 1);
}

}  // namespace
