#pragma once
// The one socket logic (the SSingleton<Login>): serves the client messages of a connection
// that has no player yet. A login is a chain held together only by the client key carried
// in its Data: the client's request goes to the account server; its answer names the
// account; the player is loaded (or created on its first login), bound to the connection
// and answered with its whole information. Each step first checks that the connection is
// still on its gate; the only thing kept between steps is what each client key awaits from
// the account server, so that an answer outliving its client or its gate link binds nobody,
// not even a new connection that the gate gave the same id. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"
#include "game/core/login/account_answers.h"

class Player;

class Login : public SocketLogic {
  public:
    // Client message kinds (fid 2).
    enum : int {
        C_QZ_LOGIN_QZ_KIND = 0,
        QZ_C_LOGIN_QZ_KIND = 1,
        C_QZ_GET_NOTICE_QZ_KIND = 2,
        QZ_C_GET_NOTICE_QZ_KIND = 3,
    };
    // Account-server messages.
    enum : unsigned int { QZ_AS_LOGIN = 0, AS_QZ_LOGIN_ID = 1 };

    int GetLogicId() const override { return emLogic_Login; }
    std::string GetName() const override { return "Login"; }
    void OnMessage(unsigned socketid, int protocol, Talvik::Data& d) override;

    // A client asks to log in: checked, then passed to the account server with its key.
    void C_QZ_LOGIN_QZ(unsigned socketid, Talvik::Data& d);
    // The notices for every zone, before login.
    void C_QZ_GET_NOTICE_QZ(unsigned socketid, Talvik::Data& d);
    // Where the notices of a zone come from: the notices are a server-wide service, which
    // core does not see, so the game's registration sets it. Unset, the list is empty.
    using NoticeSource = std::function<Talvik::Data(int quhao)>;
    void SetNoticeSource(NoticeSource source) { noticeSource_ = std::move(source); }
    // The account server's answer.
    void AS_QZ_LOGIN(Talvik::Data& d);
    // The player is in memory, or null when the database has none: bind and answer.
    void OnPlayerLoaded(Player* player, Talvik::Data d);
    // The logic database server could not tell whether the player exists: the login is
    // dropped, so that a new player is never made over a stored one.
    void OnLoadFailed(Talvik::Data d);

    // A gate's link closed or the gate was removed: answers still due for its clients
    // are ignored, since a new link may give their keys to other clients.
    void ForgetGate(int gateIndex);
    // The client left its gate: an answer still due for it is ignored, since the gate
    // may give its id to a new connection.
    void ForgetClient(unsigned socketid);
    // The account server's link dropped: nothing asked on it will be answered, so no
    // later answer is taken for one of those requests.
    void ForgetAccountRequests();

    // The player id of an account in the zone it was created in: the account's digits
    // followed by the zone's, at least three of them (account 1 in zone 5 is 1005).
    static int64_t MakePlayerId(int64_t accountid, int yuanshiquhao);

  private:
    AccountAnswers accountAnswers_;
    NoticeSource noticeSource_;
};
