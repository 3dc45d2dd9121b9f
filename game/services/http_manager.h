#pragma once
// The GM web requests (the SSingleton<HttpManager>): each request the web port completes
// passes the checks in order (GBK text, a blank line, a body, a body that parses, the
// shared key, a known operation, the GM account for the operations that need one), each
// refusal logged and answered, and then runs its operation, found by name. Replies are
// formatted into the one Buffer and handed to the web port's send. The operations are
// registered when the manager is made, at the first request.
// Main thread only; no lock.

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "framework/foundation/data.h"

class Http;

class HttpManager {
  public:
    // Hands the reply bytes to a connection.
    using Sender = std::function<void(unsigned int connection, const char* bytes, size_t n)>;
    // The reply when a reply does not fit in the buffer.
    static constexpr const char* kTooLarge = "回复过大";
    // The reply when a setting the request reads is missing or out of range.
    static constexpr const char* kBadSetting = "服务器设置错误";

    HttpManager();
    ~HttpManager() = default;
    HttpManager(const HttpManager&) = delete;
    HttpManager& operator=(const HttpManager&) = delete;

    template <class T>
    void Register(const char* protocol, int flag);

    // One complete request, read up to its first NUL.
    void OnHttpRecv(const char* text, int length, unsigned int connection);
    void SendError(unsigned int connection, const char* text);
    // The reply bytes for the Data (none: no body), sent on the connection.
    void Send(unsigned int connection, const Talvik::Data* reply);

    Http* Find(const std::string& protocol) const;
    const std::map<std::string, Http*>& GetMap() const { return map_; }

    // Replies go to sender instead of the web port (tests); empty puts the port back.
    void SetSenderForTest(Sender sender) { sender_ = std::move(sender); }

  private:
    // The operations; the singletons own them.
    std::map<std::string, Http*> map_;
    Sender sender_;
};
