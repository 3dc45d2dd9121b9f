/*
 * Stands in for an HTTP alert page and keeps every request exactly as it arrived.
 * VerbatimHttpServer frames the incoming bytes on a copy of the receive buffer. Once a request is
 * complete, it posts the untouched buffer bytes for that request to the queue. OnHttp stores those
 * bytes, up to kMaxRequests, and answers each request with kAnswer, a 200 with an empty body.
 * Tests read the stored requests with Requests or WaitRequests, and BodyOf cuts out the body.
 */
#include "tools/peers/alert_sink.h"

#include <string_view>

#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/http_framing.h"
#include "framework/runtime/net/http_server.h"

namespace korvath_peers {

namespace {

constexpr std::string_view kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n";

// The framework's listener lower-cases the header it hands on; the sink must keep the
// request as it came, so the framing runs on a copy and the original bytes are posted.
class VerbatimHttpServer : public Talvik::HttpServer {
  public:
    using HttpServer::HttpServer;
    ~VerbatimHttpServer() override { CloseAll(); }

    void OnRecv(Talvik::SHandle* handle) override {
        std::string copy(handle->recvBuffer_, handle->held_);
        const Talvik::HttpFrame frame = Talvik::FrameHttpMessage(
            copy.data(), static_cast<uint32_t>(copy.size()), &handle->searched_);
        // An incomplete request leaves its bytes buffered until more arrive.
        if (frame.result == Talvik::HttpCut::kNeedMore)
            return;
        if (frame.result != Talvik::HttpCut::kComplete) {
            // Any framing result other than complete or need-more closes the link instead of
            // answering.
            CloseHandle(handle->id_);
            return;
        }
        queue_->AddHttpServerMsg(handle->recvBuffer_, static_cast<int>(frame.length), handle->id_,
                                 this);
        // The buffer then counts as empty, so the next request starts at its front.
        handle->held_ = 0;
    }
};

}  // namespace

AlertSink::AlertSink() : StandIn("AlertSink") {
    Attach(std::make_unique<VerbatimHttpServer>(Net(), Pool(), Queue()));
}

AlertSink::~AlertSink() {
    Stop();
}

std::vector<std::string> AlertSink::Requests() {
    auto lock = Lock();
    return requests_;
}

bool AlertSink::WaitRequests(size_t n, int seconds) {
    return WaitUntil([this, n] { return requests_.size() >= n; }, seconds);
}

std::string AlertSink::BodyOf(const std::string& request) {
    const size_t blank = request.find("\r\n\r\n");
    // Example: "POST / HTTP/1.1\r\nA: b\r\n\r\nhi" gives "hi"; the + 4 skips the blank line's four
    // bytes.
    return blank == std::string::npos ? std::string() : request.substr(blank + 4);
}

void AlertSink::OnHttp(const char* request, int length, unsigned int link) {
    {
        auto lock = Lock();
        if (requests_.size() < kMaxRequests)
            requests_.emplace_back(request == nullptr ? "" : std::string(request, length));
    }
    Listening()->Send(kAnswer.data(), static_cast<unsigned int>(kAnswer.size()), link);
    Changed();
}

}  // namespace korvath_peers
