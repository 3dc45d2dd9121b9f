#pragma once
// The text of workbook cells: the runs of a shared or inline string, Excel's `_xHHHH_`
// escapes, and the one conversion from UTF-8 to GBK. One thread at a time.

#include <string>
#include <string_view>
#include <vector>

#include "framework/platform/iconv_converter.h"

namespace tinyxml2 {
class XMLElement;
}

namespace Talvik::platform {

// Converts UTF-8 to GBK strictly: a character with no GBK form (or bytes that are not
// UTF-8) fails and is described, never replaced. Holds one iconv descriptor.
class Utf8ToGbk {
  public:
    Utf8ToGbk();
    bool Ready() const { return cd_.valid(); }
    // Appends nothing and returns false on failure, with *problem such as
    // "U+1F600, which has no GBK form".
    bool Convert(std::string_view utf8, std::string* out, std::string* problem);

  private:
    IconvHandle cd_;
};

// The text of an <si> or <is> element: its <t>, or its runs' <t> joined, phonetic runs
// left out, escapes decoded. Returns false when the text holds a NUL character, which
// no program text may carry.
bool CollectStringItem(const tinyxml2::XMLElement* item, std::string* utf8);

// Decodes `_xHHHH_` escapes (UTF-16 code units; a surrogate pair joins into one
// character) into UTF-8, appending to *out. False when a NUL character is decoded.
bool DecodeEscapes(std::string_view text, std::string* out);

// The element's name without its namespace prefix ("x:row" → "row").
std::string_view LocalName(const tinyxml2::XMLElement* element);

// A shared-strings part: every item converted to GBK once. Items that do not convert
// keep their problem, reported only when a cell of the sheet uses them.
struct SharedStrings {
    std::vector<std::string> texts;
    std::vector<std::pair<size_t, std::string>> problems;  // item index, sorted
};

// Fills *strings from the parsed part; false (with *error) when the part is not a
// shared-string table.
bool ReadSharedStrings(const tinyxml2::XMLElement* root, Utf8ToGbk* converter,
                       SharedStrings* strings, std::string* error);

}  // namespace Talvik::platform
