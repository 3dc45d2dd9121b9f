/*
 * Keeps the back office's GM accounts in accounts_, keyed by row id. Load reads them once over a
 * direct connection, deciphering each password with EncryptSystem under its own row id. After
 * that, lookups use only the map. Add, UpdatePsw and Delete change the map first and then send one
 * statement through DBInterface. Names and passwords are lower-cased before every compare and
 * store. New ids come after both the largest id in the map and the largest id stored at start-up.
 */
#include "game/core/gm/gm.h"

#include <algorithm>
#include <cinttypes>
#include <string>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/db/s_recordset.h"
#include "game/core/gm/encrypt_system.h"
#include "game/core/gm/text_check.h"
#include "game/core/peers/db_interface.h"

namespace {

// Byte by byte, A-Z to a-z (names and passwords hold letters and digits only).
std::string Lower(const char* text) {
    std::string out = text == nullptr ? "" : text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// A lower-case password for the account: not empty, within the checks (the one refusal
// printed, with its reason and never the password), not the account's own name.
bool PswAllowed(const std::string& p, const std::string& account) {
    // An empty password is refused without any printed reason.
    if (p.empty()) {
        return false;
    }
    if (const int code = CheckPsw(p.c_str())) {
        Talvik::Printer()->Print("%s", GetPswCheckText(code).c_str());
        return false;
    }
    // A password equal to the account name is refused without a print.
    return p != account;
}

}  // namespace

GM::GM()
    : GM(Talvik::SSingleton<DBInterface>::Instance(),
         Talvik::SSingleton<EncryptSystem>::Instance()) {}

GM::GM(DBInterface* db, EncryptSystem* encrypt) : db_(db), encrypt_(encrypt) {}

void GM::Load() {
    Load(Talvik::SSingleton<Talvik::SConnection>::Instance());
}

void GM::Load(Talvik::SConnection* connection) {
    Talvik::PrintSys* out = Talvik::Printer();
    out->Print("正在加载GM账号");
    int rows = 0;
    Talvik::SRecordset all = connection->Exec("select * from GM");
    while (all.NotEnd()) {
        // Every row counts, skipped ones too, so a table holding only unreadable rows gets no
        // default account: it reaches the accounts_.empty() print instead.
        ++rows;
        const int64_t id = all.ToNumber<int64_t>("id");
        largestStoredId_ = std::max(largestStoredId_, id);
        st_GM account;
        account.account = all.ToString("account");
        const std::string stored = all.ToString("psw");
        // The password is bound to this row's id, so a stored password copied from another row
        // fails here and its row is skipped.
        if (encrypt_->Get_String(kPswEm, id, stored.c_str(), account.psw)) {
            accounts_[id] = std::move(account);
        } else {
            out->Print("GM::Load 跳过无法读取的GM账号,id=%" PRId64, id);
        }
        all.Next();
    }
    if (rows == 0) {
        const std::string psw = SettingText(kDefaultPswSetting);
        // The default password from the setting passes through the same lower-casing and checks as
        // any other; if they refuse it, the account is not added.
        if (!Add(kDefaultAccount, psw.c_str())) {
            // Nobody could log in to the back office: say so.
            out->Print("GM::Load 默认GM账号%s添加失败,没有可用的GM账号", kDefaultAccount);
        }
    } else if (accounts_.empty()) {
        out->Print("GM::Load 没有可用的GM账号");
    }
    out->Print("完毕");
}

bool GM::Add(const char* account, const char* psw) {
    const std::string a = Lower(account);
    if (CheckAccount(a.c_str()) != 0) {
        return false;
    }
    // The compare is on lower-case names, so "Admin" and "admin" are the same account.
    for (const auto& [id, gm] : accounts_) {
        if (gm.account == a) {
            return false;
        }
    }
    const std::string p = Lower(psw);
    if (!PswAllowed(p, a)) {
        return false;
    }
    const int64_t largest = accounts_.empty() ? 0 : accounts_.rbegin()->first;
    // With ids {1, 4} in the map and a skipped stored row 7, the new id is max(4, 7) + 1 = 8.
    const int64_t id = std::max(largest, largestStoredId_) + 1;
    accounts_[id] = st_GM{a, p};
    // The map keeps the plain lower-case password; the database gets only the sealed form bound to
    // the id.
    const std::string stored = encrypt_->Set_String(kPswEm, id, p.c_str());
    db_->Exec("insert into GM(id,account,psw) values(%" PRId64 ",%s,%s)", id,
              Talvik::QuoteSql(a).c_str(), Talvik::QuoteSql(stored).c_str());
    return true;
}

int64_t GM::Check(const char* account, const char* psw) const {
    const std::string a = Lower(account);
    const std::string p = Lower(psw);
    for (const auto& [id, gm] : accounts_) {
        if (gm.account == a) {
            // The first account with the name decides the result: a wrong password gives 0 without
            // trying any other entry.
            return gm.psw == p ? id : 0;
        }
    }
    return 0;
}

bool GM::UpdatePsw(int64_t id, const char* psw) {
    auto found = accounts_.find(id);
    if (found == accounts_.end()) {
        return false;
    }
    const std::string p = Lower(psw);
    // The same checks as Add, compared against the account's own stored name.
    if (!PswAllowed(p, found->second.account)) {
        return false;
    }
    found->second.psw = p;
    const std::string stored = encrypt_->Set_String(kPswEm, id, p.c_str());
    db_->Exec("update GM set psw=%s where id=%" PRId64, Talvik::QuoteSql(stored).c_str(), id);
    return true;
}

bool GM::Delete(int64_t id) {
    if (accounts_.erase(id) == 0) {
        return false;
    }
    // A statement is sent only when the map held the id.
    db_->Exec("delete from GM where id=%" PRId64, id);
    return true;
}

bool GM::IsExist(int64_t id) const {
    return accounts_.count(id) != 0;
}

st_GM GM::Get(int64_t id) const {
    auto found = accounts_.find(id);
    // An unknown id gives an st_GM with an empty name and password.
    return found == accounts_.end() ? st_GM{} : found->second;
}

bool GM::CheckIdPsw(int64_t id, const char* psw) const {
    auto found = accounts_.find(id);
    return found != accounts_.end() && found->second.psw == Lower(psw);
}
