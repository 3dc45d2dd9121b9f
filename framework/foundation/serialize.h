#pragma once
// The three encodings of a Talvik::Data: the compact binary payload of every frame,
// the Lua-style table text stored in database columns and Excel cells, and the
// JSON-style text of the back office, the alerts and the export files.
// Stateless; any thread may call them on values it owns.

#include <cstdint>
#include <map>
#include <string>

#include "framework/foundation/data.h"

namespace Talvik {

class SSerialize {
  public:
    // Readers of outside data give up past this many nested tables.
    static constexpr int kMaxDepth = 64;

    // ---- Binary form ----
    // Writes the value's item into out and returns the bytes written (0 for nil, a null
    // buffer or a zero length). A value that does not fit, a table of more than 8,191
    // pairs or a string holding a 0 byte raises the assertion (which throws).
    static int ToBinary_Helper(const Data& value, char* out, unsigned int len);
    // Decodes one item into target (emptied first). True when the item was good and
    // used every byte; a null buffer or zero length is true with target untouched.
    static bool FromBinary(Data& target, const char* buf, unsigned int len);
    // The recursive step: advances cursor and decreases remaining by what it reads.
    static bool FromBinary_Helper(Data& target, const char*& cursor, unsigned int& remaining,
                                  int depth = 0);

    // ---- Lua-style text ----
    static std::string ToString(const Data& value);
    static std::string ToStringPretty(const Data& value);
    static std::string ToStringPretty_Helper(const Data& table, int level);
    static bool FromString(Data& target, const char* text);
    static bool FromString_Table(Data& target, const char** cursor, int depth = 0);
    static void SkipSpace(const char** cursor);

    // ---- JSON-style text ----
    static std::string ToJson(const Data& value);
    static std::string ToJsonPretty(const Data& value);
    static std::string ToJsonPretty_Helper(const Data& table, int level);
    // The row-table export form of a workbook; the name is not used.
    static std::string ToJsonTable(std::string name, const Data& rows);
    static bool FromJson(Data& target, const char* text);
    static bool FromJson_Helper(Data& target, const char** cursor, int depth = 0);
    static std::string ReadJsonString(const char** cursor);
    static int64_t ReadJsonNumber(const char** cursor);

    // ---- name=number lists ----
    static bool ToDoubleMap(std::map<std::string, double>& out, std::string text);
    static bool ToDoubleMap_Helper(std::map<std::string, double>& out, const char* text);
};

}  // namespace Talvik
