#pragma once
// One scrolling announcement: a text shown by clients in a running banner from its start
// to its end time, for one zone or every zone (quhao 0). Owned by its PaomadengManager;
// it always has one armed timer while held: waiting for its start, then running until
// its end, when it deletes itself through its manager. Main thread only.

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"

namespace Talvik {
class SRecordset;
class STimer;
}  // namespace Talvik

class PaomadengManager;

class Paomadeng {
  public:
    // Every number 0, the text empty; timers are armed in timers, and the end removes it
    // through manager.
    Paomadeng(PaomadengManager* manager, Talvik::STimer* timers);
    Paomadeng(PaomadengManager* manager, Talvik::STimer* timers, int id, int quhao,
              std::string text, int64_t starttime, int64_t endtime, int minute);
    // Removes the armed timer.
    ~Paomadeng();
    Paomadeng(const Paomadeng&) = delete;
    Paomadeng& operator=(const Paomadeng&) = delete;

    // The current row of PaomadengManager: id, quhao, text, starttime, endtime, minute.
    // false, with a printed line, when a time does not read as a date; a value that does
    // not read otherwise throws "DB Error".
    bool DBRead(Talvik::SRecordset& row);
    // Stores the announcement through the logic database server; false when its row
    // cannot be sent (past one frame).
    bool Insert() const;
    // Removes the stored announcement.
    void Delete() const;
    // The current time is at or after the start.
    bool IsStarted() const;
    // Arms the timer of the state the current time gives: the start timer while waiting,
    // the end timer while running; false, and nothing armed, once the end has passed.
    bool Arm();
    // {"id", "text", "endtime", "minute"}: what clients see.
    Talvik::Data ToData() const;
    // Kind 2 with ToData to the online players of its zone, or every online player.
    void PushStart() const;
    // The start has come: the push, then the end timer.
    void OnStartTimer(uint64_t id, Talvik::Data& data);
    // The end has come: the announcement is deleted, this object with it.
    void OnEndTimer(uint64_t id, Talvik::Data& data);

    int GetId() const { return id_; }
    int GetQuhao() const { return quhao_; }
    const std::string& GetText() const { return text_; }
    int64_t GetStartTime() const { return starttime_; }
    int64_t GetEndTime() const { return endtime_; }
    int GetMinute() const { return minute_; }
    // 0 when no timer is armed.
    uint64_t GetTimerId() const { return timerid_; }

  private:
    // A timer due at the given second (at once when it has passed).
    uint64_t ArmAt(int64_t second, void (Paomadeng::*callback)(uint64_t, Talvik::Data&));

    PaomadengManager* manager_;
    Talvik::STimer* timers_;
    int id_ = 0;
    int quhao_ = 0;
    std::string text_;
    int64_t starttime_ = 0;
    int64_t endtime_ = 0;
    // The clients' repeat interval; the server only keeps it.
    int minute_ = 0;
    uint64_t timerid_ = 0;
};
