/*
 * Exercises CompletionPort, a layer of worker threads that takes accept, connect, receive, send,
 * disconnect and user operations posted on associated sockets and reports each one through a
 * single callback. CompletionPortTest starts four workers whose callback feeds a Recorder. Tests
 * post IoRecords owned by Op objects and block on the Recorder until a record's completion
 * appears, while plain blocking sockets act as the remote ends. Stop is called before counting
 * completions, so that every queued one has arrived. CompletionPortCallbackTest installs its own
 * callbacks, and the last two tests check the socket option helpers.
 */
#include "framework/platform/completion_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/socket_options.h"

namespace {

using Talvik::platform::CompletionPort;
using Talvik::platform::CreateTcpSocket;
using Talvik::platform::IoHandle;
using Talvik::platform::IoKind;
using Talvik::platform::IoRecord;
using Talvik::platform::LocalPort;
using Talvik::platform::MakeIpv4Address;
using Talvik::platform::UniqueFd;

// A ceiling, not a delay: every wait returns as soon as its condition holds.
constexpr int kWaitMs = 20000;  // generous: sanitizer builds on a busy machine

// One completion as the callback saw it.
struct Done {
    // Done copies the kind and error out of the record during the callback, so a later repost of
    // the record cannot change what was seen.
    bool ok = false;
    uint32_t bytes = 0;
    IoHandle* handle = nullptr;
    IoRecord* record = nullptr;
    IoKind kind = IoKind::kNone;
    int error = 0;
    std::string data;  // a receive's bytes
    // The worker that ran the callback; the Close test checks that it is never the closing thread.
    std::thread::id thread;
};

// Collects completions and lets the test wait for them.
class Recorder {
  public:
    // Runs on a worker thread. Received bytes are copied before the lock is taken, and waiters are
    // woken after each append.
    void OnCompletion(bool ok, uint32_t bytes, IoHandle* handle, IoRecord* record) {
        Done done{ok,           bytes,         handle, record,
                  record->kind, record->error, {},     std::this_thread::get_id()};
        // Only a successful receive carries bytes; an end-of-stream receive (ok with 0 bytes)
        // records an empty string.
        if (ok && record->kind == IoKind::kRecv) {
            done.data.assign(record->buffer, bytes);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        done_.push_back(std::move(done));
        changed_.notify_all();
    }

    // The predicate is evaluated under mutex_ on every wake. WaitFor returns false once kWaitMs
    // has passed without it holding.
    bool WaitFor(const std::function<bool(const std::vector<Done>&)>& ready) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                 [&] { return ready(done_); });
    }

    // The (first) completion of `record`, waited for.
    Done WaitRecord(const IoRecord* record) {
        // On a timeout `found` stays default-constructed (ok false, record null), so callers that
        // assert ok also fail.
        Done found;
        bool seen = WaitFor([&](const std::vector<Done>& all) {
            for (const Done& done : all) {
                // Returns the first completion in delivery order; a record reported twice is only
                // caught through CountOf.
                if (done.record == record) {
                    found = done;
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(seen) << "no completion of the record";
        return found;
    }

    // Counts without waiting; tests call Stop first so the count is final.
    size_t CountOf(const IoRecord* record) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t count = 0;
        for (const Done& done : done_) {
            count += done.record == record ? 1 : 0;
        }
        return count;
    }

    // A snapshot copy, taken under the lock.
    std::vector<Done> All() {
        std::lock_guard<std::mutex> lock(mutex_);
        return done_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Done> done_;  // guarded by mutex_
};

// A record with its own buffer.
struct Op {
    // A zero-size Op gives a record with length 0, used for accept, connect, disconnect and user
    // posts; record.buffer points into storage.
    explicit Op(size_t size = 8192) : storage(size) {
        record.buffer = storage.data();
        record.length = static_cast<uint32_t>(size);
    }
    // For sends: the record's length is exactly the byte count.
    explicit Op(const std::string& bytes) : storage(bytes.begin(), bytes.end()) {
        record.buffer = storage.data();
        record.length = static_cast<uint32_t>(bytes.size());
    }
    std::vector<char> storage;
    IoRecord record;
};

// If the address cannot be made, the failure is reported but the zeroed address is still returned.
sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    EXPECT_TRUE(MakeIpv4Address("127.0.0.1", port, &address));
    return address;
}

// A blocking listener on 127.0.0.1 with a port chosen by the kernel.
UniqueFd PlainListener(int* port, int receive_buffer = 0) {
    // A socket outside the port. A small receive_buffer limits how much the kernel holds for a
    // peer that does not read.
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_TRUE(fd.Valid());
    if (receive_buffer > 0) {
        setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    sockaddr_in address = Loopback(0);
    EXPECT_EQ(bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd.Get(), SOMAXCONN), 0);
    *port = LocalPort(fd.Get());
    EXPECT_GT(*port, 0);
    return fd;
}

UniqueFd PlainConnect(int port) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = Loopback(port);
    EXPECT_EQ(connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Reads until `size` bytes arrived or the stream ended.
std::string ReadAll(int fd, size_t size, size_t chunk = 65536) {
    std::string bytes;
    std::vector<char> buffer(chunk);
    while (bytes.size() < size) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        bytes.append(buffer.data(), static_cast<size_t>(n));
    }
    return bytes;
}

// Seeded bytes, so a reordered or dropped piece shows.
std::string Pattern(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        // A linear congruential step; each byte is bits 16 to 23 of the new seed, so a given seed
        // always gives the same bytes and different seeds give different pieces.
        seed = seed * 214013 + 2531011;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

class CompletionPortTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(Start(), 0); }
    // recorder_ is destroyed before port_, so the port must be stopped here, while no callback can
    // still reach the recorder.
    void TearDown() override { port_.Stop(); }

    int Start() {
        return port_.Start(4, [this](bool ok, uint32_t bytes, IoHandle* handle, IoRecord* record) {
            recorder_.OnCompletion(ok, bytes, handle, record);
        });
    }

    // A client socket of the port connected to `port`; waits for the connect.
    void Connect(IoHandle* handle, int port, int send_buffer = 0) {
        // The port's own socket. An optional small SO_SNDBUF makes large sends stall sooner.
        int error = 0;
        UniqueFd fd = CreateTcpSocket(&error);
        ASSERT_EQ(error, 0);
        if (send_buffer > 0) {
            setsockopt(fd.Get(), SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
        }
        // The handle takes ownership of the descriptor.
        ASSERT_EQ(port_.Associate(handle, std::move(fd)), 0);
        Op& connect = NewOp(0);
        ASSERT_EQ(port_.PostConnect(handle, &connect.record, Loopback(port)), 0);
        Done done = recorder_.WaitRecord(&connect.record);
        // On failure the message shows the errno carried by the record.
        ASSERT_TRUE(done.ok) << done.error;
    }

    // A listening socket of the port on 127.0.0.1.
    int Listen(IoHandle* listener) {
        int error = 0;
        UniqueFd fd = CreateTcpSocket(&error);
        EXPECT_EQ(Talvik::platform::SetReuseAddress(fd.Get()), 0);
        sockaddr_in address = Loopback(0);
        EXPECT_EQ(bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd.Get(), SOMAXCONN), 0);
        int port = LocalPort(fd.Get());
        EXPECT_EQ(port_.Associate(listener, std::move(fd)), 0);
        return port;
    }

    // Records live as long as the test, so no two of them share an address and a
    // completion is never matched to the wrong one.
    template <class... Args>
    Op& NewOp(Args&&... args) {
        // Held by unique_ptr, so an Op keeps its address when ops_ grows.
        ops_.push_back(std::make_unique<Op>(std::forward<Args>(args)...));
        return *ops_.back();
    }

    std::vector<std::unique_ptr<Op>> ops_;  // destroyed after TearDown stopped the port
    CompletionPort port_;
    Recorder recorder_;
};

// The accept is posted before any client connects, so it waits on the listener.
TEST_F(CompletionPortTest, EchoesOverAcceptConnectReceiveAndSend) {
    IoHandle listener, server, client;
    int port = Listen(&listener);
    Op& accept = NewOp(0);
    ASSERT_EQ(port_.PostAccept(&listener, &accept.record), 0);
    Connect(&client, port);

    Done accepted = recorder_.WaitRecord(&accept.record);
    ASSERT_TRUE(accepted.ok);
    EXPECT_EQ(accepted.handle, &listener);
    // The accept record holds the peer's address, and its port is the client's local port.
    EXPECT_EQ(accept.record.peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(accept.record.peer.sin_port), LocalPort(client.Socket()));
    // The accepted descriptor is moved out of the record into a second handle.
    ASSERT_EQ(port_.Associate(&server, std::move(accept.record.accepted)), 0);

    Op& server_recv = NewOp();
    Op& client_recv = NewOp();
    // Both receives are pending before any byte is sent.
    ASSERT_EQ(port_.PostRecv(&server, &server_recv.record), 0);
    ASSERT_EQ(port_.PostRecv(&client, &client_recv.record), 0);
    Op& hello = NewOp(std::string("hello"));
    ASSERT_EQ(port_.PostSend(&client, &hello.record), 0);
    Done got = recorder_.WaitRecord(&server_recv.record);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.handle, &server);
    EXPECT_EQ(got.data, "hello");

    Op& reply = NewOp(got.data);
    ASSERT_EQ(port_.PostSend(&server, &reply.record), 0);
    Done echoed = recorder_.WaitRecord(&client_recv.record);
    ASSERT_TRUE(echoed.ok);
    EXPECT_EQ(echoed.data, "hello");
    Done sent = recorder_.WaitRecord(&hello.record);
    EXPECT_TRUE(sent.ok);
    // The send completes with its full length of 5 bytes.
    EXPECT_EQ(sent.bytes, 5u);

    port_.Close(&client);
    port_.Close(&server);
    port_.Close(&listener);
}

// Sends are posted without the third argument, and each is expected to complete through the
// callback exactly once.
TEST_F(CompletionPortTest, ManySendsLeaveInPostOrderAndCompleteOnce) {
    int port = 0;
    UniqueFd peer_listener = PlainListener(&port);
    IoHandle client;
    Connect(&client, port);
    UniqueFd peer(accept(peer_listener.Get(), nullptr, nullptr));

    constexpr int kSends = 2000;
    std::vector<std::unique_ptr<Op>> ops;
    std::string expected;
    for (int i = 0; i < kSends; ++i) {
        // Sizes run from 1 to 8192 bytes: i = 1 gives 7919 % 8192 + 1 = 7920, and i = 2 gives
        // 15838 % 8192 + 1 = 7647.
        std::string piece = Pattern(static_cast<size_t>(i) * 7919 % 8192 + 1, i);
        expected += piece;
        ops.push_back(std::make_unique<Op>(piece));
    }
    std::string received;
    // The peer reads at the same time, so the kernel buffers keep draining while sends are posted.
    std::thread reader([&] { received = ReadAll(peer.Get(), expected.size()); });
    for (auto& op : ops) {
        ASSERT_EQ(port_.PostSend(&client, &op->record), 0);
    }
    reader.join();
    EXPECT_TRUE(received == expected) << "stream differs from the posted order";

    // One completion more than the sends, for the connect posted by Connect.
    ASSERT_TRUE(recorder_.WaitFor([&](const std::vector<Done>& all) {
        return static_cast<int>(all.size()) >= kSends + 1;  // + the connect
    }));
    // Stop is called before the counts, so a duplicate delivered late would still be counted.
    port_.Stop();  // every completion delivered
    for (auto& op : ops) {
        ASSERT_EQ(recorder_.CountOf(&op->record), 1u);
        Done done = recorder_.WaitRecord(&op->record);
        EXPECT_TRUE(done.ok);
        // The length is the whole record's, even where its bytes went out in several writes.
        EXPECT_EQ(done.bytes, op->record.length);
    }
    port_.Close(&client);
}

TEST_F(CompletionPortTest, LargeSendsToASlowReaderContinueInsideTheLayer) {
    int port = 0;
    // Both ends get 4096-byte buffers, so the kernel holds little and most of the 2 MiB must wait
    // inside the layer.
    UniqueFd peer_listener = PlainListener(&port, 4096);
    IoHandle client;
    Connect(&client, port, 4096);
    UniqueFd peer(accept(peer_listener.Get(), nullptr, nullptr));

    constexpr int kSends = 256;  // 2 MiB, far beyond both socket buffers
    std::vector<std::unique_ptr<Op>> ops;
    std::string expected;
    for (int i = 0; i < kSends; ++i) {
        std::string piece = Pattern(8192, 1000 + i);
        expected += piece;
        ops.push_back(std::make_unique<Op>(piece));
    }
    // Starts a record of send lengths, taken back by TakeSentLengthsForTest.
    port_.RecordSendsForTest();
    for (auto& op : ops) {
        ASSERT_EQ(port_.PostSend(&client, &op->record), 0);
    }
    // The peer has read nothing: the kernel cannot hold 2 MiB, so sends are waiting
    // and the first ones went into the kernel only in part.
    EXPECT_GT(port_.PartialWritesForTest(), 0u);
    // Sends completed before the peer has read anything; fewer than all of them is expected.
    size_t completed = 0;
    for (const Done& done : recorder_.All()) {
        completed += done.kind == IoKind::kSend ? 1 : 0;
    }
    EXPECT_LT(completed, static_cast<size_t>(kSends));

    // Reads in 1000-byte pieces to act as a slow reader.
    std::string received = ReadAll(peer.Get(), expected.size(), 1000);
    EXPECT_TRUE(received == expected);
    ASSERT_TRUE(recorder_.WaitFor(
        [&](const std::vector<Done>& all) { return static_cast<int>(all.size()) >= kSends + 1; }));
    for (auto& op : ops) {
        Done done = recorder_.WaitRecord(&op->record);
        EXPECT_TRUE(done.ok);
        EXPECT_EQ(done.bytes, 8192u);
    }
    // One length of 8192 for each of the 256 sends.
    EXPECT_EQ(port_.TakeSentLengthsForTest(), std::vector<uint32_t>(kSends, 8192));
    port_.Close(&client);
}

TEST_F(CompletionPortTest, EndOfStreamCompletesOkWithZeroBytes) {
    int port = 0;
    UniqueFd peer_listener = PlainListener(&port);
    IoHandle client;
    Connect(&client, port);
    UniqueFd peer(accept(peer_listener.Get(), nullptr, nullptr));
    // The peer writes three bytes and closes before any receive is posted, so the data and the end
    // of stream both wait in the kernel.
    ASSERT_EQ(write(peer.Get(), "abc", 3), 3);
    peer.Reset();

    Op& first = NewOp();
    ASSERT_EQ(port_.PostRecv(&client, &first.record), 0);
    Done data = recorder_.WaitRecord(&first.record);
    ASSERT_TRUE(data.ok);
    EXPECT_EQ(data.data, "abc");

    Op& second = NewOp();
    ASSERT_EQ(port_.PostRecv(&client, &second.record), 0);
    // End of stream is a success with 0 bytes, not a failure.
    Done end = recorder_.WaitRecord(&second.record);
    EXPECT_TRUE(end.ok);
    EXPECT_EQ(end.bytes, 0u);
    port_.Close(&client);
}

TEST_F(CompletionPortTest, ConnectToAClosedPortFailsOnce) {
    // Bound but not listening: the port stays ours and refuses connections.
    UniqueFd holder(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = Loopback(0);
    ASSERT_EQ(bind(holder.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int port = LocalPort(holder.Get());

    IoHandle client;
    // CreateTcpSocket is used here without its error argument.
    ASSERT_EQ(port_.Associate(&client, CreateTcpSocket()), 0);
    Op& connect = NewOp(0);
    ASSERT_EQ(port_.PostConnect(&client, &connect.record, Loopback(port)), 0);
    Done done = recorder_.WaitRecord(&connect.record);
    EXPECT_FALSE(done.ok);
    // The kernel's refusal arrives as the record's error.
    EXPECT_EQ(done.error, ECONNREFUSED);
    port_.Close(&client);
    // After Stop no completion can still be on its way, so a count of one rules out a duplicate.
    port_.Stop();
    EXPECT_EQ(recorder_.CountOf(&connect.record), 1u);
}

TEST_F(CompletionPortTest, CloseFailsEveryPendingOperationExactlyOnceThroughTheWorkers) {
    int port = 0;
    UniqueFd peer_listener = PlainListener(&port, 4096);
    IoHandle client, listener;
    // Small buffers and a peer that never reads keep most of the 64 sends pending.
    Connect(&client, port, 4096);
    UniqueFd peer(accept(peer_listener.Get(), nullptr, nullptr));  // never reads
    // Nobody connects to this listener, so all three accepts stay pending until Close.
    Listen(&listener);

    Op& recv = NewOp();
    ASSERT_EQ(port_.PostRecv(&client, &recv.record), 0);
    std::vector<std::unique_ptr<Op>> sends;
    for (int i = 0; i < 64; ++i) {
        sends.push_back(std::make_unique<Op>(Pattern(8192, i)));
        ASSERT_EQ(port_.PostSend(&client, &sends.back()->record), 0);
    }
    std::vector<std::unique_ptr<Op>> accepts;
    for (int i = 0; i < 3; ++i) {
        accepts.push_back(std::make_unique<Op>(0));
        ASSERT_EQ(port_.PostAccept(&listener, &accepts.back()->record), 0);
    }

    port_.Close(&client);
    port_.Close(&listener);
    port_.Close(&client);  // a second close changes nothing
    // Close leaves the handle without a socket and not associated.
    EXPECT_EQ(client.Socket(), -1);
    EXPECT_FALSE(client.IsAssociated());
    Op& late = NewOp();
    EXPECT_EQ(port_.PostRecv(&client, &late.record), EBADF);
    EXPECT_EQ(port_.PostSend(&client, &late.record), EBADF);
    EXPECT_EQ(port_.PostDisconnect(&client, &late.record), ENOTCONN);

    port_.Stop();  // delivers everything queued before the workers leave
    // The thread that called Close; every completion must have been delivered by a worker instead.
    const std::thread::id closer = std::this_thread::get_id();
    for (const Done& done : recorder_.All()) {
        EXPECT_NE(done.thread, closer) << "a completion ran inside Close";
    }
    EXPECT_EQ(recorder_.CountOf(&late.record), 0u);
    EXPECT_EQ(recorder_.CountOf(&recv.record), 1u);
    Done recv_done = recorder_.WaitRecord(&recv.record);
    EXPECT_FALSE(recv_done.ok);
    EXPECT_EQ(recv_done.error, ECANCELED);
    int failed_sends = 0;
    for (auto& op : sends) {
        ASSERT_EQ(recorder_.CountOf(&op->record), 1u);
        Done done = recorder_.WaitRecord(&op->record);
        if (!done.ok) {
            EXPECT_EQ(done.error, ECANCELED);
            ++failed_sends;
        }
    }
    EXPECT_GT(failed_sends, 0);  // 512 KiB cannot all be in the kernel
    for (auto& op : accepts) {
        ASSERT_EQ(recorder_.CountOf(&op->record), 1u);
        Done done = recorder_.WaitRecord(&op->record);
        EXPECT_FALSE(done.ok);
        EXPECT_EQ(done.error, ECANCELED);
        // A cancelled accept is still reported with the listener's handle.
        EXPECT_EQ(done.handle, &listener);
    }
}

// PostDisconnect releases the socket at once (Socket() is -1 right after the call). It completes
// with ok, and it cancels the pending receive.
TEST_F(CompletionPortTest, DisconnectClosesFailsPendingAndCompletes) {
    int port = 0;
    UniqueFd peer_listener = PlainListener(&port);
    IoHandle client;
    Connect(&client, port);
    UniqueFd peer(accept(peer_listener.Get(), nullptr, nullptr));

    Op& recv = NewOp();
    Op& disconnect = NewOp(0);
    ASSERT_EQ(port_.PostRecv(&client, &recv.record), 0);
    ASSERT_EQ(port_.PostDisconnect(&client, &disconnect.record), 0);
    EXPECT_EQ(client.Socket(), -1);
    Done done = recorder_.WaitRecord(&disconnect.record);
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.kind, IoKind::kDisconnect);
    Done recv_done = recorder_.WaitRecord(&recv.record);
    EXPECT_FALSE(recv_done.ok);
    EXPECT_EQ(recv_done.error, ECANCELED);
    char byte = 0;
    // read returns 0, not an error, so the peer sees an ordinary end of stream.
    EXPECT_EQ(read(peer.Get(), &byte, 1), 0);  // the peer sees the end of the stream
}

// Three accepts are pending before three clients connect in turn; the i-th accept must get the
// i-th client, matched by its local port.
TEST_F(CompletionPortTest, AcceptsAreServedFirstInFirstOut) {
    IoHandle listener;
    int port = Listen(&listener);
    std::vector<std::unique_ptr<Op>> accepts;
    for (int i = 0; i < 3; ++i) {
        accepts.push_back(std::make_unique<Op>(0));
        ASSERT_EQ(port_.PostAccept(&listener, &accepts.back()->record), 0);
    }
    std::vector<UniqueFd> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(PlainConnect(port));
    }
    for (int i = 0; i < 3; ++i) {
        Done done = recorder_.WaitRecord(&accepts[i]->record);
        ASSERT_TRUE(done.ok);
        EXPECT_TRUE(accepts[i]->record.accepted.Valid());
        EXPECT_EQ(ntohs(accepts[i]->record.peer.sin_port), LocalPort(clients[i].Get()))
            << "accept record " << i;
    }
    port_.Close(&listener);
}

struct FaultCase {
    IoKind kind;
    const char* name;
};

// FailNextPostForTest makes the next post of one kind return the given error without posting;
// after that, posts of that kind work again.
TEST_F(CompletionPortTest, InjectedFaultFailsOnlyTheNextPostOfItsKind) {
    const FaultCase cases[] = {{IoKind::kRecv, "recv"},
                               {IoKind::kSend, "send"},
                               {IoKind::kAccept, "accept"},
                               {IoKind::kConnect, "connect"},
                               {IoKind::kDisconnect, "disconnect"}};
    IoHandle listener;
    int port = Listen(&listener);
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        IoHandle handle;
        ASSERT_EQ(port_.Associate(&handle, CreateTcpSocket()), 0);
        // One byte, so the record is valid for a receive or a send as well as for the other kinds.
        Op& op = NewOp(std::string("x"));
        auto post = [&] {
            switch (c.kind) {
                case IoKind::kRecv:
                    return port_.PostRecv(&handle, &op.record);
                case IoKind::kSend:
                    return port_.PostSend(&handle, &op.record);
                case IoKind::kAccept:
                    return port_.PostAccept(&listener, &op.record);
                case IoKind::kConnect:
                    return port_.PostConnect(&handle, &op.record, Loopback(port));
                default:
                    return port_.PostDisconnect(&handle, &op.record);
            }
        };
        port_.FailNextPostForTest(c.kind, ENOBUFS);
        // Another kind is not touched by the fault.
        Op& user = NewOp(0);
        user.record.kind = IoKind::kUser;
        // A user post made after the fault is armed does not use it up.
        ASSERT_EQ(port_.PostUser(&handle, &user.record, true, 7), 0);
        EXPECT_EQ(post(), ENOBUFS);
        // Only the completion count of this second post is checked, not its result.
        EXPECT_EQ(post(), 0);  // only the next one
        UniqueFd peer;
        // An accept only completes when a client connects; the client lives until the end of the
        // iteration.
        if (c.kind == IoKind::kAccept) {
            peer = PlainConnect(port);
        }
        Done done = recorder_.WaitRecord(&op.record);
        EXPECT_EQ(recorder_.CountOf(&op.record), 1u);
        Done user_done = recorder_.WaitRecord(&user.record);
        EXPECT_TRUE(user_done.ok);
        // The user completion carries the ok flag, byte count and handle given to PostUser.
        EXPECT_EQ(user_done.bytes, 7u);
        EXPECT_EQ(user_done.handle, &handle);
        port_.Close(&handle);
    }
    port_.Close(&listener);
}

TEST_F(CompletionPortTest, AfterAFailedSendEveryLaterSendOfTheHandleFailsAndNothingLeaves) {
    int port = 0;
    UniqueFd peer_listener = PlainListener(&port);
    IoHandle client;
    Connect(&client, port);
    UniqueFd peer(accept(peer_listener.Get(), nullptr, nullptr));
    const std::string first = Pattern(300, 1);
    Op& before = NewOp(first);
    ASSERT_EQ(port_.PostSend(&client, &before.record), 0);
    ASSERT_TRUE(recorder_.WaitRecord(&before.record).ok);

    // A refusal that does not last (the kernel short of buffers for a moment): the
    // socket itself would take the next bytes, so only the rule keeps them back.
    port_.FailNextSendCallForTest(ENOBUFS);
    std::vector<Op*> failing;
    for (uint32_t i = 0; i < 4; ++i) {
        failing.push_back(&NewOp(Pattern(300, 2 + i)));
        bool doneAtOnce = true;
        ASSERT_EQ(port_.PostSend(&client, &failing.back()->record, &doneAtOnce), 0);
        EXPECT_FALSE(doneAtOnce);  // a failure always comes as a completion
    }
    for (Op* op : failing) {
        Done done = recorder_.WaitRecord(&op->record);
        EXPECT_FALSE(done.ok);
        // Four sends fail with ENOBUFS even though only one send call was failed, because a
        // handle's later sends fail after one of its sends has failed.
        EXPECT_EQ(done.error, ENOBUFS);
    }
    // The peer's stream ends right behind the last send that went out whole.
    port_.Close(&client);
    // Reading to end of stream returns exactly the 300 bytes of the first send.
    EXPECT_TRUE(ReadAll(peer.Get(), SIZE_MAX) == first);
    for (Op* op : failing) {
        EXPECT_EQ(recorder_.CountOf(&op->record), 1u);
    }
}

TEST_F(CompletionPortTest, StopsAndStartsAgain) {
    // Start on a running port returns EALREADY.
    EXPECT_EQ(Start(), EALREADY);
    IoHandle listener;
    int port = Listen(&listener);
    // Each round makes a full connection and a ping, then stops the port and starts it again; the
    // listener stays associated across the restarts.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Op& accept = NewOp(0);
        ASSERT_EQ(port_.PostAccept(&listener, &accept.record), 0);
        IoHandle client, server;
        Connect(&client, port);
        ASSERT_TRUE(recorder_.WaitRecord(&accept.record).ok);
        ASSERT_EQ(port_.Associate(&server, std::move(accept.record.accepted)), 0);
        Op& recv = NewOp();
        Op& ping = NewOp(std::string("ping"));
        ASSERT_EQ(port_.PostRecv(&server, &recv.record), 0);
        ASSERT_EQ(port_.PostSend(&client, &ping.record), 0);
        EXPECT_EQ(recorder_.WaitRecord(&recv.record).data, "ping");
        recorder_.WaitRecord(&ping.record);
        port_.Close(&client);
        port_.Close(&server);

        port_.Stop();
        EXPECT_FALSE(port_.IsStarted());
        // Posted while stopped: delivered by the next workers.
        Op& user = NewOp(0);
        // Posting while stopped succeeds and is queued. The completion's ok false and null handle
        // come from the arguments given here.
        ASSERT_EQ(port_.PostUser(nullptr, &user.record, false, 0), 0);
        ASSERT_EQ(Start(), 0);
        Done done = recorder_.WaitRecord(&user.record);
        EXPECT_FALSE(done.ok);
        EXPECT_EQ(done.handle, nullptr);
    }
    port_.Close(&listener);
}

TEST_F(CompletionPortTest, HeldCompletionsWaitForTheirRelease) {
    IoHandle listener, client;
    int port = Listen(&listener);
    ASSERT_EQ(port_.Associate(&client, CreateTcpSocket()), 0);
    // Connect completions are held back from the callback until ReleaseHeldForTest.
    port_.HoldCompletionsForTest(IoKind::kConnect);
    Op& connect = NewOp(0);
    ASSERT_EQ(port_.PostConnect(&client, &connect.record, Loopback(port)), 0);
    // Waits until one completion is held, so the zero count below shows it was held, not merely
    // late.
    ASSERT_TRUE(port_.WaitHeldForTest(1, kWaitMs));
    EXPECT_EQ(recorder_.CountOf(&connect.record), 0u);
    port_.ReleaseHeldForTest();
    EXPECT_TRUE(recorder_.WaitRecord(&connect.record).ok);
    port_.Close(&client);
    port_.Close(&listener);
}

// A socketpair whose other end never writes keeps a receive pending.
TEST_F(CompletionPortTest, RefusesMisusedPosts) {
    // A quiet stream: a receive on it stays pending.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd other(pair[1]);
    IoHandle handle, unassociated;
    ASSERT_EQ(port_.Associate(&handle, UniqueFd(pair[0])), 0);
    EXPECT_GE(handle.Socket(), 0);
    // A handle that is already associated returns EISCONN.
    EXPECT_EQ(port_.Associate(&handle, CreateTcpSocket()), EISCONN);
    // An empty descriptor returns EINVAL.
    EXPECT_EQ(port_.Associate(&unassociated, UniqueFd()), EINVAL);

    Op& recv = NewOp();
    Op& second = NewOp();
    // 8193 bytes, one more than the largest send in these tests, is refused with EMSGSIZE.
    Op& big = NewOp(8193);
    Op& empty = NewOp(0);
    EXPECT_EQ(port_.PostRecv(&unassociated, &recv.record), EBADF);
    EXPECT_EQ(port_.PostRecv(&handle, &empty.record), EINVAL);
    EXPECT_EQ(port_.PostSend(&handle, &big.record), EMSGSIZE);
    ASSERT_EQ(port_.PostRecv(&handle, &recv.record), 0);
    // Only one receive may be pending per handle; a second returns EALREADY.
    EXPECT_EQ(port_.PostRecv(&handle, &second.record), EALREADY);
    port_.Close(&handle);
    EXPECT_FALSE(recorder_.WaitRecord(&recv.record).ok);

    CompletionPort never_started;
    EXPECT_EQ(never_started.Associate(&unassociated, CreateTcpSocket()), ESHUTDOWN);
    EXPECT_EQ(never_started.PostUser(nullptr, &recv.record, true, 0), ESHUTDOWN);
}

TEST_F(CompletionPortTest, ASendTakenAtOnceSaysSoAndPostsNoCompletion) {
    int port = 0;
    UniqueFd peer_listener = PlainListener(&port, 4096);
    IoHandle client;
    Connect(&client, port, 4096);
    UniqueFd peer(accept(peer_listener.Get(), nullptr, nullptr));

    Op& ping = NewOp(std::string("ping"));
    bool done = false;
    ASSERT_EQ(port_.PostSend(&client, &ping.record, &done), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(ReadAll(peer.Get(), 4), "ping");

    // Fill the kernel's buffers while the peer reads nothing: a send queued behind
    // them completes through the workers, once, as any other.
    std::string expected;
    std::vector<Op*> waiting;
    // Up to 512 pieces of 8192 bytes; the loop stops at the first send that is not taken at once.
    for (int i = 0; i < 512; ++i) {
        Op& piece = NewOp(Pattern(8192, 500 + i));
        expected += std::string(piece.storage.begin(), piece.storage.end());
        ASSERT_EQ(port_.PostSend(&client, &piece.record, &done), 0);
        if (!done) {
            waiting.push_back(&piece);
            break;
        }
    }
    ASSERT_EQ(waiting.size(), 1u) << "the kernel took 4 MiB without a reader";
    Op& behind = NewOp(std::string("tail"));
    ASSERT_EQ(port_.PostSend(&client, &behind.record, &done), 0);
    // A send queued behind a waiting one is never done at once.
    EXPECT_FALSE(done);
    expected += "tail";
    // Reading everything checks that the queued pieces and the tail leave in post order.
    EXPECT_TRUE(ReadAll(peer.Get(), expected.size()) == expected);
    EXPECT_TRUE(recorder_.WaitRecord(&waiting[0]->record).ok);
    EXPECT_TRUE(recorder_.WaitRecord(&behind.record).ok);
    port_.Stop();
    EXPECT_EQ(recorder_.CountOf(&ping.record), 0u);
    EXPECT_EQ(recorder_.CountOf(&behind.record), 1u);
    port_.Close(&client);
}

// A port whose callback is the test's own.
class CompletionPortCallbackTest : public ::testing::Test {
  protected:
    using Callback = CompletionPort::Callback;
    // The callbacks of these tests capture test variables by reference and are stopped here at the
    // latest.
    void TearDown() override { port_.Stop(); }

    void Start(int workers, Callback callback) {
        ASSERT_EQ(port_.Start(workers, std::move(callback)), 0);
    }

    // A connected pair: `handle` on the port, the other end returned blocking.
    UniqueFd Pair(IoHandle* handle) {
        int sockets[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
        EXPECT_EQ(port_.Associate(handle, UniqueFd(sockets[0])), 0);
        return UniqueFd(sockets[1]);
    }

    CompletionPort port_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// 200000 bytes through a 1000-byte buffer need at least 200 completions, each reposting the same
// record from inside its callback.
TEST_F(CompletionPortCallbackTest, AReceivePostedAgainFindsWaitingBytesAfterItsCallbackReturns) {
    IoHandle handle;
    const std::string sent = Pattern(200000, 7);
    std::vector<char> buffer(1000);
    IoRecord record;
    std::string received;
    bool failed = false;
    bool reentered = false;
    // Per worker thread; above 1 it would mean a callback was running inside another callback on
    // the same thread.
    thread_local int depth = 0;
    Start(4, [&](bool ok, uint32_t bytes, IoHandle* h, IoRecord* r) {
        ++depth;
        std::lock_guard<std::mutex> lock(mutex_);
        reentered = reentered || depth > 1;
        // A failure or an end of stream before all bytes have arrived counts as a failure.
        if (!ok || bytes == 0) {
            failed = true;
        } else {
            received.append(r->buffer, bytes);
            if (received.size() < sent.size() && port_.PostRecv(h, r) != 0) {
                failed = true;
            }
        }
        changed_.notify_all();
        --depth;
    });
    UniqueFd peer = Pair(&handle);
    // A single blocking write in its own thread; it returns only once the receives have taken
    // enough bytes.
    std::thread writer([&] { ASSERT_EQ(write(peer.Get(), sent.data(), sent.size()), 200000); });
    record.buffer = buffer.data();
    record.length = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(port_.PostRecv(&handle, &record), 0);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                      [&] { return failed || received.size() >= sent.size(); }));
        EXPECT_FALSE(failed);
        EXPECT_FALSE(reentered) << "a completion ran inside the post of the next receive";
        EXPECT_TRUE(received == sent);
    }
    writer.join();
    port_.Close(&handle);
}

// Four workers: while one is kept by the slow callback, the quick socket's completion must come
// from another worker.
TEST_F(CompletionPortCallbackTest, ALongCallbackDoesNotHoldUpOtherSockets) {
    IoHandle slow, quick;
    std::vector<char> slow_buffer(16), quick_buffer(16);
    IoRecord slow_record, quick_record;
    slow_record.buffer = slow_buffer.data();
    slow_record.length = 16;
    quick_record.buffer = quick_buffer.data();
    quick_record.length = 16;
    bool slow_started = false;
    bool quick_done = false;
    bool quick_came_while_slow_waited = false;
    Start(4, [&](bool, uint32_t, IoHandle*, IoRecord* r) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (r == &slow_record) {
            slow_started = true;
            changed_.notify_all();
            // Waiting on the condition variable releases mutex_, so the quick callback can run and
            // set quick_done.
            quick_came_while_slow_waited = changed_.wait_for(
                lock, std::chrono::milliseconds(kWaitMs), [&] { return quick_done; });
        } else {
            quick_done = true;
            changed_.notify_all();
        }
    });
    // Every worker settles first (one polls, the others sleep), so no late starter
    // stands in for the poller the slow callback keeps.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    UniqueFd slow_peer = Pair(&slow);
    UniqueFd quick_peer = Pair(&quick);
    ASSERT_EQ(port_.PostRecv(&slow, &slow_record), 0);
    ASSERT_EQ(port_.PostRecv(&quick, &quick_record), 0);
    // The quick byte is written only after the slow callback has started, so the quick completion
    // has to arrive while the slow one waits.
    ASSERT_EQ(write(slow_peer.Get(), "s", 1), 1);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                      [&] { return slow_started; }));
    }
    ASSERT_EQ(write(quick_peer.Get(), "q", 1), 1);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                      [&] { return quick_done; }));
    }
    port_.Stop();  // returns once the slow callback has
    EXPECT_TRUE(quick_came_while_slow_waited);
    port_.Close(&slow);
    port_.Close(&quick);
}

TEST_F(CompletionPortCallbackTest, UserPostsFromManyThreadsAreDeliveredOnceEach) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    // 4 × 5000 = 20000 records; a record's index in the vector identifies it in `seen`.
    std::vector<IoRecord> records(kThreads * kPerThread);
    std::vector<int> seen(records.size(), 0);
    Start(3, [&](bool, uint32_t, IoHandle*, IoRecord* r) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++seen[static_cast<size_t>(r - records.data())];
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Each thread posts its own range of records, t × 5000 up to t × 5000 + 4999.
                EXPECT_EQ(port_.PostUser(nullptr, &records[t * kPerThread + i], true, 0), 0);
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    port_.Stop();  // delivers everything queued before it
    for (size_t i = 0; i < seen.size(); ++i) {
        // Every record is delivered exactly once: none lost, none twice.
        ASSERT_EQ(seen[i], 1) << "record " << i;
    }
}

TEST(SocketOptionsTest, SetWhatTheyName) {
    UniqueFd fd = CreateTcpSocket();
    ASSERT_TRUE(fd.Valid());
    // CreateTcpSocket returns a socket that is non-blocking and close-on-exec.
    EXPECT_NE(fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC, 0);

    ASSERT_EQ(Talvik::platform::SetAbortiveClose(fd.Get()), 0);
    linger value{};
    socklen_t size = sizeof value;
    ASSERT_EQ(getsockopt(fd.Get(), SOL_SOCKET, SO_LINGER, &value, &size), 0);
    // An abortive close is SO_LINGER on with a 0-second linger.
    EXPECT_EQ(value.l_onoff, 1);
    EXPECT_EQ(value.l_linger, 0);

    ASSERT_EQ(Talvik::platform::SetReuseAddress(fd.Get()), 0);
    ASSERT_EQ(Talvik::platform::SetNoDelay(fd.Get()), 0);
    // The arguments become keep-alive idle 7, interval 1 and count 10, as the table below expects.
    ASSERT_EQ(Talvik::platform::SetKeepAlive(fd.Get(), 7, 1, 10), 0);
    struct Expected {
        int level, name, value;
    };
    const Expected expected[] = {{SOL_SOCKET, SO_REUSEADDR, 1},   {IPPROTO_TCP, TCP_NODELAY, 1},
                                 {SOL_SOCKET, SO_KEEPALIVE, 1},   {IPPROTO_TCP, TCP_KEEPIDLE, 7},
                                 {IPPROTO_TCP, TCP_KEEPINTVL, 1}, {IPPROTO_TCP, TCP_KEEPCNT, 10}};
    for (const Expected& e : expected) {
        int got = -1;
        size = sizeof got;
        ASSERT_EQ(getsockopt(fd.Get(), e.level, e.name, &got, &size), 0);
        // Flag options are compared only as on or off; the exact values are checked for the TCP
        // keep-alive numbers.
        EXPECT_EQ(got != 0, e.value != 0) << e.name;
        if (e.level == IPPROTO_TCP && e.name != TCP_NODELAY) {
            EXPECT_EQ(got, e.value) << e.name;
        }
    }
}

TEST(SocketOptionsTest, ReadsOnlyDottedIpv4Addresses) {
    sockaddr_in address{};
    ASSERT_TRUE(MakeIpv4Address("127.0.0.1", 8080, &address));
    EXPECT_EQ(address.sin_family, AF_INET);
    EXPECT_EQ(ntohs(address.sin_port), 8080);
    EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    // A host name, a three-part address, a null pointer and port 65536 are all refused.
    EXPECT_FALSE(MakeIpv4Address("localhost", 80, &address));
    EXPECT_FALSE(MakeIpv4Address("1.2.3", 80, &address));
    EXPECT_FALSE(MakeIpv4Address(nullptr, 80, &address));
    EXPECT_FALSE(MakeIpv4Address("1.2.3.4", 65536, &address));
}

}  // namespace
