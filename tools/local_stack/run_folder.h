#pragma once
// The run folder of a local stack: the assembled data copied fresh (settings, workbooks,
// XML, the game database with its one zone and the log database), then the peers' ports
// of this run written into its settings and gate workbook.

#include <string>
#include <vector>

namespace korvath_local {

struct StackPorts {
    std::vector<int> gates;  // one row of the gate workbook each, in order
    int logicDb = 0;
    int log = 0;
    int account = 0;
    int alert = 0;
    int web = 0;
};

// A TCP port on 127.0.0.1 free now (the kernel's choice); 0 when none could be had.
int PickPort();

// Makes the folder (a fresh one under the temporary folder when dir is empty; an
// existing one must be empty) and copies the data into it; the folder's path, or "" with
// the reason in *error.
std::string MakeRunFolder(const std::string& dataDir, const std::string& dir, std::string* error);

// The game and log databases of the folder.
std::string GameDb(const std::string& folder);
std::string LogDb(const std::string& folder);

// Writes the ports into the folder's settings (a Lua file read after the bundled ones)
// and its gate workbook; false with the reason in *error.
bool WritePorts(const std::string& folder, const StackPorts& ports, std::string* error);

}  // namespace korvath_local
