#pragma once
// Small helpers for the sockets of the completion port: creation, the socket options
// the network classes set, and IPv4 addresses. Any thread. Each returns 0 or errno
// unless it says otherwise.

#include <netinet/in.h>

#include <cstdint>

#include "framework/platform/unique_fd.h"

namespace Talvik::platform {

// A TCP/IPv4 socket, non-blocking and close-on-exec; invalid on failure (*error set).
UniqueFd CreateTcpSocket(int* error = nullptr);

// Linger {1, 0}: closing resets the connection and drops unsent bytes. Only for
// closes that are meant to be abortive.
int SetAbortiveClose(int fd);
int SetReuseAddress(int fd);
int SetNoDelay(int fd);
// Keep-alive probes after `idle_seconds` of silence, every `interval_seconds`, and
// `probes` unanswered ones end the connection. Linux counts in whole seconds.
int SetKeepAlive(int fd, int idle_seconds, int interval_seconds, int probes);

// The bytes of a TCP socket's stream that the peer has not acknowledged yet, sent or
// not (SIOCOUTQ). The kernel still answers for a connection that was reset, until the
// descriptor is closed.
int UnacknowledgedBytes(int fd, uint64_t* bytes);
// The bytes received on a socket that nobody has read yet (FIONREAD).
int UnreadBytes(int fd, uint64_t* bytes);

// A dotted IPv4 text (no name lookup) and a port; false when the text is not one.
bool MakeIpv4Address(const char* ip, int port, sockaddr_in* address);
// The local port the socket is bound to, -1 on failure.
int LocalPort(int fd);

}  // namespace Talvik::platform
