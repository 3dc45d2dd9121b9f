// One player's mail, data and values. Each begins with the player: in memory, or loaded
// first and the operation run again (Http::FindPlayer).
#include <cstdint>
#include <string>

#include "framework/foundation/date.h"
#include "framework/foundation/tools.h"
#include "game/core/player/player.h"
#include "game/modules/player/at.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/level.h"
#include "game/modules/player/mail.h"
#include "game/modules/player/viplevel.h"
#include "game/modules/reward/reward.h"
#include "game/services/gm_commands.h"
#include "game/services/gm_request.h"

using gm_request::Int;
using gm_request::Int64;
using gm_request::Text;

namespace {

// Not empty, at most limit bytes, GBK.
bool IsMailText(const std::string& text, int64_t limit) {
    // The limit is in bytes, not characters: with a limit of 10, five double-byte GBK characters
    // (10 bytes) pass and six (12 bytes) fail.
    return !text.empty() && static_cast<int64_t>(text.size()) <= limit &&
           Talvik::Tools::IsGBK(text.c_str()) != 0;
}

// The operator is told why the mailbox refused the mail: the reasons the request's own
// checks find first keep their texts.
const char* RefusalText(Mail::AddResult result) {
    // kAdded breaks out to the empty text; sendmail calls this only on a refusal.
    switch (result) {
        case Mail::AddResult::kBadType:
            return "邮件类型错误";
        case Mail::AddResult::kBadTitle:
            return "标题错误";
        case Mail::AddResult::kBadText:
            return "文本错误";
        case Mail::AddResult::kBadDatatype:
            return "类型错误";
        case Mail::AddResult::kIdsUsedUp:
            return "邮件id已用尽";
        case Mail::AddResult::kTooLong:
            return "邮件过长";
        case Mail::AddResult::kAdded:
            break;
    }
    return "";
}

}  // namespace

void getplayerdata::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    const BaseInfo* base = player->GetLogic<BaseInfo>();
    const Level* level = player->GetLogic<Level>();
    const Gold* gold = player->GetLogic<Gold>();
    // The reply is built in the request table itself, so the request's own fields go back too;
    // Success strips the top-level secrets ("key", "gmpsw", "newpsw") before sending.
    request["accountid"] = base->GetAccountId();
    request["quhao"] = base->GetQuhao();
    request["yuanshiquhao"] = base->GetYuanshiQuhao();
    request["accounttype"] = base->GetAccountType();
    request["isforbid"] = base->IsForbid() ? 1 : 0;
    // The login time goes out as formatted date text, not as the raw number.
    request["logintime"] = Talvik::Date::Time_String(base->GetLoginTime());
    request["name"] = base->GetPlayerName();
    request["power"] = base->GetPower();
    request["dex"] = base->GetDex();
    request["viplevel"] = player->GetLogic<Viplevel>()->GetViplevel();
    request["level"] = level->GetLevel();
    request["exp"] = level->GetExp();
    request["gold"] = gold->GetGold();
    request["silver"] = gold->GetSilver();
    request["bindgold"] = gold->GetBindgold();
    request["at"] = player->GetLogic<AT>()->GetAT();
    Success(&request);
}

void sendmail::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    const std::string title = Text(request, "title");
    const std::string text = Text(request, "text");
    const int datatype = Int(request, "datatype");
    const bool ispop = Int(request, "ispop") != 0;
    int64_t titleLength = 0;
    int64_t textLength = 0;
    // If the first setting is missing the second is never read; either way NumberSetting has
    // already sent the error.
    if (!NumberSetting("def_mail_title_length", &titleLength) ||
        !NumberSetting("def_mail_text_length", &textLength)) {
        return;
    }
    // The checks run title, then text, then type, and only the first failure is answered; their
    // texts match those RefusalText gives for the same mailbox refusals.
    if (!IsMailText(title, titleLength)) {
        Error("标题错误", -1);
        return;
    }
    if (!IsMailText(text, textLength)) {
        Error("文本错误", -1);
        return;
    }
    // Only 1 (AddTextMail) and 2 (AddRewardMail) are accepted; a missing datatype reads as 0 and
    // is refused here.
    if (datatype != 1 && datatype != 2) {
        Error("类型错误", -1);
        return;
    }
    Mail* mail = player->GetLogic<Mail>();
    Mail::AddResult result = Mail::AddResult::kAdded;
    if (datatype == 1) {
        result = mail->AddTextMail(1, title, text, ispop);
    } else {
        // A missing reward field gives an empty Data, which is parsed as given.
        const Talvik::Data reward = request.HaveKey("reward") ? request["reward"] : Talvik::Data();
        RewardList rewards = Reward::ParseData(reward);
        result = mail->AddRewardMail(1, title, text, rewards, ispop);
        // FreeAll runs whether or not the mail was added, so the parsed rewards are released on
        // both paths before any reply.
        Reward::FreeAll(rewards);
    }
    if (result != Mail::AddResult::kAdded) {
        // Nothing was given.
        Error(RefusalText(result), -1);
        return;
    }
    Success(nullptr);
}

void setforbid::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    // Any nonzero isforbid forbids; a missing one reads as 0 and lifts the forbid.
    player->GetLogic<BaseInfo>()->SetForbid(Int(request, "isforbid") != 0);
    Success(nullptr);
}

void setviplevel::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    const int value = Int(request, "value");
    Viplevel* viplevel = player->GetLogic<Viplevel>();
    // Only the low end is clamped: -5 sets 0, and a large value is stored as read; Save follows at
    // once.
    viplevel->SetViplevel(value < 0 ? 0 : value);
    viplevel->Save();
    Success(nullptr);
}

void setlevel::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    const int value = Int(request, "value");
    Level* level = player->GetLogic<Level>();
    // Same clamp as the VIP level: a negative value sets level 0, with no upper bound here, then
    // Save.
    level->SetLevel(value < 0 ? 0 : value);
    level->Save();
    Success(nullptr);
}

void addat::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    // The value is passed on as read, with no clamp or range check; a missing value passes 0.
    player->GetLogic<AT>()->AddAT(Int(request, "value"));
    Success(nullptr);
}

void addpower::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    player->GetLogic<BaseInfo>()->AddPower(Int(request, "value"));
    Success(nullptr);
}

void adddex::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    player->GetLogic<BaseInfo>()->AddDex(Int(request, "value"));
    Success(nullptr);
}

void addexp::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    player->GetLogic<Level>()->AddExp(Int(request, "value"));
    Success(nullptr);
}

void addgold::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    Gold* money = player->GetLogic<Gold>();
    const int gold = Int(request, "gold");
    const int silver = Int(request, "silver");
    const int bindgold = Int(request, "bindgold");
    // Each currency is touched only when its amount is nonzero, so a request carrying only
    // silver=100 calls AddSilver alone.
    if (gold != 0) {
        money->AddGold(gold);
    }
    if (silver != 0) {
        money->AddSilver(silver);
    }
    if (bindgold != 0) {
        money->AddBindgold(bindgold);
    }
    Success(nullptr);
}
