#pragma once
// The workbook export tool: writes every workbook below "Excel" as a UTF-8 JSON file
// into "Excel_Json", in place of the server. Stateless singleton
// (SSingleton<Excel_Json>); main thread, before any other thread exists.

class Excel_Json {
  public:
    // Empties "Excel_Json", then exports each workbook in listing order. A workbook that
    // cannot be read raises the database error and ends the run (the files written so far
    // stay). An output file that cannot be written is named on the console and the run
    // goes on; the result is false when that happened.
    bool Run();

    static constexpr const char* kInputFolder = "Excel";
    static constexpr const char* kOutputFolder = "Excel_Json";
    static constexpr const char* kSheet = "Sheet1";
};
