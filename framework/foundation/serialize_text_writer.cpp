// Writers of the Lua-style and JSON-style texts. Strings go out as they are between
// double quotes (neither form has escapes), except in the workbook export form, which
// must be valid JSON.
#include <charconv>
#include <string>

#include "framework/foundation/export_text.h"
#include "framework/foundation/serialize.h"

namespace Talvik {

namespace {

enum class Style { kLua, kJson };

void AppendNumber(std::string& out, int64_t number) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    out += text;
    out += '"';
}

void AppendBlanks(std::string& out, int level) {
    if (level > 0)
        out.append(static_cast<size_t>(level) * 4, ' ');
}

// A number or a string, the form every key and scalar takes in the Lua-style text.
void AppendLuaScalar(std::string& out, const Data& value) {
    if (value.IsNumber()) {
        AppendNumber(out, value.ToNumber());
    } else if (value.IsString()) {
        AppendQuoted(out, value.Text());
    }
}

// A JSON key is always quoted: a number key in decimal, a string key's bytes.
void AppendJsonKeyText(std::string& out, const Data& key) {
    if (key.IsNumber()) {
        AppendNumber(out, key.ToNumber());
    } else {
        out += key.Text();
    }
}

void AppendKeyPart(std::string& out, const Data& key, Style style) {
    if (style == Style::kLua) {
        out += '[';
        AppendLuaScalar(out, key);
        out += "]=";
    } else {
        out += '"';
        AppendJsonKeyText(out, key);
        out += "\":";
    }
}

// The compact forms of a table: no blanks, pairs with nil values left out.
void AppendCompact(std::string& out, const Data& table, Style style) {
    out += '{';
    bool first = true;
    for (int i = 0, n = table.GetNum(); i < n; ++i) {
        const Data* item = table.GetValue(i);
        if (item->IsNil())
            continue;
        if (!first)
            out += ',';
        first = false;
        AppendKeyPart(out, *table.GetKey(i), style);
        if (item->IsTable()) {
            AppendCompact(out, *item, style);
        } else {
            AppendLuaScalar(out, *item);  // numbers and quoted strings alike in both forms
        }
    }
    out += '}';
}

bool IsOneLine(const Data& table) {
    return table.GetNum() == 1 && !table.GetValue(0)->IsTable();
}

// One table at a level: the layout both indented forms share. Unlike the compact
// forms, pairs with nil values stay (the key part stands alone).
void AppendPretty(std::string& out, const Data& table, int level, Style style) {
    AppendBlanks(out, level);
    out += '{';
    const int n = table.GetNum();
    if (n == 0) {
        out += '}';
        return;
    }
    if (IsOneLine(table)) {
        AppendKeyPart(out, *table.GetKey(0), style);
        AppendLuaScalar(out, *table.GetValue(0));
        out += '}';
        return;
    }
    out += "\r\n";
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += ",\r\n";
        AppendBlanks(out, level + 1);
        AppendKeyPart(out, *table.GetKey(i), style);
        const Data& value = *table.GetValue(i);
        if (!value.IsTable()) {
            AppendLuaScalar(out, value);
        } else if (value.GetNum() == 0) {
            out += "{}";
        } else if (IsOneLine(value)) {
            AppendPretty(out, value, 0, style);
        } else {
            out += "\r\n";
            AppendPretty(out, value, level + 1, style);
        }
    }
    out += "\r\n";
    AppendBlanks(out, level);
    out += '}';
}

void AppendExportKey(std::string& out, const Data& key) {
    out += '"';
    if (key.IsNumber()) {
        AppendNumber(out, key.ToNumber());
    } else {
        AppendExportText(out, key.Text());
    }
    out += '"';
}

}  // namespace

// GBK pairs pass whole, so a trail byte that happens to be 0x5C (as in many common
// characters) is never doubled.
void AppendExportText(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < n) {
            const unsigned char trail = static_cast<unsigned char>(text[i + 1]);
            if (trail >= 0x40 && trail <= 0xFE) {
                out += text[i];
                out += text[i + 1];
                ++i;
                continue;
            }
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += text[i];
                }
        }
    }
}

std::string SSerialize::ToString(const Data& value) {
    std::string out;
    if (value.IsTable()) {
        AppendCompact(out, value, Style::kLua);
    } else {
        AppendLuaScalar(out, value);
    }
    return out;
}

std::string SSerialize::ToStringPretty(const Data& value) {
    if (value.IsNil())
        return "NULL";
    if (!value.IsTable())
        return ToString(value);
    return ToStringPretty_Helper(value, 0);
}

std::string SSerialize::ToStringPretty_Helper(const Data& table, int level) {
    std::string out;
    AppendPretty(out, table, level, Style::kLua);
    return out;
}

std::string SSerialize::ToJson(const Data& value) {
    std::string out;
    if (value.IsTable())
        AppendCompact(out, value, Style::kJson);
    return out;
}

std::string SSerialize::ToJsonPretty(const Data& value) {
    if (value.IsNil())
        return "NULL";
    if (!value.IsTable())
        return std::string();
    return ToJsonPretty_Helper(value, 0);
}

std::string SSerialize::ToJsonPretty_Helper(const Data& table, int level) {
    std::string out;
    AppendPretty(out, table, level, Style::kJson);
    return out;
}

std::string SSerialize::ToJsonTable(std::string /*name*/, const Data& rows) {
    std::string out;
    if (rows.IsNil())
        return out;
    out += "{\r\n";
    const int rowCount = rows.GetNum();
    for (int r = 0; r < rowCount; ++r) {
        out += "    ";
        AppendExportKey(out, *rows.GetKey(r));
        out += ":\r\n    {\r\n";
        const Data& row = *rows.GetValue(r);
        const int columnCount = row.GetNum();
        for (int c = 0; c < columnCount; ++c) {
            out += "        ";
            AppendExportKey(out, *row.GetKey(c));
            out += ':';
            const Data& cell = *row.GetValue(c);
            if (cell.IsNumber()) {
                AppendNumber(out, cell.ToNumber());
            } else {
                // Nil and table cells have no text and come out as "".
                out += '"';
                AppendExportText(out, cell.Text());
                out += '"';
            }
            if (c + 1 < columnCount)
                out += ',';
            out += "\r\n";
        }
        out += "    }";
        if (r + 1 < rowCount)
            out += ',';
        out += "\r\n";
    }
    out += '}';
    return out;
}

}  // namespace Talvik
