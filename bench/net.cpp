// Network throughput on loopback: Client <-> Server through the completion port, the
// workers' frame cutting and decoding and the message queue, beside a baseline written
// here that does the same work without our layers (one epoll thread that cuts frames and
// decodes them with the project's codec, one consumer thread fed through a mutex and a
// condition variable, which re-encodes and writes). Both are measured in the same run and
// every figure is printed with its ratio; the counts are fixed, so the run is bounded.

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/frame_cutter.h"
#include "framework/runtime/net/net_helper.h"
#include "framework/runtime/net/server.h"

namespace {

using Talvik::Data;

// Rounds are sequential on one link; the pipelined total is split evenly across links, so 1, 4 and
// 16 links carry 200000, 50000 and 12500 frames each.
constexpr int kRoundTrips = 20000;
constexpr int kPipelined = 200000;
constexpr int kIdleConnections = 1000;

// Monotonic seconds, so every rate is taken against a clock that wall-clock changes cannot move.
double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Both paths send this same Data, so ours and the baseline encode and decode identical content.
Data Payload() {
    Data d;
    d["code"] = 0;
    d["name"] = std::string(40, 'n');  // with the keys: a 64-byte encoding
    d["id"] = 123456;
    return d;
}

// The payload is serialized first at out+8 because the 8-byte header carries its length; out must
// have room for the header plus the payload, and the result is the whole frame size.
int Encode(const Data& d, uint32_t id, char* out) {
    const int n = Talvik::SSerialize::ToBinary_Helper(d, out + 8, Talvik::kMaxFramePayload);
    Talvik::WriteFrameHeader(out, id, static_cast<uint32_t>(n));
    return n + 8;
}

// Binding to port 0 lets the kernel choose; the number is read back and the socket closed so the
// server can bind it.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// ---- ours ----

struct Ours {
    // Members are built in declaration order: queue uses loop, pool uses net, and the server is
    // made in the constructor once net.Init has run.
    Talvik::MainThread loop;
    Talvik::MsgSys queue{&loop};
    Talvik::NetHelper net;
    Talvik::SHandlePool pool{&net};
    std::unique_ptr<Talvik::Server> server;
    int port = 0;

    Ours() {
        net.Init();
        server = std::make_unique<Talvik::Server>(&net, &pool, &queue);
        server->SetBindAddress("127.0.0.1");
        port = FreePort();
        server->Start(port, 100, 64);
    }
    // The server is released before the pool, net, queue and loop it was given pointers to.
    ~Ours() { server.reset(); }

    // Hands each queued message to fn until it returns false.
    template <class Fn>
    void Pump(Fn fn) {
        // Every taken message is deleted, including those after fn has returned false; those are
        // dropped without being handed to fn. Between batches the loop's wake event is waited on.
        for (;;) {
            std::vector<Talvik::SMsg*> taken = queue.TakeAll();
            bool go = true;
            for (Talvik::SMsg* m : taken) {
                if (go) {
                    go = fn(m);
                }
                delete m;
            }
            if (!go) {
                return;
            }
            loop.WakeEvent().WaitFor(1000);
        }
    }
};

// The client and the server post to the same queue, so one Pump sees both sides: a server arrival
// is echoed with id 2 on its own connection, and a client arrival counts one round trip and sends
// the next request.
double OursRoundTrips() {
    Ours o;
    Talvik::Client client(&o.net, &o.queue);
    client.Connect("127.0.0.1", o.port, true);
    const Data payload = Payload();
    int done = 0;
    double start = Now();
    client.SendData(1, &payload);
    o.Pump([&](Talvik::SMsg* m) {
        if (m->GetType() == Talvik::MSG_SERVER_SVAR) {
            auto* s = static_cast<Talvik::SServerSVarMsg*>(m);
            o.server->SendData(2, &s->data_, s->connectionId_);
        } else if (m->GetType() == Talvik::MSG_CLIENT_SVAR) {
            // The kRoundTrips-th answer ends the pump without a further send, so exactly
            // kRoundTrips requests go out.
            if (++done == kRoundTrips) {
                return false;
            }
            client.SendData(1, &static_cast<Talvik::SClientSVarMsg*>(m)->data_);
        }
        return true;
    });
    return kRoundTrips / (Now() - start);
}

// Sends never wait for answers, and nothing is echoed back, so only MSG_SERVER_SVAR arrivals are
// counted.
double OursPipelined(int links) {
    Ours o;
    std::vector<std::unique_ptr<Talvik::Client>> clients;
    for (int i = 0; i < links; ++i) {
        clients.push_back(std::make_unique<Talvik::Client>(&o.net, &o.queue));
        clients.back()->Connect("127.0.0.1", o.port, true);
    }
    const Data payload = Payload();
    const int perLink = kPipelined / links;
    int received = 0;
    const double start = Now();
    // Each round sends one frame per link, then drains the queue without blocking.
    for (int i = 0; i < perLink; ++i) {
        for (auto& c : clients) {
            c->SendData(1, &payload);
        }
        // Take what has arrived meanwhile, as the main loop would.
        for (Talvik::SMsg* m : o.queue.TakeAll()) {
            received += m->GetType() == Talvik::MSG_SERVER_SVAR ? 1 : 0;
            delete m;
        }
    }
    // Frames still in flight after the last send are awaited; the pump stops when the count
    // reaches perLink * links.
    if (received < perLink * links) {
        o.Pump([&](Talvik::SMsg* m) {
            received += m->GetType() == Talvik::MSG_SERVER_SVAR ? 1 : 0;
            return received < perLink * links;
        });
    }
    return perLink * links / (Now() - start);
}

// The second field of statm is resident pages, so it is scaled by the page size; an unreadable
// file gives 0.
long ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long size = 0, resident = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Peers are bare sockets rather than Client objects, so the Client layer adds no buffers of its
// own. Readings are taken only after every MSG_SERVER_CONNECT has arrived. For example, a growth
// of 12288000 bytes over 1000 connections prints 12288.
double OursBytesPerIdleConnection() {
    Ours o;
    std::vector<int> peers;
    const long before = ResidentBytes();
    for (int i = 0; i < kIdleConnections; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(o.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        peers.push_back(fd);
    }
    int connects = 0;
    o.Pump([&](Talvik::SMsg* m) {
        connects += m->GetType() == Talvik::MSG_SERVER_CONNECT ? 1 : 0;
        return connects < kIdleConnections;
    });
    const long after = ResidentBytes();
    for (int fd : peers) {
        close(fd);
    }
    return static_cast<double>(after - before) / kIdleConnections;
}

// ---- baseline ----

struct Item {
    // Index into fds_: even entries are client ends and odd entries server ends, so with one link
    // 0 is the client and 1 the server.
    int side;  // which socket it came from
    uint32_t id;
    Data data;
};

// One reader thread decodes into items_ and the caller drains it with Take. Write encodes into the
// shared out_, so only one thread may call Write at a time.
class Baseline {
  public:
    // pairs of connected sockets: [i].first the "client" end, [i].second the "server" end
    explicit Baseline(int links) {
        // Each connect finishes through the listen backlog, so the accept that follows returns its
        // server end. TCP_NODELAY on both ends stops Nagle from holding small frames.
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
        listen(listener, 64);
        epoll_ = epoll_create1(0);
        for (int i = 0; i < links; ++i) {
            int c = socket(AF_INET, SOCK_STREAM, 0);
            connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            int s = accept(listener, nullptr, nullptr);
            int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fds_.push_back(c);
            fds_.push_back(s);
        }
        close(listener);
        // Each socket's buffer shares the index that epoll returns in data.u64.
        buffers_.resize(fds_.size());
        for (size_t i = 0; i < fds_.size(); ++i) {
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.u64 = i;
            epoll_ctl(epoll_, EPOLL_CTL_ADD, fds_[i], &e);
        }
        // The reader starts only after every socket is registered.
        reader_ = std::thread([this] { ReadLoop(); });
    }
    // Shutdown wakes the blocked sockets and stop_ is checked at least every 100 ms epoll timeout.
    // Joining the reader before closing means it never touches a closed descriptor.
    ~Baseline() {
        stop_ = true;
        for (int fd : fds_) {
            shutdown(fd, SHUT_RDWR);
        }
        reader_.join();
        for (int fd : fds_) {
            close(fd);
        }
        close(epoll_);
    }

    int Fd(size_t i) const { return fds_[i]; }
    // Blocks until at least one item exists, then swaps the whole queue out. Whatever out held
    // goes back into items_, so callers clear it after each use.
    bool Take(std::deque<Item>* out) {
        std::unique_lock<std::mutex> hold(mutex_);
        ready_.wait(hold, [this] { return !items_.empty(); });
        out->swap(items_);
        return true;
    }
    // Partial sends are retried until the frame is out; an error or closed peer abandons the frame
    // silently. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    void Write(size_t i, const Data& d, uint32_t id) {
        const int n = Encode(d, id, out_);
        size_t done = 0;
        while (done < static_cast<size_t>(n)) {
            ssize_t w = send(fds_[i], out_ + done, static_cast<size_t>(n) - done, MSG_NOSIGNAL);
            if (w <= 0) {
                return;
            }
            done += static_cast<size_t>(w);
        }
    }

  private:
    // EPOLLIN is level-triggered, so one recv of up to 64 KiB per event is enough; unread data
    // reports the socket again on the next wait. held goes in as the buffered byte count and comes
    // back as the count to keep.
    void ReadLoop() {
        epoll_event events[64];
        char piece[65536];
        while (!stop_) {
            const int n = epoll_wait(epoll_, events, 64, 100);
            for (int e = 0; e < n; ++e) {
                const size_t i = events[e].data.u64;
                const ssize_t got = recv(fds_[i], piece, sizeof piece, MSG_DONTWAIT);
                // A return of 0 means the peer closed; the socket is removed so level-triggered
                // readiness does not repeat forever.
                if (got <= 0) {
                    if (got == 0) {
                        epoll_ctl(epoll_, EPOLL_CTL_DEL, fds_[i], nullptr);
                    }
                    continue;
                }
                std::string& b = buffers_[i];
                b.append(piece, static_cast<size_t>(got));
                uint32_t held = static_cast<uint32_t>(b.size());
                uint32_t bad = 0;
                std::vector<Item> cut;
                Talvik::CutFrames(b.data(), &held, &bad,
                                  [&](uint32_t id, const char* p, uint32_t len) {
                                      Item item{static_cast<int>(i), id, {}};
                                      Talvik::SSerialize::FromBinary(item.data, p, len);
                                      cut.push_back(std::move(item));
                                      return true;
                                  });
                b.resize(held);
                // Decoding happens outside the lock; the lock only covers appending. A notify is
                // sent only when the queue was empty, since otherwise the consumer is not yet
                // waiting for those items.
                std::lock_guard<std::mutex> hold(mutex_);
                const bool wake = items_.empty();
                for (Item& item : cut) {
                    items_.push_back(std::move(item));
                }
                if (wake) {
                    ready_.notify_one();
                }
            }
        }
    }

    int epoll_ = -1;
    std::vector<int> fds_;
    std::vector<std::string> buffers_;
    std::thread reader_;
    // Set by the destructor and read by the reader on each loop turn.
    volatile bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> items_;
    char out_[Talvik::kMaxFrameSize];
};

// A frame arriving at side 1 (server end) is answered with id 2 on fd 1. A frame arriving at side
// 0 is an answer: it is counted and the next request is sent until kRoundTrips is reached.
double BaselineRoundTrips() {
    auto b = std::make_unique<Baseline>(1);
    const Data payload = Payload();
    int done = 0;
    const double start = Now();
    b->Write(0, payload, 1);
    std::deque<Item> items;
    while (done < kRoundTrips) {
        b->Take(&items);
        for (Item& item : items) {
            if (item.side == 1) {
                b->Write(1, item.data, 2);
            } else if (++done < kRoundTrips) {
                b->Write(0, item.data, 1);
            }
        }
        items.clear();
    }
    return kRoundTrips / (Now() - start);
}

// A separate writer sends on the client ends (even indices) while this thread counts every frame
// arriving at the server ends; nothing is written back.
double BaselinePipelined(int links) {
    auto b = std::make_unique<Baseline>(links);
    const Data payload = Payload();
    const int perLink = kPipelined / links;
    const double start = Now();
    std::thread writer([&] {
        for (int i = 0; i < perLink; ++i) {
            for (int l = 0; l < links; ++l) {
                b->Write(static_cast<size_t>(l) * 2, payload, 1);
            }
        }
    });
    int received = 0;
    std::deque<Item> items;
    while (received < perLink * links) {
        b->Take(&items);
        received += static_cast<int>(items.size());
        items.clear();
    }
    writer.join();
    return perLink * links / (Now() - start);
}

// A ratio above 1 means ours is faster; a zero baseline prints 0 instead of dividing.
void Report(const char* what, double ours, double base, const char* unit) {
    std::printf("%-44s ours %12.0f %s   baseline %12.0f %s   ratio %.2f\n", what, ours, unit, base,
                unit, base > 0 ? ours / base : 0);
}

// Both ends of 1000 idle connections live in this process, so about 2000 descriptors are needed.
// The soft limit is raised to the hard limit, and a failure is ignored.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main() {
    RaiseDescriptorLimit();
    // Quiet: the servers print their start and stop.
    std::printf("cores: %u (workers: %d)\n", std::thread::hardware_concurrency(),
                Talvik::platform::CompletionPort::DefaultWorkerCount());
    // Each figure runs ours first, then the baseline, one after the other, so the two never share
    // the machine.
    const double oursRt = OursRoundTrips();
    const double baseRt = BaselineRoundTrips();
    Report("round trips/s, 64-byte payload, 1 link", oursRt, baseRt, "/s");
    for (int links : {1, 4, 16}) {
        char what[64];
        std::snprintf(what, sizeof what, "frames/s pipelined over %d link(s)", links);
        const double ours = OursPipelined(links);
        const double base = BaselinePipelined(links);
        Report(what, ours, base, "/s");
    }
    const double perConnection = OursBytesPerIdleConnection();
    std::printf(
        "resident growth per idle server connection (%d open): %.0f bytes "
        "(receive page %u bytes; target at most 12288)\n",
        kIdleConnections, perConnection, Talvik::SHandle::kPage);
    return 0;
}
