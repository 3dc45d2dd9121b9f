#include "tools/peers/sql_script.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/foundation/code_page.h"
#include "framework/runtime/db/s_connection.h"

namespace korvath_peers {

namespace {

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0)
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0)
        --end;
    return std::string(text.substr(begin, end - begin));
}

bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

}  // namespace

std::vector<std::string> SplitSqlScript(std::string_view script) {
    std::vector<std::string> statements;
    std::string current;
    size_t i = 0;
    while (i < script.size()) {
        const char c = script[i];
        // A quoted literal is copied whole, so a ';' or "--" inside it neither cuts nor drops
        // anything. For example, 'a;''b' stays one piece; a literal that never closes runs to the
        // end of the script.
        if (c == '\'') {
            size_t end = i + 1;
            while (end < script.size()) {
                if (script[end] == '\'' && (end + 1 >= script.size() || script[end + 1] != '\''))
                    break;
                // A quote followed by another quote is a doubled quote inside the text, so both
                // are stepped over together.
                end += script[end] == '\'' ? 2 : 1;
            }
            end = end < script.size() ? end + 1 : script.size();
            current.append(script.substr(i, end - i));
            i = end;
        } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            // Only the comment is skipped; the newline that ends it is copied on the next turn as
            // ordinary text.
            while (i < script.size() && script[i] != '\n')
                ++i;
        } else if (c == ';') {
            std::string statement = Trim(current);
            if (!statement.empty())
                statements.push_back(std::move(statement));
            current.clear();
            ++i;
        } else {
            current.push_back(c);
            ++i;
        }
    }
    // The last statement needs no closing ';'.
    std::string last = Trim(current);
    if (!last.empty())
        statements.push_back(std::move(last));
    return statements;
}

bool BuildDatabase(const std::string& file, const std::vector<std::string>& scripts,
                   std::string* error) {
    std::vector<std::string> statements;
    for (const std::string& path : scripts) {
        std::string text;
        if (!ReadFile(path, &text)) {
            *error = "cannot read " + path;
            return false;
        }
        for (std::string& statement : SplitSqlScript(text))
            statements.push_back(Talvik::Utf8ToAnsi(statement.c_str()));
    }
    const std::string building = file + ".building";
    std::error_code ignored;
    // A building file left by an earlier failed or killed run is removed, so the statements start
    // on an empty database; a missing file is not an error.
    std::filesystem::remove(building, ignored);
    {
        // The block scopes the connection, so it is closed and destroyed before the file is
        // renamed.
        Talvik::SConnection db;
        db.SetOdbcDriver("SQLite3");
        try {
            db.OpenSqlServer("", building.c_str(), "", "", 5);
            for (const std::string& statement : statements)
                db.Exec(statement.c_str());
        } catch (...) {
            *error = "a statement failed while building " + file;
            db.Close();
            std::filesystem::remove(building, ignored);
            return false;
        }
        db.Close();
    }
    std::error_code moved;
    // With the error_code overload, a failed rename reports through moved instead of throwing; the
    // building file is then removed.
    std::filesystem::rename(building, file, moved);
    if (moved) {
        *error = "cannot move the database into place: " + moved.message();
        std::filesystem::remove(building, ignored);
        return false;
    }
    return true;
}

}  // namespace korvath_peers
