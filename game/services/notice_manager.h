#pragma once
// The operators' notices (the SSingleton<NoticeManager>, module 9): read once at start-up
// over the direct database connection, then added and deleted by the GM operations and
// zone merges, each change saved at once through the logic database server. A zone keeps
// at most "def_notice_single" notices, the oldest going first; notices for every zone
// (quhao 0) are neither counted nor limited. Main thread only; no lock.

#include <map>
#include <memory>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"
#include "game/services/notice.h"

namespace Talvik {
class SConnection;
}

class NoticeManager : public ManagerLogic {
  public:
    // Client message kinds (fid 9).
    enum : int {
        C_QZ_GET_NOTICE_KIND = 0,
        QZ_C_GET_NOTICE_KIND = 1,
        // A push, with no data: a notice for the player's zone or every zone was added.
        QZ_C_NOTICE_ADDED = 2,
    };
    // Keyed by id, ascending; the map owns the notices.
    using Map = std::map<int, std::unique_ptr<Notice>>;

    int GetLogicId() const override { return emLogic_NoticeManager; }
    std::string GetName() const override { return "NoticeManager"; }
    // Start-up, over the direct database connection (SSingleton<SConnection>).
    void DBRead() override;
    // Every row; a later row of an id takes the place of the earlier. A database failure
    // throws "DB Error".
    void DBRead(Talvik::SConnection* connection);
    void OnMessage(Player* player, int protocol, Talvik::Data& d) override;
    // The notices of zone from are deleted; nothing moves to zone to.
    void HeQu(int from, int to) override;

    // Stores the notice under the largest id + 1 (1 for the first), tells the players it
    // concerns, then deletes the oldest notices of its zone past the limit (under a limit
    // of 0 the new one as well). false, with a logged line, for a title or text that is
    // empty or not GBK (the GM operations check their input before), and for a notice
    // whose row cannot be sent (past one frame): nothing is kept or told then.
    bool Insert(int quhao, const std::string& title, const std::string& text);
    // An unknown id does nothing.
    void Delete(int id);
    // The notices for every zone and for zone quhao, ascending id, keyed 1, 2, ...; an
    // empty table when there is none.
    Talvik::Data GetNotices(int quhao) const;

    // The list of the player's current zone, to the player when online.
    void C_QZ_GET_NOTICE(Player* player, Talvik::Data& d);

    const Map& GetMap() const { return notices_; }

  private:
    // The zone's notices past the limit go, oldest first.
    void Trim(int quhao);

    Map notices_;
};
