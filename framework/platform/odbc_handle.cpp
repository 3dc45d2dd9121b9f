/*
 * Wraps ODBC handles so each one is freed once, by its owner, and turns a failed call into an
 * OdbcError whose lines are a context line followed by the handle's diagnostic records.
 */
#include "framework/platform/odbc_handle.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <utility>

#include "framework/platform/odbc_text.h"

namespace Talvik::platform {

// what() is the first line, or "ODBC error" when there are no lines.
OdbcError::OdbcError(std::vector<std::string> lines, std::string state)
    : std::runtime_error(lines.empty() ? std::string("ODBC error") : lines.front()),
      lines_(std::move(lines)),
      state_(std::move(state)) {}

bool OdbcSucceeded(short ret) {
    return SQL_SUCCEEDED(ret);
}

std::vector<std::string> OdbcDiagnostics(short type, void* handle, std::string* state) {
    std::vector<std::string> lines;
    if (handle == nullptr)
        return lines;
    // Records are numbered from 1; the first call that fails, as SQL_NO_DATA does after the last
    // record, ends the loop.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR sqlState[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024];
        SQLSMALLINT length = 0;
        const SQLRETURN ret = SQLGetDiagRec(type, handle, record, sqlState, &native, message,
                                            sizeof message, &length);
        if (!SQL_SUCCEEDED(ret))
            break;
        // length reports the full message even when it was cut to fit, so it is clamped to the
        // 1023 bytes before the terminator.
        const size_t bytes = std::min<size_t>(static_cast<size_t>(length), sizeof message - 1);
        const std::string code(reinterpret_cast<const char*>(sqlState), 5);
        if (record == 1 && state != nullptr)
            *state = code;
        lines.push_back("[" + code + "] " +
                        OdbcToGbk(std::string_view(reinterpret_cast<const char*>(message), bytes)));
    }
    return lines;
}

OdbcHandle::OdbcHandle(short type, const OdbcHandle* parent) : type_(type) {
    void* parentHandle = parent == nullptr ? SQL_NULL_HANDLE : parent->Get();
    SQLHANDLE handle = SQL_NULL_HANDLE;
    const SQLRETURN ret = SQLAllocHandle(type, parentHandle, &handle);
    if (!SQL_SUCCEEDED(ret)) {
        std::vector<std::string> lines{"ODBC: cannot allocate a handle"};
        if (parent != nullptr) {
            // The new handle does not exist, so the diagnostics come from the parent; an
            // environment, with no parent, gets only the first line.
            for (std::string& line : OdbcDiagnostics(parent->Type(), parentHandle))
                lines.push_back(std::move(line));
        }
        throw OdbcError(std::move(lines));
    }
    handle_ = handle;
}

// The source is left null, so its destructor frees nothing.
OdbcHandle::OdbcHandle(OdbcHandle&& other) noexcept
    : type_(other.type_), handle_(std::exchange(other.handle_, nullptr)) {}

OdbcHandle& OdbcHandle::operator=(OdbcHandle&& other) noexcept {
    if (this != &other) {
        // Frees the handle held so far before taking the other's.
        Reset();
        type_ = other.type_;
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void OdbcHandle::Reset() {
    if (handle_ != nullptr) {
        SQLFreeHandle(type_, handle_);
        handle_ = nullptr;
    }
}

void OdbcHandle::Check(short ret, const char* context) const {
    if (SQL_SUCCEEDED(ret))
        return;
    std::string state;
    std::vector<std::string> lines{context};
    for (std::string& line : OdbcDiagnostics(type_, handle_, &state))
        lines.push_back(std::move(line));
    // With only the context line, a reason is added, so every OdbcError from Check has at least
    // two lines.
    if (lines.size() == 1)
        lines.push_back(ret == SQL_INVALID_HANDLE ? "ODBC: invalid handle"
                                                  : "ODBC: the driver gave no diagnostics");
    throw OdbcError(std::move(lines), std::move(state));
}

}  // namespace Talvik::platform
