// korvath_xlsm_writer SOURCE.tsv OUT.xlsm [SOURCE.tsv OUT.xlsm ...]
// Writes each workbook from its text source (format in xlsm_writer.h).
#include <cstdio>
#include <string>

#include "tools/xlsm_writer/xlsm_writer.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s SOURCE.tsv OUT.xlsm [SOURCE.tsv OUT.xlsm ...]\n", argv[0]);
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string error;
        if (!xlsm_writer::ConvertFile(argv[i], argv[i + 1], &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
