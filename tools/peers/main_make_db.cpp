// Builds an SQLite database from the project's SQL scripts, in order:
//   korvath_make_db <database file> <script.sql>...
#include <cstdio>
#include <string>
#include <vector>

#include "tools/peers/sql_script.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: korvath_make_db <database file> <script.sql>...\n");
        return 2;
    }
    const std::vector<std::string> scripts(argv + 2, argv + argc);
    std::string error;
    if (!korvath_peers::BuildDatabase(argv[1], scripts, &error)) {
        fprintf(stderr, "korvath_make_db: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
