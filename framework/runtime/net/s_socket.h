#pragma once
// One blocking TCP socket for jobs that may wait (the HTTP client): connect, one send
// call, one receive call. Owned by one thread at a time; no lock.

#include "framework/platform/unique_fd.h"

namespace Talvik {

class SSocket {
  public:
    SSocket();
    SSocket(const SSocket&) = delete;
    SSocket& operator=(const SSocket&) = delete;

    // A dotted IPv4 address and a port; true when connected. With a connect time-out
    // set, gives up after it.
    bool Connect(const char* ip, int port);
    // One send call; true only when it took all n bytes.
    bool Send(const char* bytes, int n);
    // Zero-fills the n bytes, then one receive call: bytes received, 0 when the peer
    // closed, negative on failure (and when an I/O time-out passed).
    int Recv(char* buffer, int n);

    // Time-outs in milliseconds, 0 = wait as long as it takes (the default). The I/O
    // time-out bounds each send and receive call.
    void SetTimeouts(int connectMilliseconds, int ioMilliseconds);
    int Socket() const { return fd_.Get(); }

  private:
    platform::UniqueFd fd_;
    int connectMilliseconds_ = 0;
};

}  // namespace Talvik
