#pragma once
// The player's mailbox (module 15): text mails and reward mails the operators send, one
// row each of the SQL table Mail. The client lists them, deletes them and takes the
// rewards of reward mails. A mail lives "def_mail_max_day" days after the day it was
// sent, and the box keeps at most "def_mail_max_num" mails: Trim removes the rest on
// load, after each added mail and before each list. Main thread only; no lock.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"
#include "game/modules/reward/reward.h"

// One mail.
struct st_Mail {
    // Within the player; a larger id is a later mail.
    int id = 0;
    std::string title;
    std::string text;
    // A reward mail's list of rewards in their Data form; nil for a text mail.
    Talvik::Data data;
    // Always 1.
    int type = 0;
    // 1 text mail, 2 reward mail.
    int datatype = 0;
    // The client shows the mail at once.
    bool ispop = false;
    // The reward has been taken.
    bool isoperate = false;
    // 23:59:59 local time of the day the mail was sent, seconds since 1970.
    int64_t time = 0;
};

class Mail : public TableLogic {
  public:
    // The client's message kinds and the push of a new mail.
    enum : int {
        kGetMailList = 0,
        kGetMailListReply = 1,
        kDeleteMail = 2,
        kOperateMail = 3,
        kNewMail = 4,
    };
    enum : int {
        kTextMail = 1,
        kRewardMail = 2,
    };

    explicit Mail(Player* owner) : TableLogic(owner) {}
    LOGIC_CLASS_ID(Mail, TableLogic)

    int GetLogicId() const override { return emLogic_Mail; }
    std::string GetName() const override { return "Mail"; }
    // The player's rows. A row whose "data" or "time" does not read back fails the
    // player's load.
    void DBRead(Talvik::Data& rows) override;
    // Trim, once the whole player has read back: a load that fails in any module deletes
    // no mail and gives no reward.
    void AfterDBRead() override;
    void OnMessage(int protocol, Talvik::Data& d) override;
    // {"notoperate": mails neither taken nor pop-up, "ispop": 1 when a pop-up mail is
    // not taken, else 0}.
    Talvik::Data GetData() override;

    // What became of a mail handed to AddMail: added, or the one reason it was refused,
    // so the operator who sent it is told which.
    enum class AddResult {
        kAdded,
        kBadType,
        kBadTitle,
        kBadText,
        kBadDatatype,
        // The box already holds the last id an int can number.
        kIdsUsedUp,
        // Its row would not fit one statement (past one frame).
        kTooLong,
    };

    // Each adder: kAdded when the mail was stored and given.
    AddResult AddTextMail(int type, const std::string& title, const std::string& text, bool ispop);
    // The rewards stay the caller's; the mail keeps their Data form.
    AddResult AddRewardMail(int type, const std::string& title, const std::string& text,
                            const RewardList& rewards, bool ispop);
    // Checks type (1), title, text (not empty, within their setting's length, GBK text
    // without '"') and datatype (1 or 2), printing and returning the first refusal; then
    // stores the mail, pushes kind 4 and trims. A mail whose row cannot be sent (past one
    // frame) is refused before anything changed. data, when given, is copied.
    AddResult AddMail(int type, const std::string& title, const std::string& text, int datatype,
                      const Talvik::Data* data, bool ispop);
    // Removes the mail and its row; nothing for an id the box lacks.
    void Delete(int id);
    // The days the mail has left: "def_mail_max_day" on the day it was sent, one less
    // at each 23:59:59 after, never below 0. Requires: the mail exists (asserts).
    int GetDeleteDay(int id);
    // Deletes the oldest mails while the box holds more than "def_mail_max_num", giving
    // an untaken reward of such a mail first; then the expired mails, rewards untaken.
    void Trim();
    // Gives the mail's rewards to the player (their pushes included).
    void GiveReward(st_Mail* mail);

    // Mail id to mail, ascending.
    const std::map<int, std::unique_ptr<st_Mail>>& GetMails() const { return mail_; }

  private:
    // The list reply: the request emptied, then mail id to the mail's fields.
    void C_QZ_GET_MAIL_LIST(Talvik::Data& d);
    // Request {"id"}; no reply.
    void C_QZ_DELETE_MAIL(Talvik::Data& d);
    // Request {"id"}: marks a reward mail taken, saves and gives it, once; no reply.
    void C_QZ_OPERATE_MAIL(Talvik::Data& d);

    std::map<int, std::unique_ptr<st_Mail>> mail_;
};
