/*
 * Routes each GM web request to its operation and formats every reply. The constructor registers
 * one singleton per protocol, with its flag. OnHttpRecv checks that the raw text is GBK, splits
 * off the body, logs a masked excerpt, parses the JSON and compares the shared key. It then looks
 * up the protocol, checks the GM account when the flag is nonzero, refuses changes while the
 * database queue is blocked, sets the operation's connection and request, and calls Run. Send
 * serializes the reply into the one shared buffer and hands it to a set sender or to the HTTP
 * server.
 */
#include "game/services/http_manager.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "framework/runtime/net/http_server.h"
#include "game/core/core_settings.h"
#include "game/core/gm/gm.h"
#include "game/core/peers/db_interface.h"
#include "game/services/gm_commands.h"
#include "game/services/gm_request.h"
#include "game/services/http.h"
#include "game/services/http_buffer.h"

namespace {

// The %d takes the body's byte count, so the length a client reads matches the bytes copied after
// the blank line.
constexpr const char* kHeader =
    "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=gb2312\r\nContent-Length: %d\r\n\r\n";

// Formats the header and body into the buffer; the length of the whole, or 0 when it
// would not fit with its terminating NUL.
size_t Format(char* buffer, const std::string& body) {
    // A body of exactly kSize bytes is refused here already, since even an empty header would
    // leave no room for it and its NUL.
    if (body.size() >= Buffer::kSize) {
        return 0;
    }
    const int header = std::snprintf(buffer, Buffer::kSize, kHeader, static_cast<int>(body.size()));
    // For example, with a 60-byte header a body fits only up to kSize - 61 bytes, which leaves one
    // byte for the NUL.
    if (header < 0 || static_cast<size_t>(header) + body.size() + 1 > Buffer::kSize) {
        return 0;
    }
    std::memcpy(buffer + header, body.data(), body.size());
    buffer[header + body.size()] = '\0';
    return static_cast<size_t>(header) + body.size();
}

}  // namespace

HttpManager::HttpManager() {
    // Only checkgm has flag 0, so it alone skips the gmaccount/gmpsw check in OnHttpRecv.
    Register<checkgm>("checkgm", 0);
    Register<updategmpsw>("updategmpsw", 1);
    Register<addqu>("addqu", 1);
    Register<hequ>("hequ", 1);
    Register<setxianshibiaozhi>("setxianshibiaozhi", 1);
    Register<getplayerdata>("getplayerdata", 1);
    Register<addpaomadeng>("addpaomadeng", 1);
    Register<deletepaomadeng>("deletepaomadeng", 1);
    Register<addnotice>("addnotice", 1);
    Register<deletenotice>("deletenotice", 1);
    Register<sendmail>("sendmail", 1);
    Register<setforbid>("setforbid", 1);
    Register<setviplevel>("setviplevel", 1);
    Register<setlevel>("setlevel", 1);
    Register<addat>("addat", 1);
    Register<addpower>("addpower", 1);
    Register<adddex>("adddex", 1);
    Register<addexp>("addexp", 1);
    Register<addgold>("addgold", 1);
    Register<addhero>("addhero", 1);
    Register<addequipment>("addequipment", 1);
    Register<addskill>("addskill", 1);
    Register<addmaterial>("addmaterial", 1);
}

template <class T>
void HttpManager::Register(const char* protocol, int flag) {
    // A duplicate protocol is asserted on; should the assert return, the later registration
    // replaces the earlier one in map_.
    if (map_.count(protocol) != 0) {
        Talvik::Printer()->SASSERT("HttpManager::Register 重复,protocol=%s", protocol);
    }
    T* operation = Talvik::SSingleton<T>::Instance();
    // The flag lives on the singleton, so one class registered under two protocols would carry the
    // last flag for both.
    operation->flag = flag;
    map_[protocol] = operation;
}

Http* HttpManager::Find(const std::string& protocol) const {
    const auto found = map_.find(protocol);
    return found != map_.end() ? found->second : nullptr;
}

void HttpManager::OnHttpRecv(const char* text, int /*length*/, unsigned int connection) {
    Talvik::PrintSys* out = Talvik::Printer();
    // A null text is treated as the empty string; the length argument is ignored, so the text ends
    // at its first NUL.
    const std::string whole = text != nullptr ? text : "";
    // The whole request, headers included, must be GBK, and this is checked before anything of it
    // is logged.
    if (Talvik::Tools::IsGBK(whole.c_str()) == 0) {
        out->Print("HttpManager::OnHttpRecv 有非法文字");
        SendError(connection, "http协议中包含非法字符");
        return;
    }
    std::string_view bodyView;
    if (!gm_request::Body(whole, &bodyView)) {
        out->Print("HttpManager::OnHttpRecv 错误1");
        SendError(connection, "http协议格式错误");
        return;
    }
    // A request with nothing after its blank line is refused with its own message.
    if (bodyView.empty()) {
        out->Print("HttpManager::OnHttpRecv 错误2");
        SendError(connection, "http协议是空包,没有任何数据");
        return;
    }
    const std::string body(bodyView);
    // Every line below that shows the body shows it with its secrets masked, and only
    // its head until the key has matched: anyone who reaches the port could otherwise
    // fill the disk, which also holds the statements not yet sent, through the log.
    const std::string shown = gm_request::MaskBody(body);
    const std::string excerpt = gm_request::Excerpt(shown, body.size());
    out->Print("网站数据");
    out->Print("%s", excerpt.c_str());

    Talvik::Data parsed;
    // The full body is parsed; the excerpt is only what gets printed.
    if (!Talvik::SSerialize::FromJson(parsed, body.c_str())) {
        int64_t showError = 0;
        // This setting only decides how much to print, yet if it is missing the reply is
        // kBadSetting instead of the format error.
        if (!ReadCheckedSetting("def_show_http_error", &showError)) {
            SendError(connection, kBadSetting);
            return;
        }
        if (showError != 0) {
            out->Print("HttpManager::OnHttpRecv 错误3,Data格式错误,字符串为%s", excerpt.c_str());
        } else {
            out->Print("HttpManager::OnHttpRecv 错误3,Data格式错误");
        }
        SendError(connection, "格式错误");
        return;
    }

    // An empty or missing key admits nobody: KeyMatches refuses an empty expected key.
    std::string webKey;
    const bool haveKey = ReadCheckedSetting("web_key", &webKey);
    // A missing or non-text key field reads as the empty text and fails the length comparison
    // against any non-empty web_key.
    if (!haveKey || !gm_request::KeyMatches(gm_request::Text(parsed, "key"), webKey)) {
        out->Print("HttpManager::OnHttpRecv 错误5,key错误,字符串为%s", excerpt.c_str());
        SendError(connection, "key错误");
        return;
    }
    // Bodies of up to kExcerptBytes were already printed whole as the excerpt, so only longer ones
    // are printed again.
    if (shown.size() > gm_request::kExcerptBytes) {
        // The operators' own request: the whole of it, now that the key has matched.
        out->Print("网站数据");
        out->Print("%s", shown.c_str());
    }

    const std::string protocol = gm_request::Text(parsed, "protocol");
    Http* operation = Find(protocol);
    if (operation == nullptr) {
        // From here on the log lines show the whole masked body, since the key has matched.
        out->Print("HttpManager::OnHttpRecv 错误7,protocol错误,字符串为%s", shown.c_str());
        SendError(connection, "protocol错误");
        return;
    }

    if (operation->flag != 0) {
        const std::string account = gm_request::Text(parsed, "gmaccount");
        const std::string psw = gm_request::Text(parsed, "gmpsw");
        // Check returning 0 means refusal; the password passed here is the raw field, while every
        // log line shows it masked.
        if (Talvik::SSingleton<GM>::Instance()->Check(account.c_str(), psw.c_str()) == 0) {
            out->Print("HttpManager::OnHttpRecv 错误8,gmaccount和gmpsw验证失败,字符串为%s",
                       shown.c_str());
            SendError(connection, "GM账号密码错误");
            return;
        }
    }

    // Past the bound of statements waiting for the logic database server no change is
    // taken that could not be kept, as for the clients; reads still run.
    if (Talvik::SSingleton<DBInterface>::Instance()->Blocked() && protocol != "checkgm" &&
        protocol != "getplayerdata") {
        out->Print("HttpManager::OnHttpRecv LogicDBServer待发送语句超过上限,拒绝%s",
                   protocol.c_str());
        SendError(connection, "LogicDBServer待发送语句超过上限,请稍后再试");
        return;
    }

    // Both members are set before Run because FindPlayer and the replies use them; Run receives
    // parsed itself, which getplayerdata fills in as its reply.
    operation->connection = connection;
    operation->request = parsed;
    operation->Run(parsed);
}

void HttpManager::SendError(unsigned int connection, const char* text) {
    Talvik::Data reply;
    reply["code"] = "error";
    // Unlike Http::Error, this reply has no errorcode field.
    reply["errorstring"] = text;
    Send(connection, &reply);
}

void HttpManager::Send(unsigned int connection, const Talvik::Data* reply) {
    char* buffer = Talvik::SSingleton<Buffer>::Instance()->Get();
    size_t length = 0;
    if (reply == nullptr) {
        // A null reply sends the header alone, with Content-Length 0.
        length = static_cast<size_t>(std::snprintf(buffer, Buffer::kSize, kHeader, 0));
    } else {
        const std::string body = Talvik::SSerialize::ToJson(*reply);
        length = Format(buffer, body);
        if (length == 0) {
            // Never a reply cut short under a Content-Length that promises the whole.
            Talvik::Printer()->Print("HttpManager::Send 回复过大,%zu字节,已改为错误回复",
                                     body.size());
            Talvik::Data refused;
            refused["code"] = "error";
            refused["errorstring"] = kTooLarge;
            // The substitute goes to the same connection; Format writes from the buffer's start,
            // so it overwrites whatever the failed attempt had written there.
            length = Format(buffer, Talvik::SSerialize::ToJson(refused));
        }
    }
    // A sender set on the manager takes the bytes in place of the HTTP server; either way, the
    // next reply reuses the buffer.
    if (sender_) {
        sender_(connection, buffer, length);
    } else {
        Talvik::SSingleton<Talvik::HttpServer>::Instance()->Send(
            buffer, static_cast<unsigned int>(length), connection);
    }
}
