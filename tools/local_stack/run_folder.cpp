/*
 * Builds the folder one local run works in. MakeRunFolder copies the four data trees and the two
 * databases from the assembled data into a fresh or empty folder. PickPort supplies ports that the
 * caller gives to its peers. WritePorts then records them in a Lua settings file and a gate
 * workbook inside that folder, so it must run after MakeRunFolder has made the Lua_Private and
 * Excel folders. GameDb and LogDb name the database copies, both for the copy and for the
 * settings.
 */
#include "tools/local_stack/run_folder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "tools/xlsm_writer/xlsm_writer.h"

namespace korvath_local {

namespace fs = std::filesystem;

int PickPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    // The zeroed sin_port asks the kernel for any free port, and getsockname reads back the one it
    // chose.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // Closing the socket frees the port again, so it is only free at this moment and the caller
    // must cope with losing it before it listens.
    close(fd);
    return port;
}

std::string GameDb(const std::string& folder) {
    return folder + "/Korvath.db";
}

std::string LogDb(const std::string& folder) {
    return folder + "/KorvathLog.db";
}

std::string MakeRunFolder(const std::string& dataDir, const std::string& dir, std::string* error) {
    std::string folder = dir;
    std::error_code code;
    if (folder.empty()) {
        // mkdtemp replaces the trailing six X's in place, so it needs a writable, null-terminated
        // buffer rather than the string's own storage.
        std::string pattern = (fs::temp_directory_path(code) / "korvath-local-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            *error = "cannot make a folder like " + pattern;
            return "";
        }
        folder = name.data();
    } else {
        fs::create_directories(folder, code);
        // A folder that is not empty is refused, so no old files mix into the run. A failed
        // create_directories shows up here as a non-directory.
        if (!fs::is_directory(folder) || !fs::is_empty(folder, code)) {
            *error = "the run folder " + folder + " must be a new or empty folder";
            return "";
        }
    }
    // The path is made absolute because it is written into the settings as the game database's
    // name.
    folder = fs::absolute(folder).string();
    for (const char* part : {"Lua", "Lua_Private", "Excel", "XML"}) {
        fs::copy(fs::path(dataDir) / part, fs::path(folder) / part, fs::copy_options::recursive,
                 code);
        if (code) {
            *error = "cannot copy " + (fs::path(dataDir) / part).string() + ": " + code.message();
            return "";
        }
    }
    for (const auto& [from, to] :
         {std::pair{"Korvath.db", GameDb(folder)}, std::pair{"KorvathLog.db", LogDb(folder)}}) {
        fs::copy_file(fs::path(dataDir) / from, to, code);
        if (code) {
            *error = "cannot copy " + (fs::path(dataDir) / from).string() + ": " + code.message();
            return "";
        }
    }
    return folder;
}

bool WritePorts(const std::string& folder, const StackPorts& ports, std::string* error) {
    std::ostringstream lua;
    lua << "-- The ports of this run's stand-in peers, chosen at its start.\n"
        << "server_dbserver_port = " << ports.logicDb << "\n"
        << "dbserver_dbname = \"" << GameDb(folder) << "\"\n"
        << "server_logserver_port = " << ports.log << "\n"
        << "server_accountserver_port = " << ports.account << "\n"
        << "houtai_port = " << ports.alert << "\n"
        << "web_korvath_port = " << ports.web << "\n";
    // Read after the bundled settings: the files are read in name order.
    std::ofstream file(folder + "/Lua_Private/zz_local_stack.lua", std::ios::binary);
    file << lua.str();
    if (!file.flush()) {
        *error = "cannot write the run's settings";
        return false;
    }
    xlsm_writer::Workbook gates;
    // Tab-separated source for the writer: a sheet line, an ip/port header, then one row per gate
    // in ports.gates order. For example, gates {40001, 40002} give two rows.
    std::string source = "@sheet\tSheet1\nip\tport\n";
    for (int gate : ports.gates)
        source += "127.0.0.1\t" + std::to_string(gate) + "\n";
    // The workbook is written only when the source parses.
    return xlsm_writer::ParseSource(source, &gates, error) &&
           xlsm_writer::WriteWorkbook(gates, folder + "/Excel/GameGate_E.xlsm", error);
}

}  // namespace korvath_local
