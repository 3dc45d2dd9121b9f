#pragma once
// The output files of the export tools. The output folder is flat: every file is named
// after its input alone, so inputs of one name in different sub-folders write the same
// file and the one listed last remains. Main thread.

#include <string>

// The input path without its first folder and without its last "." and what follows:
// "Excel/sub/Hero_E.xlsm" gives "sub/Hero_E". A path without a "." keeps its whole
// remainder ("Excel/Heroxlsm" gives "Heroxlsm").
std::string JsonExportStem(const std::string& path);

// The output file: of the stem, the part after its last "/", cut at its own last "."
// when it still holds one, with ".json" appended, in folder. "XML/a.b.xml" gives
// folder + "/a.json".
std::string JsonExportPath(const char* folder, const std::string& path);

// Converts the program's text to UTF-8 and writes it as the whole content of file. A
// file that cannot be written is named on the console and false is returned; the
// caller goes on with its other files.
bool WriteJsonExport(const std::string& file, const std::string& text);
