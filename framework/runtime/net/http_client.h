#pragma once
// Sends one HTTP request to an IPv4 address and port as a job of the worker pool and
// hands the whole reply (or an error code) to the main loop: Listener::OnThreadFunResult
// or Listener::OnThreadFunError, exactly one of them per job. Add and Post may be called
// from any thread; each job runs on one pool worker and shares nothing. The time-outs are
// atomics read when a request is added.

#include <atomic>

#include "framework/foundation/data.h"

namespace Talvik {

class FunSys;

class HttpClient {
  public:
    // Error codes of a job.
    static constexpr int kConnectFailed = 1;  // no connection (refused, or the time-out)
    static constexpr int kSendFailed = 2;     // the one send call did not take the request
    static constexpr int kReplyFailed = 3;    // closed, failed, timed out or refused early
    // A peer that does not connect within this, or leaves the whole exchange (request
    // and reply) unfinished for this long, ends the job with code 1 or 3.
    static constexpr int kConnectMilliseconds = 5000;
    static constexpr int kReplyMilliseconds = 10000;

    // Jobs on the process's pool.
    HttpClient();
    // Jobs on the caller's pool (tests).
    explicit HttpClient(FunSys* pool) : pool_(pool) {}
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Copies the address, the n request bytes and the user data (nil when none) and
    // queues the job; returns its id. Null or zero arguments are programming errors.
    int Add(int callerid, const char* ip, int port, const void* request, int n,
            const Data* userdata);
    // A POST of page to ip:port, with the JSON text of body when one is given, through Add.
    int Post(int callerid, const char* ip, int port, const char* page, const Data* body,
             const Data* userdata);
    // The job: connects, sends, reads until the reply is complete. Runs on a pool worker.
    static void DoRequest(int jobid, int callerid, void* record);

    // Time-outs of the jobs added from now on (tests shorten them); values below 1 keep
    // the defaults.
    void SetTimeouts(int connectMilliseconds, int replyMilliseconds);

  private:
    FunSys* pool_;
    std::atomic<int> connectMilliseconds_{kConnectMilliseconds};
    std::atomic<int> replyMilliseconds_{kReplyMilliseconds};
};

}  // namespace Talvik
