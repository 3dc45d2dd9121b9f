#pragma once
// While it lives, the process may write no file past the given size: a write beyond it
// fails with EFBIG (SIGXFSZ is ignored meanwhile), as on a full disk, after writing what
// fits. Only the soft limit is lowered, so it is raised back at the end. The test's own
// thread only; no other thread of the test should write files meanwhile.

#include <signal.h>
#include <sys/resource.h>

namespace korvath_test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    sighandler_t previous_;
};

}  // namespace korvath_test
