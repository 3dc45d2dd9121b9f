/*
 * Thin wrappers over socket, setsockopt, ioctl and the IPv4 address calls that return errno in
 * place of -1, so each result can be tested as an error code.
 */
#include "framework/platform/socket_options.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

namespace Talvik::platform {

namespace {

int SetIntOption(int fd, int level, int name, int value) {
    return setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

// Shared by both queue queries; a negative count from the kernel is reported as 0, and *bytes is
// left alone on failure.
int QueueBytes(int fd, unsigned long request, uint64_t* bytes) {
    int value = 0;
    if (ioctl(fd, request, &value) != 0) {
        return errno;
    }
    *bytes = value > 0 ? static_cast<uint64_t>(value) : 0;
    return 0;
}

}  // namespace

UniqueFd CreateTcpSocket(int* error) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (error != nullptr) {
        *error = fd.Valid() ? 0 : errno;
    }
    return fd;
}

int SetAbortiveClose(int fd) {
    linger value{1, 0};
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0 : errno;
}

int SetReuseAddress(int fd) {
    return SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
}

int SetNoDelay(int fd) {
    return SetIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

// Keep-alive is turned on before its timings are set. The first failing option stops the sequence,
// and the options already set stay applied.
int SetKeepAlive(int fd, int idle_seconds, int interval_seconds, int probes) {
    if (int error = SetIntOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1)) {
        return error;
    }
    if (int error = SetIntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, idle_seconds)) {
        return error;
    }
    if (int error = SetIntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, interval_seconds)) {
        return error;
    }
    return SetIntOption(fd, IPPROTO_TCP, TCP_KEEPCNT, probes);
}

int UnacknowledgedBytes(int fd, uint64_t* bytes) {
    return QueueBytes(fd, SIOCOUTQ, bytes);
}

int UnreadBytes(int fd, uint64_t* bytes) {
    return QueueBytes(fd, FIONREAD, bytes);
}

// The address is zeroed first, so any false return leaves an all-zero struct. inet_pton returns 1
// only for a valid dotted address and 0 for any other text.
bool MakeIpv4Address(const char* ip, int port, sockaddr_in* address) {
    *address = sockaddr_in{};
    if (ip == nullptr || port < 0 || port > 65535) {
        return false;
    }
    address->sin_family = AF_INET;
    address->sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, ip, &address->sin_addr) == 1;
}

// Also returns -1 for a socket of another address family, where sin_port does not apply.
int LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        address.sin_family != AF_INET) {
        return -1;
    }
    return ntohs(address.sin_port);
}

}  // namespace Talvik::platform
