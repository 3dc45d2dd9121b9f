/*
 * Builds ODBC connection texts. Each value goes through AppendQuoted, except where a driver reads
 * attributes bare; a FreeTDS host is split into host and a checked port; every finished text is
 * checked against kMaxConnectText. Errors are fixed sentences.
 */
#include "framework/platform/odbc_connect_text.h"

#include <strings.h>

namespace Talvik::platform {

namespace {

// Case-insensitive, so a driver registered as "sqlite3" takes the SQLite path.
bool SameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

bool CheckLength(const std::string& text, std::string* error) {
    // A text of exactly 1023 characters passes; 1024 fails.
    if (text.size() <= kMaxConnectText)
        return true;
    *error = "the connection text is longer than 1023 characters";
    return false;
}

// "host" or "host,port" as SQL Server's own tools write it.
bool SplitHostPort(const std::string& server, std::string* host, std::string* port,
                   std::string* error) {
    // The last comma splits, so "db,1433" gives host "db" and port "1433"; with no comma the port
    // is 1433.
    const size_t comma = server.rfind(',');
    if (comma == std::string::npos) {
        *host = server;
        *port = "1433";
        return true;
    }
    *host = server.substr(0, comma);
    *port = server.substr(comma + 1);
    long value = 0;
    for (char c : *port) {
        // A non-digit, or a value already past 65535 before the next digit, sets value to 0 so the
        // range check fails. The early stop also keeps a long digit string from overflowing. An
        // empty port stays 0 and fails too.
        if (c < '0' || c > '9' || value > 65535) {
            value = 0;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) {
        *error = "the database server's port is not a number from 1 to 65535";
        return false;
    }
    return true;
}

}  // namespace

void AppendQuoted(std::string* text, std::string_view key, std::string_view value) {
    text->append(key);
    text->append("={");
    // Example: a}b becomes key={a}}b};.
    for (char c : value) {
        text->push_back(c);
        if (c == '}')
            text->push_back('}');
    }
    text->append("};");
}

bool BuildServerConnectText(const ServerLogin& login, std::string* text, std::string* error) {
    text->clear();
    if (login.driver.empty()) {
        *error = "no ODBC driver is set for the database server";
        return false;
    }
    AppendQuoted(text, "Driver", login.driver);
    if (SameName(login.driver, "SQLite3")) {
        // The SQLite driver reads its attributes without ODBC's braces (it would open a
        // file named "{...}"), so the file name goes bare and may not hold a ';'.
        if (login.database.find(';') != std::string::npos ||
            (!login.database.empty() && login.database.front() == '{')) {
            *error = "the SQLite database file name holds ';' or starts with '{'";
            return false;
        }
        text->append("Database=" + login.database + ";");
    } else if (SameName(login.driver, "FreeTDS")) {
        std::string host;
        std::string port;
        if (!SplitHostPort(login.host, &host, &port, error))
            return false;
        AppendQuoted(text, "Server", host);
        // Port goes unquoted because SplitHostPort has checked that it holds only digits.
        text->append("Port=" + port + ";");
        AppendQuoted(text, "Database", login.database);
        AppendQuoted(text, "Uid", login.user);
        AppendQuoted(text, "Pwd", login.password);
        // The narrow calls carry UTF-8; FreeTDS would otherwise guess from the locale.
        text->append("TDS_Version=7.4;ClientCharset=UTF-8;");
    } else {
        // Other drivers get the host as written, comma and port included.
        AppendQuoted(text, "Server", login.host);
        AppendQuoted(text, "Database", login.database);
        AppendQuoted(text, "Uid", login.user);
        AppendQuoted(text, "Pwd", login.password);
    }
    return CheckLength(*text, error);
}

bool BuildDsnConnectText(std::string_view dsn, std::string_view user, std::string_view password,
                         std::string* text, std::string* error) {
    text->clear();
    // Empty values still produce attributes, as in "Uid={};".
    AppendQuoted(text, "DSN", dsn);
    AppendQuoted(text, "Uid", user);
    AppendQuoted(text, "Pwd", password);
    return CheckLength(*text, error);
}

}  // namespace Talvik::platform
