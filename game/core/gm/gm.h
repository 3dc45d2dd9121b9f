#pragma once
// The back office's GM accounts: read once at start-up from the table GM, whose
// passwords are stored enciphered and bound to their row id, then kept in memory as the
// truth; every change goes to the logic database server as one statement. Names and
// passwords are compared and stored in lower case. No password is ever printed.
// Main thread only (one instance, SSingleton<GM>).

#include <cstdint>
#include <map>
#include <string>

#include "game/core/core_settings.h"

class DBInterface;
class EncryptSystem;

namespace Talvik {
class SConnection;
}

struct st_GM {
    std::string account;
    std::string psw;
};

class GM {
  public:
    // The Lua_Private setting holding the default account's password.
    static constexpr TextSettingName kDefaultPswSetting = "gm_default_psw";
    static constexpr const char* kDefaultAccount = "qu8";
    // The kind of stored value a GM password is.
    static constexpr int kPswEm = 0;

    // On the process's DBInterface and EncryptSystem singletons.
    GM();
    // On the caller's (tests).
    GM(DBInterface* db, EncryptSystem* encrypt);
    GM(const GM&) = delete;
    GM& operator=(const GM&) = delete;

    // Start-up, over the direct database connection (SSingleton<SConnection>). A row
    // whose password does not read back is skipped with its id printed; an empty table
    // gets the default account. A database failure throws "DB Error".
    void Load();
    void Load(Talvik::SConnection* connection);

    bool Add(const char* account, const char* psw);
    // The account's id when name and password match, else 0.
    int64_t Check(const char* account, const char* psw) const;
    bool UpdatePsw(int64_t id, const char* psw);
    bool Delete(int64_t id);
    bool IsExist(int64_t id) const;
    st_GM Get(int64_t id) const;
    bool CheckIdPsw(int64_t id, const char* psw) const;

    const std::map<int64_t, st_GM>& Accounts() const { return accounts_; }

  private:
    DBInterface* db_;
    EncryptSystem* encrypt_;
    std::map<int64_t, st_GM> accounts_;
    // The largest id the table held at start-up, skipped rows included, so a new
    // account never takes the id of a row that is still there.
    int64_t largestStoredId_ = 0;
};
