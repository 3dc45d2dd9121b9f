/*
 * Drives the other end of network tests with plain blocking loopback sockets. Peers listen, accept
 * or connect, write whole byte strings, and read against a 20 s deadline taken from the monotonic
 * clock. Frames are built with the codec's header writer and serializer. QueueReader drains the
 * test's queue into its own list, owns those messages until it is destroyed, and sleeps on the
 * loop's wake event between drains.
 */
#include "support/net_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "framework/foundation/serialize.h"
#include "framework/platform/socket_options.h"
#include "framework/runtime/net/frame_cutter.h"

namespace korvath_test {

namespace {

// The limit of every wait in this file; each call computes its deadline once, so retries do not
// extend it.
constexpr int kWaitMs = 20000;

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Restarts poll after a signal interrupts it. Returns false on timeout or error; poll also reports
// a hang-up as ready.
bool WaitReadable(int fd, int ms) {
    pollfd wait{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&wait, 1, ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

uint64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds from the monotonic clock, unaffected by wall-clock changes: 5 s and 250000000
    // ns give 5250.
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace

namespace {

// Below the kernel's ephemeral range (32768 and up here), so no outgoing connection of a
// test running beside this one can take the port between this check and its use.
constexpr int kFirstTestPort = 10000;
constexpr int kTestPorts = 22000;

// A port counts as free when a fresh socket can bind it on the loopback address; the socket is
// closed straight away.
bool CanBind(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

}  // namespace

int FreePort() {
    // Each test process walks the range from its own place, so test programs run side by
    // side do not ask for the same ports; within a process no port is handed out twice
    // in a row.
    static std::atomic<int> next{static_cast<int>((getpid() * 997) % kTestPorts)};
    for (int tries = 0; tries < kTestPorts; ++tries) {
        const int port = kFirstTestPort + next.fetch_add(1) % kTestPorts;
        if (CanBind(port))
            return port;
    }
    // If no port in the range binds, the kernel picks one; probe is closed on return, so nothing
    // listens on it.
    PeerSocket probe = PeerSocket::Listen();
    return probe.Port();
}

std::string Encode(const Talvik::Data& value) {
    // Sized for the largest frame payload, then cut to the length the serializer reports.
    std::string out(Talvik::kMaxFramePayload, '\0');
    const int n = Talvik::SSerialize::ToBinary_Helper(value, out.data(), Talvik::kMaxFramePayload);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Frame(uint32_t id, const std::string& payload) {
    std::string out(Talvik::kFrameHeaderSize, '\0');
    Talvik::WriteFrameHeader(out.data(), id, static_cast<uint32_t>(payload.size()));
    return out + payload;
}

std::string DataFrame(uint32_t id, const Talvik::Data& value) {
    return Frame(id, Encode(value));
}

bool ReadDataFrame(PeerSocket& peer, uint32_t* id, Talvik::Data* value) {
    const std::string header = peer.ReadExact(Talvik::kFrameHeaderSize);
    if (header.size() != Talvik::kFrameHeaderSize)
        return false;
    // The first header word is the frame's total length including the header, and the word at
    // offset 4 is the id. Totals below the header size or above kMaxFrameSize are refused before
    // any payload is read.
    const uint32_t total = Talvik::ReadLe32(header.data());
    if (total < Talvik::kFrameHeaderSize || total > Talvik::kMaxFrameSize)
        return false;
    *id = Talvik::ReadLe32(header.data() + 4);
    const std::string payload = peer.ReadExact(total - Talvik::kFrameHeaderSize);
    if (payload.size() != total - Talvik::kFrameHeaderSize)
        return false;
    value->Clear();
    // An empty payload stands for nil, as DataFrame writes it, so value stays cleared.
    if (payload.empty())
        return true;
    return Talvik::SSerialize::FromBinary(*value, payload.data(),
                                          static_cast<unsigned int>(payload.size()));
}

PeerSocket PeerSocket::Listen() {
    PeerSocket peer;
    peer.fd_.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = Loopback(0);
    if (bind(peer.fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(peer.fd_.Get(), 64) != 0) {
        peer.fd_.Reset();
        return peer;
    }
    socklen_t size = sizeof address;
    getsockname(peer.fd_.Get(), reinterpret_cast<sockaddr*>(&address), &size);
    peer.port_ = ntohs(address.sin_port);
    return peer;
}

PeerSocket PeerSocket::Connect(int port) {
    PeerSocket peer;
    peer.fd_.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = Loopback(port);
    if (connect(peer.fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        peer.fd_.Reset();
    }
    peer.port_ = port;
    return peer;
}

PeerSocket PeerSocket::Accept() {
    PeerSocket accepted;
    // Waits for a pending connection first, so with no client it returns an invalid peer after 20
    // s instead of blocking.
    if (WaitReadable(fd_.Get(), kWaitMs)) {
        accepted.fd_.Reset(accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    }
    return accepted;
}

bool PeerSocket::WriteAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; a
        // return of 0 also counts as failure.
        const ssize_t n = send(fd_.Get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string PeerSocket::ReadExact(size_t n) {
    std::string out;
    const uint64_t deadline = NowMs() + kWaitMs;
    char piece[65536];
    while (out.size() < n) {
        const uint64_t now = NowMs();
        // Each wait gets only what remains of the one deadline, so many small pieces still finish
        // within 20 s in total.
        if (now >= deadline || !WaitReadable(fd_.Get(), static_cast<int>(deadline - now))) {
            break;
        }
        // Asks for no more than is still missing, so bytes of the next frame stay in the socket.
        const size_t want = n - out.size() < sizeof piece ? n - out.size() : sizeof piece;
        const ssize_t got = recv(fd_.Get(), piece, want, 0);
        if (got <= 0) {
            lastError_ = got < 0 ? errno : 0;
            break;
        }
        out.append(piece, static_cast<size_t>(got));
    }
    return out;
}

bool PeerSocket::WaitClosed(std::string* rest) {
    const uint64_t deadline = NowMs() + kWaitMs;
    char piece[65536];
    for (;;) {
        const uint64_t now = NowMs();
        if (now >= deadline || !WaitReadable(fd_.Get(), static_cast<int>(deadline - now))) {
            return false;
        }
        const ssize_t got = recv(fd_.Get(), piece, sizeof piece, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Ends only on EOF or error; data still arriving goes into rest when given and is dropped
        // otherwise.
        if (got <= 0) {
            lastError_ = got < 0 ? errno : 0;
            return true;
        }
        if (rest != nullptr) {
            rest->append(piece, static_cast<size_t>(got));
        }
    }
}

bool PeerSocket::Readable(int milliseconds) {
    return WaitReadable(fd_.Get(), milliseconds);
}

uint64_t PeerSocket::UnreadBytes() {
    uint64_t bytes = 0;
    Talvik::platform::UnreadBytes(fd_.Get(), &bytes);
    return bytes;
}

void PeerSocket::SetReceiveBuffer(int bytes) {
    // Linux doubles the value given for its own bookkeeping; the result of setsockopt is not
    // checked.
    setsockopt(fd_.Get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

QueueReader::~QueueReader() {
    // Drains the queue once more so messages posted after the last wait are freed too.
    TakeNow();
    for (Talvik::SMsg* msg : taken_) {
        delete msg;
    }
}

void QueueReader::TakeNow() {
    for (Talvik::SMsg* msg : queue_->TakeAll()) {
        taken_.push_back(msg);
    }
}

bool QueueReader::WaitFor(const std::function<bool(const std::vector<Talvik::SMsg*>&)>& test) {
    const uint64_t deadline = NowMs() + kWaitMs;
    for (;;) {
        TakeNow();
        // The test sees everything taken so far, not only new messages, and runs before any wait,
        // so a condition that already holds returns at once.
        if (test(taken_)) {
            return true;
        }
        const uint64_t now = NowMs();
        if (now >= deadline) {
            return false;
        }
        // The queue sets the event when it goes from empty to non-empty.
        loop_->WakeEvent().WaitFor(deadline - now);
    }
}

bool QueueReader::WaitType(int type, size_t n) {
    return WaitFor([&](const std::vector<Talvik::SMsg*>&) { return Count(type) >= n; });
}

size_t QueueReader::Count(int type) const {
    size_t count = 0;
    for (Talvik::SMsg* msg : taken_) {
        count += msg->GetType() == type ? 1 : 0;
    }
    return count;
}

std::vector<int> QueueReader::Types() const {
    std::vector<int> types;
    for (Talvik::SMsg* msg : taken_) {
        types.push_back(msg->GetType());
    }
    return types;
}

}  // namespace korvath_test
