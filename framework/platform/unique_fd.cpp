#include "framework/platform/unique_fd.h"

#include <unistd.h>

namespace Talvik::platform {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) {
        // Linux releases the number even when close reports EINTR: never retry.
        ::close(fd_);
    }
    fd_ = fd;
}

}  // namespace Talvik::platform
