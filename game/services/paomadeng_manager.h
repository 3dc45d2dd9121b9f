#pragma once
// The scrolling announcements (the SSingleton<PaomadengManager>, module 8): read once at
// start-up over the direct database connection and re-armed from the current time (those
// past their end are deleted, nobody is told), then added and deleted by the GM
// operations, zone merges and their own end timers, each change saved at once through
// the logic database server. Online players are told when one of their zone or of every
// zone starts (kind 2) and when a started one goes (kind 3).
// Main thread only; no lock. The timers fire on the main thread.

#include <map>
#include <memory>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"
#include "game/services/paomadeng.h"

namespace Talvik {
class SConnection;
class STimer;
}  // namespace Talvik

class PaomadengManager : public ManagerLogic {
  public:
    // Client message kinds (fid 8).
    enum : int {
        C_QZ_GET_PAOMADENG_KIND = 0,
        QZ_C_GET_PAOMADENG_KIND = 1,
        // Pushes: an announcement started (its record), a started one went ({"id"}).
        QZ_C_PAOMADENG_START = 2,
        QZ_C_PAOMADENG_REMOVED = 3,
    };
    // What Insert made of its input.
    enum InsertResult : int {
        // Stored and armed, or dropped because its end had passed.
        kInsertDone = 0,
        // The text is empty or not GBK ("PaomadengManager::Insert 错误1" logged).
        kInsertBadText = 1,
        // A time is not date text ("PaomadengManager::Insert 错误2" logged).
        kInsertBadTime = 2,
        // Its row would not fit one statement ("PaomadengManager::Insert 错误3" logged).
        kInsertTooLong = 3,
    };
    // Keyed by id, ascending; the map owns the announcements.
    using Map = std::map<int, std::unique_ptr<Paomadeng>>;

    // Timers in the process's table (SSingleton<STimer>).
    PaomadengManager();
    // Timers in the caller's table, which outlives the manager.
    explicit PaomadengManager(Talvik::STimer* timers);
    // Every announcement goes with its timer.
    ~PaomadengManager() override;
    PaomadengManager(const PaomadengManager&) = delete;
    PaomadengManager& operator=(const PaomadengManager&) = delete;

    int GetLogicId() const override { return emLogic_PaomadengManager; }
    std::string GetName() const override { return "PaomadengManager"; }
    // Start-up, over the direct database connection (SSingleton<SConnection>).
    void DBRead() override;
    // Every row is armed and kept, or deleted when its end has passed; nothing is pushed.
    // A row whose time does not read is printed and skipped, and stays stored. A
    // database failure throws "DB Error".
    void DBRead(Talvik::SConnection* connection);
    void OnMessage(Player* player, int protocol, Talvik::Data& d) override;
    // The announcements of zone from are deleted (the started ones told to zone from's
    // players); nothing moves to zone to.
    void HeQu(int from, int to) override;

    // Adds an announcement under the largest id + 1 (1 for the first), its times as date
    // text ("2015-01-01 10:00:00"). One whose end has passed is dropped unstored and
    // untold; one already started is pushed at once. The GM operation checks the text
    // before; a time that is not date text is refused here, never asserted on.
    InsertResult Insert(int quhao, const std::string& text, const std::string& starttime,
                        const std::string& endtime, int minute);
    // A started announcement is told gone to its players; an unknown id does nothing.
    void Delete(int id);

    // Every started announcement, of any zone, keyed by id, to the player when online.
    void C_QZ_GET_PAOMADENG(Player* player, Talvik::Data& d);

    const Map& GetMap() const { return paomadengs_; }

  private:
    Talvik::STimer* timers_;
    Map paomadengs_;
};
