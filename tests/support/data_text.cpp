/*
 * Renders a value as text by recursion: nil, bare numbers, double-quoted strings, and anything
 * else as a table whose entries are shown as key=value.
 */
#include "support/data_text.h"

namespace korvath_test {

std::string DataText(const Talvik::Data& value) {
    if (value.IsNil())
        return "nil";
    if (value.IsNumber())
        return std::to_string(value.ToNumber());
    if (value.IsString())
        return "\"" + value.ToString() + "\"";
    std::string text = "{";
    // Entries are visited by position from 0 to GetNum()-1, so the output follows that order, and
    // a table with no entries gives "{}".
    for (int i = 0; i < value.GetNum(); ++i) {
        if (i > 0)
            text += ",";
        const Talvik::Data* key = value.GetKey(i);
        text += key->IsNumber() ? std::to_string(key->ToNumber()) : key->ToString();
        text += "=" + DataText(*value.GetValue(i));
    }
    return text + "}";
}

}  // namespace korvath_test
