#pragma once
// Loopback helpers for the network tests: a blocking-socket peer (listening or
// connecting) with scripted writes and reads, the frame builder over the project's
// codec, and a queue reader that waits for the messages the workers post. Each object
// belongs to the thread that made it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/platform/unique_fd.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/loop/s_msg.h"

namespace korvath_test {

// A port on 127.0.0.1 that nothing listens on right now.
int FreePort();

// One frame: header and the payload bytes as given.
std::string Frame(uint32_t id, const std::string& payload);
// One frame whose payload is the value's binary form (empty for nil).
std::string DataFrame(uint32_t id, const Talvik::Data& value);
// The value's binary form.
std::string Encode(const Talvik::Data& value);

class PeerSocket {
  public:
    // Listens on 127.0.0.1 at a port chosen by the kernel.
    static PeerSocket Listen();
    // Connects to 127.0.0.1:port; invalid when it fails.
    static PeerSocket Connect(int port);

    int Port() const { return port_; }
    bool Valid() const { return fd_.Valid(); }
    // Accepts one connection (listening peers), waiting at most 20 s.
    PeerSocket Accept();

    bool WriteAll(const std::string& bytes);
    // Exactly n bytes; fewer when the link ends or 20 s pass.
    std::string ReadExact(size_t n);
    // Reads until the peer closes; true when it closed (EOF or reset) within 20 s.
    bool WaitClosed(std::string* rest = nullptr);
    // The error a read ended with (ECONNRESET for a reset), 0 for a clean EOF.
    int LastReadError() const { return lastError_; }
    void SetReceiveBuffer(int bytes);
    // What its kernel received and nobody has read yet.
    uint64_t UnreadBytes();
    // True once there is something to read (or the link ended) within the time.
    bool Readable(int milliseconds);
    void Close() { fd_.Reset(); }

  private:
    Talvik::platform::UniqueFd fd_;
    int port_ = 0;
    int lastError_ = 0;
};

// Reads one frame from the peer and decodes its payload (nil for an empty one); false
// when no whole frame came within 20 s or the payload does not decode.
bool ReadDataFrame(PeerSocket& peer, uint32_t* id, Talvik::Data* value);

// Collects what the network posts to a test's own queue.
class QueueReader {
  public:
    QueueReader(Talvik::MainThread* loop, Talvik::MsgSys* queue) : loop_(loop), queue_(queue) {}
    ~QueueReader();

    // Takes messages until test(all taken so far) holds or 20 s pass.
    bool WaitFor(const std::function<bool(const std::vector<Talvik::SMsg*>&)>& test);
    // Waits for at least n messages of the type.
    bool WaitType(int type, size_t n = 1);
    // Takes whatever is queued now.
    void TakeNow();
    size_t Count(int type) const;
    std::vector<int> Types() const;
    const std::vector<Talvik::SMsg*>& All() const { return taken_; }
    // The messages of one type, in order.
    template <class T>
    std::vector<T*> Of(int type) const {
        std::vector<T*> out;
        for (Talvik::SMsg* msg : taken_) {
            if (msg->GetType() == type) {
                out.push_back(static_cast<T*>(msg));
            }
        }
        return out;
    }

  private:
    Talvik::MainThread* loop_;
    Talvik::MsgSys* queue_;
    std::vector<Talvik::SMsg*> taken_;
};

}  // namespace korvath_test
