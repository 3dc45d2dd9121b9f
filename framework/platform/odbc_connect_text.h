#pragma once
// Connection texts for the ODBC drivers the server uses. Values are quoted so that a
// ';' or '=' in a host, database, login or password cannot add an attribute. The
// texts hold the password: callers never print or log them, and the errors here never
// quote a value. Any thread; no state.

#include <cstddef>
#include <string>
#include <string_view>

namespace Talvik::platform {

// The longest connection text the server hands to the driver manager.
constexpr std::size_t kMaxConnectText = 1023;

// Where the game database lives. `driver` is the ODBC driver's registered name:
// "FreeTDS" reaches SQL Server at `host` ("host" or "host,port", port 1433 by default);
// "SQLite3" opens the file named by `database` and needs no login; any other driver
// gets the generic Server/Database/Uid/Pwd attributes.
struct ServerLogin {
    std::string driver;
    std::string host;
    std::string database;
    std::string user;
    std::string password;
};

// Appends "key={value};", doubling each '}' inside the value (the ODBC quoting).
void AppendQuoted(std::string* text, std::string_view key, std::string_view value);

// true and the text; false and a reason naming no value when the login can't be
// written for its driver or the text would pass kMaxConnectText.
bool BuildServerConnectText(const ServerLogin& login, std::string* text, std::string* error);
bool BuildDsnConnectText(std::string_view dsn, std::string_view user, std::string_view password,
                         std::string* text, std::string* error);

}  // namespace Talvik::platform
