#include "tools/peers/sql_dialect.h"

#include <cctype>

namespace korvath_peers {

namespace {

// Bytes of a name: letters, digits, '_' and every byte of a GBK character.
bool IsNameByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || std::isalnum(b) != 0 || c == '_';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The word at position i, matched without case and not part of a longer name.
bool WordAt(std::string_view sql, size_t i, std::string_view word) {
    if (i + word.size() > sql.size())
        return false;
    for (size_t k = 0; k < word.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(sql[i + k])) != word[k])
            return false;
    }
    if (i > 0 && IsNameByte(sql[i - 1]))
        return false;
    return i + word.size() == sql.size() || !IsNameByte(sql[i + word.size()]);
}

size_t SkipSpace(std::string_view sql, size_t i) {
    while (i < sql.size() && IsSpace(sql[i]))
        ++i;
    return i;
}

// Where the quoted literal starting at i (a ') ends: one past its closing quote, a
// doubled quote being part of the text; the end of the text when it never closes.
size_t LiteralEnd(std::string_view sql, size_t i) {
    for (size_t k = i + 1; k < sql.size(); ++k) {
        if (sql[k] != '\'')
            continue;
        if (k + 1 < sql.size() && sql[k + 1] == '\'') {
            ++k;
            continue;
        }
        return k + 1;
    }
    return sql.size();
}

}  // namespace

std::string TranslateSql(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 32);
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'') {
            const size_t end = LiteralEnd(sql, i);
            out.append(sql.substr(i, end - i));
            i = end;
            continue;
        }
        if ((c == 'N' || c == 'n') && i + 1 < sql.size() && sql[i + 1] == '\'' &&
            (i == 0 || !IsNameByte(sql[i - 1]))) {
            ++i;  // the literal itself is copied as it stands on the next turn
            continue;
        }
        if (WordAt(sql, i, "insert")) {
            const size_t next = SkipSpace(sql, i + 6);
            out.append(sql.substr(i, 6));
            i += 6;
            if (next > i && next < sql.size() && !WordAt(sql, next, "into") &&
                (IsNameByte(sql[next]) || sql[next] == '[' || sql[next] == '"'))
                out.append(" into");
            continue;
        }
        if (WordAt(sql, i, "truncate")) {
            const size_t table = SkipSpace(sql, i + 8);
            if (table > i + 8 && WordAt(sql, table, "table")) {
                out.append("delete from");
                i = table + 5;
                continue;
            }
        }
        if (WordAt(sql, i, "getdate")) {
            const size_t open = SkipSpace(sql, i + 7);
            const size_t close =
                open < sql.size() && sql[open] == '(' ? SkipSpace(sql, open + 1) : sql.size();
            if (close < sql.size() && sql[close] == ')') {
                out.append("datetime('now','localtime')");
                i = close + 1;
                continue;
            }
        }
        if (WordAt(sql, i, "isnull")) {
            const size_t open = SkipSpace(sql, i + 6);
            if (open < sql.size() && sql[open] == '(') {
                out.append("ifnull");
                i += 6;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

}  // namespace korvath_peers
