#pragma once
// The back office's alert page stand-in: an HTTP listener that records each request
// byte for byte as it came (request line, header and body) and answers 200 with an
// empty body. Owner's thread; see StandIn.

#include <string>
#include <vector>

#include "tools/peers/stand_in.h"

namespace korvath_peers {

class AlertSink : public StandIn {
  public:
    static constexpr size_t kMaxRequests = 10000;

    AlertSink();
    ~AlertSink() override;

    std::vector<std::string> Requests();
    bool WaitRequests(size_t n, int seconds = 20);
    // The bytes behind the header's blank line; "" when there is none.
    static std::string BodyOf(const std::string& request);

  protected:
    void OnHttp(const char* request, int length, unsigned int link) override;

  private:
    std::vector<std::string> requests_;  // guarded by the lock
};

}  // namespace korvath_peers
