/*
 * Keeps the player's mailbox in memory as an id-ordered map, mirrored row by row in the Mail
 * table. A new mail is validated, inserted into the database first, and only then added to the map
 * and announced with a kNewMail push. Loading, adding and listing each run Trim, which first drops
 * the oldest mails beyond the count limit and then the expired ones. Taking a reward mail marks it
 * operated, saves the flag and gives the attached rewards. A reward mail trimmed before it was
 * taken gives its rewards as it goes. New ids are the highest id plus one, so ids rise with each
 * add.
 */
#include "game/modules/player/mail.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstring>

#include "framework/foundation/date.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "game/core/core_settings.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/player_row.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t Setting(NumberSettingName name) {
    return SettingNumber(name);
}

DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

// A title or text the box can keep: not empty, at most maxLength bytes, GBK text, and
// without '"', which the stored Data text and the client's text form cannot hold. A 0
// byte would cut the text short in every form it is stored in.
bool IsGoodText(const std::string& text, int64_t maxLength) {
    // Comparing strlen with size finds inner 0 bytes. A 5-byte text with a 0 at index 2 gives a
    // strlen of 2 and is refused.
    return !text.empty() && static_cast<int64_t>(text.size()) <= maxLength &&
           std::strlen(text.c_str()) == text.size() && Talvik::Tools::IsGBK(text.c_str()) != 0 &&
           text.find('"') == std::string::npos;
}

// Frees a reward list however the giving ends.
class RewardListHolder {
  public:
    // The list is moved in, so the holder alone frees it on any exit from the scope. Copying is
    // deleted so that one list is never freed twice.
    explicit RewardListHolder(RewardList list) : list_(std::move(list)) {}
    ~RewardListHolder() { Reward::FreeAll(list_); }
    RewardListHolder(const RewardListHolder&) = delete;
    RewardListHolder& operator=(const RewardListHolder&) = delete;

    const RewardList& Get() const { return list_; }

  private:
    RewardList list_;
};

}  // namespace

void Mail::DBRead(Talvik::Data& rows) {
    // Clearing first means a reload never merges with an older box.
    mail_.clear();
    for (int i = 0; i < rows.GetNum(); ++i) {
        const Talvik::Data& row = *rows.GetValue(i);
        // A non-table entry is skipped without failing the load.
        if (!row.IsTable())
            continue;
        auto mail = std::make_unique<st_Mail>();
        mail->id = player_row::Int(row, "id");
        mail->type = player_row::Int(row, "type");
        mail->datatype = player_row::Int(row, "datatype");
        mail->title = player_row::Text(row, "title");
        mail->text = player_row::Text(row, "text");
        mail->ispop = player_row::Number(row, "ispop") != 0;
        mail->isoperate = player_row::Number(row, "isoperate") != 0;
        // An empty text is a text mail's nil attachment.
        const std::string data = player_row::Text(row, "data");
        // A bad attachment or a bad time fails the load for that mail, and the mail is left out of
        // the box. Its row stays in the table.
        if (!data.empty() && !Talvik::SSerialize::FromString(mail->data, data.c_str())) {
            FailLoad("Mail", mail->id, "data");
            continue;
        }
        if (!Talvik::Date::TryString_Time(player_row::Text(row, "time").c_str(), &mail->time)) {
            FailLoad("Mail", mail->id, "time");
            continue;
        }
        // The id is copied before the move because the pointer is empty after it, and the
        // subscript on the left is evaluated after the move on the right.
        const int id = mail->id;
        mail_[id] = std::move(mail);
    }
}

// Trim needs the whole box to find the oldest and the expired mails, so it runs only after every
// row is read.
void Mail::AfterDBRead() {
    Trim();
}

void Mail::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kGetMailList:
            C_QZ_GET_MAIL_LIST(d);
            break;
        case kDeleteMail:
            C_QZ_DELETE_MAIL(d);
            break;
        case kOperateMail:
            C_QZ_OPERATE_MAIL(d);
            break;
        default:
            break;
    }
}

Talvik::Data Mail::GetData() {
    // Operated mails are not counted. An unoperated pop mail sets ispop to 1 and is left out of
    // notoperate. For example, three unoperated mails of which one pops give notoperate 2 and
    // ispop 1.
    int notoperate = 0;
    int ispop = 0;
    for (const auto& [id, mail] : mail_) {
        if (mail->isoperate)
            continue;
        if (mail->ispop)
            ispop = 1;
        else
            ++notoperate;
    }
    Talvik::Data d;
    d["notoperate"] = notoperate;
    d["ispop"] = ispop;
    return d;
}

Mail::AddResult Mail::AddTextMail(int type, const std::string& title, const std::string& text,
                                  bool ispop) {
    return AddMail(type, title, text, kTextMail, nullptr, ispop);
}

Mail::AddResult Mail::AddRewardMail(int type, const std::string& title, const std::string& text,
                                    const RewardList& rewards, bool ispop) {
    const Talvik::Data data = Reward::ToDataList(rewards);
    return AddMail(type, title, text, kRewardMail, &data, ispop);
}

Mail::AddResult Mail::AddMail(int type, const std::string& title, const std::string& text,
                              int datatype, const Talvik::Data* data, bool ispop) {
    // Only type 1 is accepted.
    if (type != 1) {
        Talvik::Printer()->Print("Mail::AddMail type错误");
        return AddResult::kBadType;
    }
    if (!IsGoodText(title, Setting("def_mail_title_length"))) {
        Talvik::Printer()->Print("Mail::AddMail 标题错误");
        return AddResult::kBadTitle;
    }
    if (!IsGoodText(text, Setting("def_mail_text_length"))) {
        Talvik::Printer()->Print("Mail::AddMail 文本错误");
        return AddResult::kBadText;
    }
    if (datatype != kTextMail && datatype != kRewardMail) {
        Talvik::Printer()->Print("Mail::AddMail datatype错误");
        return AddResult::kBadDatatype;
    }
    // A stored row can hold any id: past the last int there is no next one.
    if (!mail_.empty() && mail_.rbegin()->first == INT_MAX) {
        Talvik::Printer()->Print("Mail::AddMail 邮件id已用尽");
        return AddResult::kIdsUsedUp;
    }
    auto mail = std::make_unique<st_Mail>();
    // With ids 3 and 9 in the box, the new mail gets 10. Gaps left by deletes are never reused.
    mail->id = mail_.empty() ? 1 : mail_.rbegin()->first + 1;
    mail->title = title;
    mail->text = text;
    if (data != nullptr)
        mail->data = *data;
    mail->type = type;
    mail->datatype = datatype;
    mail->ispop = ispop;
    mail->isoperate = false;
    // The time is pinned to 23:59:59 of the sending day, so every mail sent on the same day
    // expires together.
    Talvik::SYSTEMTIME day = Talvik::Date::GetNowSYSTEMTIME();
    day.wHour = 23;
    day.wMinute = 59;
    day.wSecond = 59;
    day.wMilliseconds = 0;
    mail->time = Talvik::Date::SYSTEMTIME_Time(day);
    // Stored first: a mail whose row cannot be sent (past one frame, printed) is never
    // given, so the box never holds what a restart would lose.
    const bool stored = Db()->Exec(
        "insert into Mail(playerid,id,title,text,data,type,datatype,ispop,isoperate,time) "
        "values(%" PRId64 ",%d,%s,%s,%s,%d,%d,%d,%d,%s)",
        GetPlayerID(), mail->id, Talvik::QuoteSql(mail->title).c_str(),
        Talvik::QuoteSql(mail->text).c_str(),
        Talvik::QuoteSql(Talvik::SSerialize::ToString(mail->data)).c_str(), mail->type,
        mail->datatype, mail->ispop ? 1 : 0, mail->isoperate ? 1 : 0,
        Talvik::QuoteSql(Talvik::Date::Time_String(mail->time)).c_str());
    // When the insert fails the mail is dropped: nothing is added to the box and nothing is
    // pushed.
    if (!stored) {
        Talvik::Printer()->Print("Mail::AddMail 邮件无法保存");
        return AddResult::kTooLong;
    }
    // The reference is taken before the move, and the mail object itself does not move, so the
    // push can still read it.
    const st_Mail& added = *mail;
    mail_[added.id] = std::move(mail);
    Talvik::Data push;
    push["ispop"] = added.ispop ? 1 : 0;
    SendToClient(kNewMail, push);
    // Trimming right after the add can remove a mail at once. At the count limit the oldest mail
    // goes, and its reward is given first if it was not taken.
    Trim();
    return AddResult::kAdded;
}

void Mail::Delete(int id) {
    // An unknown id changes nothing and sends no delete to the database.
    if (mail_.erase(id) == 0)
        return;
    Db()->Exec("delete from Mail where playerid=%" PRId64 " and id=%d", GetPlayerID(), id);
}

int Mail::GetDeleteDay(int id) {
    const auto found = mail_.find(id);
    if (found == mail_.end())
        Talvik::Printer()->SASSERT("Mail::GetDeleteDay 错误1");
    const int64_t maxDay = Setting("def_mail_max_day");
    const int64_t now = Talvik::Date::GetNowTime();
    const int64_t time = found->second->time;
    // With def_mail_max_day 7 and time at the end of the sending day, any moment up to that time
    // gives 7. Thirty hours later gives 7 - 1 = 6. After more than 7 days the result clamps to 0,
    // which Trim treats as expired.
    if (time >= now)
        return static_cast<int>(maxDay);
    const int64_t left = maxDay - (now - time) / kSecondsPerDay;
    return static_cast<int>(std::max<int64_t>(left, 0));
}

void Mail::Trim() {
    const int64_t maxNum = Setting("def_mail_max_num");
    // Map order is id order, so begin() is the lowest id. Mails are removed one at a time until
    // the count no longer exceeds the setting.
    while (static_cast<int64_t>(mail_.size()) > maxNum) {
        st_Mail* oldest = mail_.begin()->second.get();
        // The oldest mail goes even with its reward untaken: the player gets it first.
        if (oldest->datatype == kRewardMail && !oldest->isoperate)
            GiveReward(oldest);
        Delete(oldest->id);
    }
    // Ids grow with the day sent, so the expired mails are the oldest ones.
    while (!mail_.empty()) {
        const int id = mail_.begin()->first;
        // A deleteday of 0 means the mail has expired.
        if (GetDeleteDay(id) > 0)
            break;
        Delete(id);
    }
}

void Mail::GiveReward(st_Mail* mail) {
    const RewardListHolder rewards(Reward::ParseData(mail->data));
    Reward::GiveAll(GetPlayer(), rewards.Get());
}

void Mail::C_QZ_GET_MAIL_LIST(Talvik::Data& d) {
    Trim();
    // Whatever the client sent goes: the reply holds only the mails, by id.
    d.SetType(Talvik::DATA_TABLE);
    for (const auto& [id, mail] : mail_) {
        const Talvik::SYSTEMTIME day = Talvik::Date::Time_SYSTEMTIME(mail->time);
        // The reply is keyed by mail id, so the client gets a table indexed by id.
        Talvik::Data& entry = d[id];
        entry["title"] = mail->title;
        entry["text"] = mail->text;
        // Text mails have nil data and get no data key.
        if (!mail->data.IsNil())
            entry["data"] = mail->data;
        entry["type"] = mail->type;
        entry["datatype"] = mail->datatype;
        entry["ispop"] = mail->ispop ? 1 : 0;
        entry["isoperate"] = mail->isoperate ? 1 : 0;
        // Month and day come from the 23:59:59 stamp, so they give the sending date.
        entry["month"] = day.wMonth;
        entry["day"] = day.wDay;
        entry["deleteday"] = GetDeleteDay(id);
    }
    SendToClient(kGetMailListReply, d);
}

void Mail::C_QZ_DELETE_MAIL(Talvik::Data& d) {
    int id = 0;
    // A missing or out-of-range id is ignored without a reply. An id that is not in the box is
    // ignored too, inside Delete.
    if (client_request::Int(d, "id", &id))
        Delete(id);
}

void Mail::C_QZ_OPERATE_MAIL(Talvik::Data& d) {
    int id = 0;
    if (!client_request::Int(d, "id", &id))
        return;
    const auto found = mail_.find(id);
    if (found == mail_.end())
        return;
    st_Mail* mail = found->second.get();
    // Mails already taken and text mails are ignored, so a repeated request pays nothing.
    if (mail->isoperate || mail->datatype == kTextMail)
        return;
    // The flag is set and saved before the giving, so a mail pays at most once even if the giving
    // does not finish.
    mail->isoperate = true;
    Db()->Exec("update Mail set isoperate=1 where playerid=%" PRId64 " and id=%d", GetPlayerID(),
               id);
    // Only reward mails pay. Any other datatype read from a row is marked taken without giving
    // anything.
    if (mail->datatype == kRewardMail)
        GiveReward(mail);
}
