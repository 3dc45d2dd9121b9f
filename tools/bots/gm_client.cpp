/*
 * Reads settings out of a run folder's Lua files and sends GM web requests through a private
 * worker pool. ReadSetting walks the Lua folder and then the Lua_Private folder in sorted order
 * and keeps the last assignment it finds for a name. The constructor uses ReadSetting to fetch the
 * key and the password once. Request stamps those credentials onto the caller's fields and posts
 * them on the pool. It then drains the message queue every 100 ms until the result or error of
 * that job arrives. The reply body, after the HTTP headers, must parse as a table whose "code" is
 * "success".
 */
#include "tools/bots/gm_client.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "framework/foundation/serialize.h"
#include "framework/runtime/loop/s_msg.h"

namespace korvath_bots {

namespace {

namespace fs = std::filesystem;

// The wait loop counts this in 100 ms steps, so it allows at most 300 rounds of draining and
// waiting.
constexpr uint64_t kWaitMs = 30000;

// The files of a settings folder in the order the server reads them: the folder's own
// files, then each sub-folder's, by name.
void LuaFiles(const fs::path& folder, std::vector<fs::path>* files) {
    std::vector<fs::path> own;
    std::vector<fs::path> subs;
    std::error_code code;
    // Passing an error_code makes a missing folder, such as an absent Lua_Private, end the walk
    // without adding files instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, code)) {
        if (entry.is_directory())
            subs.push_back(entry.path());
        else if (entry.path().string().ends_with("lua"))
            own.push_back(entry.path());
    }
    // Full paths are sorted, so "a.lua" comes before "b.lua". A folder's own files all come before
    // any sub-folder's files, and sub-folders are walked depth first, which fixes which assignment
    // is read last.
    std::sort(own.begin(), own.end());
    std::sort(subs.begin(), subs.end());
    files->insert(files->end(), own.begin(), own.end());
    for (const fs::path& sub : subs)
        LuaFiles(sub, files);
}

std::string Trim(const std::string& text) {
    // Strips spaces, tabs and carriage returns from both ends, so " x \r" becomes "x". A line that
    // is all blanks becomes "".
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string ReadSetting(const std::string& runFolder, const std::string& name) {
    std::vector<fs::path> files;
    // Lua is listed before Lua_Private, so a setting in Lua_Private overrides the same name in
    // Lua.
    LuaFiles(fs::path(runFolder) / "Lua", &files);
    LuaFiles(fs::path(runFolder) / "Lua_Private", &files);
    std::string value;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            const size_t equals = line.find('=');
            // A line counts only if it does not start with "--" at its first column and has an '='
            // whose trimmed left side is exactly the name. For example, `web_key = "k"` matches
            // the name web_key.
            if (line.starts_with("--") || equals == std::string::npos ||
                Trim(line.substr(0, equals)) != name)
                continue;
            std::string text = Trim(line.substr(equals + 1));
            // For a quoted value, the text between the first quote and the next one is kept. An
            // unclosed quote gives "". An unquoted value is kept as its trimmed text.
            if (text.size() >= 2 && text.front() == '"') {
                const size_t end = text.find('"', 1);
                text = end == std::string::npos ? "" : text.substr(1, end - 1);
            }
            // Every match overwrites the previous one, so the last assignment in reading order
            // wins.
            value = text;
        }
    }
    return value;
}

// The key and password are read once here. Starting the pool in the body lets Request post
// straight away.
GmClient::GmClient(const std::string& runFolder, int webPort)
    : port_(webPort),
      key_(ReadSetting(runFolder, "web_key")),
      password_(ReadSetting(runFolder, "gm_default_psw")) {
    pool_.Start();
}

GmClient::~GmClient() {
    // The pool is stopped before the drain, so no worker adds messages afterwards. Each leftover
    // message is deleted, as Request does with the ones it takes.
    pool_.Stop();
    for (Talvik::SMsg* msg : queue_.TakeAll())
        delete msg;
}

bool GmClient::Request(const std::string& protocol, Talvik::Data fields, Talvik::Data* reply,
                       std::string* error) {
    // The fields arrive by value, so adding the credentials never changes the caller's Data.
    fields["key"] = key_;
    fields["protocol"] = protocol;
    fields["gmaccount"] = account_;
    fields["gmpsw"] = password_;
    // Post returns the job number that the loop below uses to pick this request's result or error
    // out of the shared queue.
    const int job = client_.Post(0, "127.0.0.1", port_, "/", &fields, nullptr);
    std::string answer;
    bool came = false;
    bool failed = false;
    // waited grows by 100 per round even when a wake ends the wait early, so it bounds the number
    // of rounds rather than the exact time.
    for (uint64_t waited = 0; !came && !failed && waited < kWaitMs; waited += 100) {
        for (Talvik::SMsg* msg : queue_.TakeAll()) {
            if (msg->GetType() == Talvik::MSG_THREAD_FUN_RESULT) {
                auto* result = static_cast<Talvik::SThreadFunResultMsg*>(msg);
                if (result->funId_ == job) {
                    answer.assign(result->reply_.Get(),
                                  static_cast<size_t>(result->reply_.Length()));
                    came = true;
                }
            } else if (msg->GetType() == Talvik::MSG_THREAD_FUN_ERROR) {
                failed = static_cast<Talvik::SThreadFunErrorMsg*>(msg)->funId_ == job;
            }
            // Every message taken is deleted here, including those for other jobs, so nothing is
            // left for a later Request.
            delete msg;
        }
        if (!came && !failed)
            wake_.WakeEvent().WaitFor(100);
    }
    // A timeout and an error reported for this job both end up here, with the same message.
    if (!came) {
        *error = "GM " + protocol + ": no reply from the web port " + std::to_string(port_);
        return false;
    }
    // The answer holds the raw response with its headers. The body starts after the first blank
    // line, and without one the text is empty, which then fails to parse.
    const size_t body = answer.find("\r\n\r\n");
    const std::string text = body == std::string::npos ? "" : answer.substr(body + 4);
    Talvik::Data parsed;
    if (!Talvik::SSerialize::FromJson(parsed, text.c_str()) || !parsed.IsTable() ||
        parsed["code"].ToString() != "success") {
        *error = "GM " + protocol + ": " + text;
        return false;
    }
    *reply = parsed;
    return true;
}

}  // namespace korvath_bots
