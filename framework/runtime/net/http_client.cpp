/*
 * Runs HTTP requests as jobs on a worker pool. Add copies the address, the request bytes, the user
 * data and the current time-outs into a heap HttpRequest and hands its pointer to the pool.
 * DoRequest takes that record back on a worker, connects, sends once, and reads through ReadReply
 * until FrameHttpMessage calls the reply complete. It then posts either the reply or one error
 * code through the job's pool. Post only builds the request text and goes through Add.
 */
#include "framework/runtime/net/http_client.h"

#include <time.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/fun_sys.h"
#include "framework/runtime/net/http_framing.h"
#include "framework/runtime/net/s_buffer.h"
#include "framework/runtime/net/s_socket.h"

namespace Talvik {

namespace {

// Bytes asked of each Recv call; the reply itself grows in an SBuffer, without this bound.
constexpr int kPiece = 8192;

// What one job owns from Add to its end.
struct HttpRequest {
    std::string ip;
    int port = 0;
    std::unique_ptr<char[]> request;
    int length = 0;
    Data userData;
    FunSys* pool = nullptr;
    int connectMilliseconds = 0;
    int replyMilliseconds = 0;
};

// Milliseconds on a clock that setting the wall clock cannot move.
int64_t SteadyMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Reads until the reply is complete; true with the reply in *reply. A reply that ends,
// fails, passes the deadline or the limits before it is complete is false.
bool ReadReply(SSocket* socket, const HttpRequest& job, int64_t deadline, SBuffer* reply) {
    std::unique_ptr<char[]> piece(new char[kPiece]);
    // Carries FrameHttpMessage's chunked-body search position across the reads of this one reply,
    // so earlier bytes are not searched again.
    uint32_t searched = 0;
    for (;;) {
        // Each read waits only for what is left of the deadline. For example, with 10000 ms
        // allowed and 7000 gone, the receive time-out is 3000 ms, so a slow trickle of bytes
        // cannot stretch the exchange.
        const int64_t left = deadline - SteadyMilliseconds();
        if (left <= 0) {
            return false;
        }
        socket->SetTimeouts(job.connectMilliseconds, static_cast<int>(left));
        const int received = socket->Recv(piece.get(), kPiece);
        // A result of zero or less from Recv ends the job.
        if (received < 1) {
            return false;
        }
        reply->Append(piece.get(), static_cast<unsigned int>(received));
        // FrameHttpMessage lower-cases the header in place, so the reply handed on has a
        // lower-case header.
        const HttpFrame frame = FrameHttpMessage(reply->GetData(), reply->GetLength(), &searched);
        if (frame.result == HttpCut::kComplete) {
            return true;  // with everything received so far, body and all
        }
        // Header too long, body too long or a bad Content-Length all end the read.
        if (frame.result != HttpCut::kNeedMore) {
            return false;
        }
    }
}

}  // namespace

HttpClient::HttpClient() : pool_(SSingleton<FunSys>::Instance()) {}

void HttpClient::SetTimeouts(int connectMilliseconds, int replyMilliseconds) {
    // Atomic stores, so SetTimeouts may run while Add reads the values on another thread.
    connectMilliseconds_.store(connectMilliseconds > 0 ? connectMilliseconds
                                                       : kConnectMilliseconds);
    replyMilliseconds_.store(replyMilliseconds > 0 ? replyMilliseconds : kReplyMilliseconds);
}

int HttpClient::Add(int callerid, const char* ip, int port, const void* request, int n,
                    const Data* userdata) {
    if (ip == nullptr) {
        Printer()->SASSERT("HttpClient::Add 参数错误:pIP==NULL");
    }
    if (port == 0) {
        Printer()->SASSERT("HttpClient::Add 参数错误:nPort==0");
    }
    if (request == nullptr) {
        Printer()->SASSERT("HttpClient::Add 参数错误:pSend==NULL");
    }
    if (n == 0) {
        Printer()->SASSERT("HttpClient::Add 参数错误:nSend==0");
    }
    if (n < 0) {
        Printer()->SASSERT("HttpClient::Add 参数错误:nSend<0");
    }
    // The unique_ptr frees the copy if anything before the pool's Add leaves early.
    auto job = std::make_unique<HttpRequest>();
    job->ip = ip;
    job->port = port;
    job->request.reset(new char[static_cast<size_t>(n)]);
    std::memcpy(job->request.get(), request, static_cast<size_t>(n));
    job->length = n;
    if (userdata != nullptr) {
        job->userData = *userdata;
    }
    job->pool = pool_;
    // The time-outs are taken now, so a later SetTimeouts leaves jobs already queued unchanged.
    job->connectMilliseconds = connectMilliseconds_.load();
    job->replyMilliseconds = replyMilliseconds_.load();
    const int id = pool_->Add(&HttpClient::DoRequest, callerid, job.get());
    // From here DoRequest owns the record through its void* argument and frees it at its end.
    job.release();  // the job's own now
    return id;
}

int HttpClient::Post(int callerid, const char* ip, int port, const char* page, const Data* body,
                     const Data* userdata) {
    if (ip == nullptr) {
        Printer()->SASSERT("HttpClient::Post 参数错误:pIP==NULL");
    }
    if (port == 0) {
        Printer()->SASSERT("HttpClient::Post 参数错误:nPort==0");
    }
    if (page == nullptr) {
        Printer()->SASSERT("HttpClient::Post 参数错误:pPageName==NULL");
    }
    // Built in a string of its own rather than the shared send buffer: no body is too
    // long, and no thread but the caller's is involved.
    std::string text = "POST ";
    text += page;
    text += " HTTP/1.1\r\nAccept: */*\r\nHost: ";
    text += ip;
    text += ':';
    text += std::to_string(port);
    if (body != nullptr) {
        const std::string json = SSerialize::ToJson(*body);
        // The length counts the bytes of the JSON text, which is exactly what follows the blank
        // line.
        text += "\r\nContent-Type: text/json\r\nContent-Length: ";
        text += std::to_string(json.size());
        text += "\r\n\r\n";
        text += json;
    } else {
        text += "\r\n\r\n";
    }
    return Add(callerid, ip, port, text.data(), static_cast<int>(text.size()), userdata);
}

void HttpClient::DoRequest(int jobid, int callerid, void* record) {
    // Taken back into a unique_ptr, so every return below frees the job.
    std::unique_ptr<HttpRequest> job(static_cast<HttpRequest*>(record));
    SSocket socket;
    socket.SetTimeouts(job->connectMilliseconds, job->replyMilliseconds);
    if (!socket.Connect(job->ip.c_str(), job->port)) {
        job->pool->PostError(jobid, callerid, job->userData, kConnectFailed);
        return;
    }
    // Set before the send, so sending and reading share the one replyMilliseconds budget.
    const int64_t deadline = SteadyMilliseconds() + job->replyMilliseconds;
    if (!socket.Send(job->request.get(), job->length)) {
        job->pool->PostError(jobid, callerid, job->userData, kSendFailed);
        return;
    }
    SBuffer reply;
    if (!ReadReply(&socket, *job, deadline, &reply)) {
        job->pool->PostError(jobid, callerid, job->userData, kReplyFailed);
        return;
    }
    job->pool->PostResult(jobid, callerid, job->userData, reply.GetData(),
                          static_cast<int>(reply.GetLength()));
}

}  // namespace Talvik
