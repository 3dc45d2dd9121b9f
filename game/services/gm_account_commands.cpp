// GM accounts and zones.
#include <cstdint>
#include <string>

#include "framework/foundation/singleton.h"
#include "game/core/gm/gm.h"
#include "game/core/zone/qubiao_manager.h"
#include "game/services/gm_commands.h"
#include "game/services/gm_request.h"

using gm_request::Int;
using gm_request::Text;

void checkgm::Run(Talvik::Data& request) {
    const std::string account = Text(request, "gmaccount");
    const std::string psw = Text(request, "gmpsw");
    // GM::Check gives the matching account's id, with 0 taken as no match; on success that id goes
    // back to the caller as gmid.
    const int64_t id = Talvik::SSingleton<GM>::Instance()->Check(account.c_str(), psw.c_str());
    if (id == 0) {
        Error("account error or psw error", -1);
        return;
    }
    Talvik::Data extra;
    extra["gmid"] = id;
    Success(&extra);
}

void updategmpsw::Run(Talvik::Data& request) {
    // Only the first account may change passwords, named exactly as made.
    if (Text(request, "gmaccount") != GM::kDefaultAccount) {
        Error("need qu8", -1);
        return;
    }
    GM* gm = Talvik::SSingleton<GM>::Instance();
    // The gmid field carries an account name, not a number: the target is found by comparing names
    // across all accounts, and the first match wins.
    const std::string name = Text(request, "gmid");
    int64_t target = 0;
    for (const auto& [id, account] : gm->Accounts()) {
        if (account.account == name) {
            target = id;
            break;
        }
    }
    if (target == 0) {
        Error("no gm", -1);
        return;
    }
    // A false result from UpdatePsw is reported as an invalid new password; LogOperate records
    // only a successful change.
    if (!gm->UpdatePsw(target, Text(request, "newpsw").c_str())) {
        Error("newpsw invalid", -1);
        return;
    }
    Success(nullptr);
    LogOperate();
}

void addqu::Run(Talvik::Data& request) {
    const int result = Talvik::SSingleton<QubiaoManager>::Instance()->AddQu(
        Int(request, "quhao"), Text(request, "name"), Int(request, "xianshibiaozhi"));
    // AddQu reports 0 for success; any other value goes back as the error code, with an empty
    // message.
    if (result != 0) {
        Error("", result);
        return;
    }
    Success(nullptr);
}

void hequ::Run(Talvik::Data& request) {
    const int result = Talvik::SSingleton<QubiaoManager>::Instance()->HeQu(Int(request, "quhao1"),
                                                                           Int(request, "quhao2"));
    // HeQu follows the same convention: 0 is success, and any other value is returned as the error
    // code.
    if (result != 0) {
        Error("", result);
        return;
    }
    Success(nullptr);
}

void setxianshibiaozhi::Run(Talvik::Data& request) {
    // No result of SetXianShiBiaoZhi is checked here, so the command reports success whatever the
    // values sent.
    Talvik::SSingleton<QubiaoManager>::Instance()->SetXianShiBiaoZhi(
        Int(request, "quhao"), Int(request, "xianshibiaozhi"));
    Success(nullptr);
}
