/*
 * Holds one announcement's fields, converts them to a database row and a client record, and drives
 * its life with one timer at a time. Arm picks the start or the end timer from the current time.
 * The start callback pushes the record and arms the end timer; the end callback hands the id to
 * the manager, whose Delete destroys this object. timerid_ tracks the pending timer so the
 * destructor can remove it.
 */
#include "game/services/paomadeng.h"

#include <utility>

#include "framework/foundation/date.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/db/s_recordset.h"
#include "framework/runtime/loop/s_timer.h"
#include "game/core/logic/em_logic.h"
#include "game/core/peers/db_interface.h"
#include "game/services/paomadeng_manager.h"
#include "game/services/zone_scope.h"

Paomadeng::Paomadeng(PaomadengManager* manager, Talvik::STimer* timers)
    : manager_(manager), timers_(timers) {}

Paomadeng::Paomadeng(PaomadengManager* manager, Talvik::STimer* timers, int id, int quhao,
                     std::string text, int64_t starttime, int64_t endtime, int minute)
    : manager_(manager),
      timers_(timers),
      id_(id),
      quhao_(quhao),
      text_(std::move(text)),
      starttime_(starttime),
      endtime_(endtime),
      minute_(minute) {}

Paomadeng::~Paomadeng() {
    // Only a pending timer is removed. Each callback zeroes timerid_ first, so an object destroyed
    // from within its own end callback does not remove the timer that is firing.
    if (timerid_ != 0) {
        timers_->DelTimer(timerid_);
    }
}

bool Paomadeng::DBRead(Talvik::SRecordset& row) {
    id_ = row.ToNumber<int>("id");
    quhao_ = row.ToNumber<int>("quhao");
    text_ = row.ToString("text");
    minute_ = row.ToNumber<int>("minute");
    const std::string start = row.ToString("starttime");
    const std::string end = row.ToString("endtime");
    // id_ is already read when a time fails, so the printed line names the right announcement.
    if (!Talvik::Date::TryString_Time(start.c_str(), &starttime_) ||
        !Talvik::Date::TryString_Time(end.c_str(), &endtime_)) {
        Talvik::Printer()->Print("Paomadeng::DBRead 跑马灯%d的时间无法读取,跳过", id_);
        return false;
    }
    return true;
}

bool Paomadeng::Insert() const {
    // The times are stored as date text from Time_String, the form that DBRead reads back with
    // TryString_Time.
    return Talvik::SSingleton<DBInterface>::Instance()->Exec(
        "insert into PaomadengManager(id,quhao,text,starttime,endtime,minute) "
        "values(%d,%d,%s,%s,%s,%d)",
        id_, quhao_, Talvik::QuoteSql(text_).c_str(),
        Talvik::QuoteSql(Talvik::Date::Time_String(starttime_)).c_str(),
        Talvik::QuoteSql(Talvik::Date::Time_String(endtime_)).c_str(), minute_);
}

void Paomadeng::Delete() const {
    Talvik::SSingleton<DBInterface>::Instance()->Exec("delete from PaomadengManager where id=%d",
                                                      id_);
}

bool Paomadeng::IsStarted() const {
    return Talvik::Date::GetNowTime() >= starttime_;
}

bool Paomadeng::Arm() {
    const int64_t now = Talvik::Date::GetNowTime();
    if (now > endtime_) {
        return false;
    }
    // At exactly the start second the else branch runs and arms the start timer with no delay, so
    // the start push still happens.
    if (now > starttime_) {
        timerid_ = ArmAt(endtime_, &Paomadeng::OnEndTimer);
    } else {
        timerid_ = ArmAt(starttime_, &Paomadeng::OnStartTimer);
    }
    return true;
}

uint64_t Paomadeng::ArmAt(int64_t second, void (Paomadeng::*callback)(uint64_t, Talvik::Data&)) {
    // For a start 90 seconds away, the delay becomes 90000 milliseconds.
    const int64_t seconds = second - Talvik::Date::GetNowTime();
    // A moment already past is due at once, never a wrapped-around delay.
    const uint64_t delay = seconds > 0 ? static_cast<uint64_t>(seconds) * 1000 : 0;
    return timers_->AddTimer(delay, this, callback);
}

Talvik::Data Paomadeng::ToData() const {
    Talvik::Data d;
    d["id"] = id_;
    d["text"] = text_;
    d["endtime"] = endtime_;
    d["minute"] = minute_;
    return d;
}

void Paomadeng::PushStart() const {
    Talvik::Data d = ToData();
    PushToZone(quhao_, emLogic_PaomadengManager, PaomadengManager::QZ_C_PAOMADENG_START, &d);
}

void Paomadeng::OnStartTimer(uint64_t /*id*/, Talvik::Data& /*data*/) {
    timerid_ = 0;
    PushStart();
    timerid_ = ArmAt(endtime_, &Paomadeng::OnEndTimer);
}

void Paomadeng::OnEndTimer(uint64_t /*id*/, Talvik::Data& /*data*/) {
    timerid_ = 0;
    // Deletes this object: nothing of it may be touched afterwards.
    manager_->Delete(id_);
}
