/*
 * Wraps one blocking IPv4 TCP client socket, opened when the object is built. SetTimeouts stores
 * the connect time-out and sets the kernel's receive and send time-outs. Connect turns the socket
 * non-blocking only while a bounded connect is in progress, polls for the result, and then
 * restores the old flags. Send and Recv each make a single system call on the same descriptor.
 */
#include "framework/runtime/net/s_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/platform/socket_options.h"

namespace Talvik {

namespace {

// Returns true only when the socket turns writable within the time (-1 waits without limit) and
// SO_ERROR reports no error. A time-out or a failed poll gives false; EINTR restarts the poll with
// the full time.
bool WaitConnected(int fd, int milliseconds) {
    pollfd wait{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = poll(&wait, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

SSocket::SSocket() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}

void SSocket::SetTimeouts(int connectMilliseconds, int ioMilliseconds) {
    // A negative connect time-out becomes 0, which means the connect blocks for as long as the
    // kernel allows.
    connectMilliseconds_ = connectMilliseconds < 0 ? 0 : connectMilliseconds;
    if (!fd_.Valid()) {
        return;
    }
    // A zero timeval, kept when ioMilliseconds is 0 or less, turns both time-outs off. Example:
    // 2500 ms gives tv_sec 2 and tv_usec 500000.
    timeval io{};
    if (ioMilliseconds > 0) {
        io.tv_sec = ioMilliseconds / 1000;
        io.tv_usec = (ioMilliseconds % 1000) * 1000;
    }
    setsockopt(fd_.Get(), SOL_SOCKET, SO_RCVTIMEO, &io, sizeof io);
    setsockopt(fd_.Get(), SOL_SOCKET, SO_SNDTIMEO, &io, sizeof io);
}

bool SSocket::Connect(const char* ip, int port) {
    if (ip == nullptr) {
        Printer()->SASSERT("SSocket::Connect 参数错误:strIP==NULL");
    }
    if (port == 0) {
        Printer()->SASSERT("SSocket::Connect 参数错误:nPort==0");
    }
    sockaddr_in peer{};
    if (!fd_.Valid() || !platform::MakeIpv4Address(ip, port, &peer)) {
        return false;
    }
    const int fd = fd_.Get();
    // The flags are saved so they can be put back after the connect, which leaves later Send and
    // Recv calls blocking.
    const int flags = fcntl(fd, F_GETFL);
    if (connectMilliseconds_ > 0) {
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    int result = connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    bool connected = result == 0;
    // An interrupted connect goes on in the background, so EINTR is awaited like EINPROGRESS.
    // Without a time-out, the wait has no limit.
    if (!connected && connectMilliseconds_ > 0 && (errno == EINPROGRESS || errno == EINTR)) {
        connected = WaitConnected(fd, connectMilliseconds_);
    } else if (!connected && errno == EINTR) {
        connected = WaitConnected(fd, -1);
    }
    if (connectMilliseconds_ > 0) {
        fcntl(fd, F_SETFL, flags);
    }
    return connected;
}

bool SSocket::Send(const char* bytes, int n) {
    if (bytes == nullptr) {
        Printer()->SASSERT("SSocket::Send 参数错误:pBuffer==NULL");
    }
    if (n == 0) {
        Printer()->SASSERT("SSocket::Send 参数错误:nSize==0");
    }
    if (n < 0) {
        return false;
    }
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A partial send counts as
    // failure.
    const ssize_t sent = send(fd_.Get(), bytes, static_cast<size_t>(n), MSG_NOSIGNAL);
    return sent == n;
}

int SSocket::Recv(char* buffer, int n) {
    if (buffer == nullptr) {
        Printer()->SASSERT("SSocket::Recv 参数错误:pBuffer==NULL");
    }
    if (n == 0) {
        Printer()->SASSERT("SSocket::Recv 参数错误:nSize==0");
    }
    if (n < 0) {
        return -1;
    }
    std::memset(buffer, 0, static_cast<size_t>(n));
    ssize_t received = 0;
    do {
        received = recv(fd_.Get(), buffer, static_cast<size_t>(n), 0);
    } while (received < 0 && errno == EINTR);
    return static_cast<int>(received);
}

}  // namespace Talvik
