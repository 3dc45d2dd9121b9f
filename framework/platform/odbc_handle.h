#pragma once
// Owned ODBC handles and the driver's diagnostics. A failed ODBC call becomes an
// OdbcError carrying the diagnostic records in GBK; the runtime prints them and turns
// them into its database error. One thread per handle (ODBC handles are not shared).

#include <stdexcept>
#include <string>
#include <vector>

namespace Talvik::platform {

// The driver's complaint about one failed call: "[SQLSTATE] message" lines, in GBK.
class OdbcError : public std::runtime_error {
  public:
    explicit OdbcError(std::vector<std::string> lines, std::string state = {});
    const std::vector<std::string>& Lines() const { return lines_; }
    // The SQLSTATE of the first record, "" when the driver gave none.
    const std::string& State() const { return state_; }

  private:
    std::vector<std::string> lines_;
    std::string state_;
};

// One environment, connection or statement handle, freed on destruction.
class OdbcHandle {
  public:
    OdbcHandle() = default;
    // Allocates a handle of the ODBC type (SQL_HANDLE_ENV, _DBC, _STMT) under parent.
    // Throws OdbcError when the driver manager refuses.
    OdbcHandle(short type, const OdbcHandle* parent);
    ~OdbcHandle() { Reset(); }
    OdbcHandle(OdbcHandle&& other) noexcept;
    OdbcHandle& operator=(OdbcHandle&& other) noexcept;
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    void* Get() const { return handle_; }
    short Type() const { return type_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Reset();

    // Throws OdbcError, with `context` as its first line, unless ret is a success.
    void Check(short ret, const char* context) const;

  private:
    short type_ = 0;
    void* handle_ = nullptr;
};

// Every diagnostic record of the handle as "[SQLSTATE] message" (GBK); *state gets the
// first record's SQLSTATE when given.
std::vector<std::string> OdbcDiagnostics(short type, void* handle, std::string* state = nullptr);

bool OdbcSucceeded(short ret);

}  // namespace Talvik::platform
