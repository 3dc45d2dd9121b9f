#include "game/core/peers/db_interface.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/s_timer.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/frame_cutter.h"

namespace {

// Room past the frame's payload limit for the few bytes of keys and headers around the
// statement, so an encoding that turns out too long is measured, never an overflow.
constexpr unsigned int kFrameSlack = 4096;

}  // namespace

DBInterface::DBInterface()
    : DBInterface(Talvik::SSingleton<Talvik::Client, 3>::Instance(),
                  Talvik::SSingleton<Talvik::Client, 4>::Instance(),
                  Talvik::SSingleton<Talvik::Client, 2>::Instance(),
                  Talvik::SSingleton<Talvik::STimer>::Instance()) {}

DBInterface::DBInterface(Talvik::Client* logicDb, Talvik::Client* log, Talvik::Client* link2,
                         Talvik::STimer* timers)
    : logicDb_(logicDb),
      log_(log),
      link2_(link2),
      timers_(timers),
      buffer_(new char[kBufferSize]()),
      frame_(new char[Talvik::kMaxFramePayload + kFrameSlack]) {}

DBInterface::~DBInterface() {
    if (replayTimer_ != 0 && timers_ != nullptr) {
        timers_->DelTimer(replayTimer_);
    }
}

Talvik::Data DBInterface::SqlMessage(const char* sql) {
    Talvik::Data message;
    message["sql"] = sql;
    return message;
}

Talvik::Data DBInterface::KeyMessage(const char* key, int minute, const char* sql) {
    Talvik::Data message;
    message["key"] = key;
    message["minute"] = minute;
    message["sql"] = sql;
    return message;
}

int DBInterface::Format(const char* format, va_list args) {
    const int n = std::vsnprintf(buffer_.get(), kBufferSize, format, args);
    if (n < 0) {
        Talvik::Printer()->Print("DBInterface 语句格式化失败,未发送:%.100s", format);
        return -1;
    }
    if (static_cast<size_t>(n) >= kBufferSize) {
        // Never sent cut short: a truncated statement would run as something else.
        Talvik::Printer()->Print("DBInterface 语句超过缓冲区,未发送,长度%d,前100字节:%.100s", n,
                                 buffer_.get());
        return -1;
    }
    return n;
}

int DBInterface::Encode(const Talvik::Data& message, const char* sql) {
    // The statement alone past the payload limit cannot fit; larger ones are not even
    // encoded, so the encoder's own bound is never reached.
    const size_t sqlLength = sql != nullptr ? std::strlen(sql) : 0;
    int n = -1;
    if (sqlLength <= Talvik::kMaxFramePayload) {
        n = Talvik::SSerialize::ToBinary_Helper(message, frame_.get(),
                                                Talvik::kMaxFramePayload + kFrameSlack);
    }
    if (n < 0 || static_cast<unsigned int>(n) > Talvik::kMaxFramePayload) {
        Talvik::Printer()->Print("DBInterface 消息超过帧长,未发送,长度%zu,前100字节:%.100s",
                                 sqlLength, sql != nullptr ? sql : "");
        return -1;
    }
    return n;
}

void DBInterface::SendLogic(unsigned int id, const Talvik::Data& message, const char* sql) {
    const int n = Encode(message, sql);
    if (n < 0) {
        return;
    }
    if (backlog_.Empty() && logicDb_->Send(id, frame_.get(), static_cast<unsigned int>(n))) {
        return;
    }
    if (backlog_.Push(id, std::string(frame_.get(), static_cast<size_t>(n)))) {
        Talvik::Printer()->Print("警报:LogicDBServer待发送语句超过%llu字节,暂停处理客户端消息",
                                 static_cast<unsigned long long>(backlog_.Limit()));
        if (onOverflow_) {
            onOverflow_();
        }
    }
}

void DBInterface::Exec(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Format(format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    SendLogic(QZ_DB_SQL, SqlMessage(buffer_.get()), buffer_.get());
}

void DBInterface::ExecKey(const char* key, int minute, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Format(format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    SendLogic(QZ_DB_SQL_KEY, KeyMessage(key, minute, buffer_.get()), buffer_.get());
}

void DBInterface::DelKey(const char* key) {
    Talvik::Data message;
    message["key"] = key;
    SendLogic(QZ_DB_DEL_KEY, message, key);
}

void DBInterface::Rename(int64_t playerid, const std::string& name) {
    Talvik::Data message;
    message["playerid"] = playerid;
    message["name"] = name;
    SendLogic(QZ_DB_RENAME, message, name.c_str());
}

void DBInterface::ExecLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Format(format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    const int length = Encode(SqlMessage(buffer_.get()), buffer_.get());
    if (length >= 0) {
        log_->Send(QZ_LOG_SQL, frame_.get(), static_cast<unsigned int>(length));
    }
}

void DBInterface::Exec2(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Format(format, args);
    va_end(args);
    if (n < 0 || link2_ == nullptr) {
        return;
    }
    const int length = Encode(SqlMessage(buffer_.get()), buffer_.get());
    if (length >= 0) {
        link2_->Send(QZ_DB_SQL, frame_.get(), static_cast<unsigned int>(length));
    }
}

bool DBInterface::SendRequest(unsigned int id, const Talvik::Data& message) {
    if (!backlog_.Empty()) {
        return false;
    }
    const int n = Encode(message, nullptr);
    if (n < 0) {
        return false;
    }
    return logicDb_->Send(id, frame_.get(), static_cast<unsigned int>(n));
}

bool DBInterface::Replay() {
    while (!backlog_.Empty()) {
        if (logicDb_->QueuedBytes() >= replayWindow_) {
            return false;
        }
        const StatementBacklog::Entry& entry = backlog_.Front();
        if (!logicDb_->Send(entry.id, entry.payload.data(),
                            static_cast<unsigned int>(entry.payload.size()))) {
            // The link went down again: the entry stays first, for the next replay.
            return false;
        }
        if (backlog_.Pop()) {
            Talvik::Printer()->Print("LogicDBServer待发送语句已低于上限的一半,恢复处理客户端消息");
        }
    }
    return true;
}

void DBInterface::StartReplay() {
    if (replayTimer_ != 0) {
        return;  // a round is already due
    }
    const bool wasWaiting = !backlog_.Empty();
    if (Replay()) {
        if (wasWaiting) {
            Talvik::Printer()->Print("LogicDBServer待发送语句已全部发出");
        }
        if (onReplayed_) {
            onReplayed_();
        }
        return;
    }
    if (logicDb_->IsConnect() && timers_ != nullptr) {
        replayTimer_ =
            timers_->AddTimer(kReplayStepMilliseconds, this, &DBInterface::OnReplayTimer);
    }
}

void DBInterface::OnReplayTimer(uint64_t /*id*/, Talvik::Data& /*data*/) {
    replayTimer_ = 0;
    StartReplay();
}

int DBInterface::WriteBacklog(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) {
        return -1;
    }
    int written = 0;
    std::deque<StatementBacklog::Entry> all = backlog_.TakeAll();
    for (const StatementBacklog::Entry& entry : all) {
        out << BacklogEntryText(entry) << "\nGO\n";
        ++written;
    }
    out.flush();
    if (!out) {
        // Held again, so a second try (or the count printed) still has them all.
        for (StatementBacklog::Entry& entry : all) {
            backlog_.Push(entry.id, std::move(entry.payload));
        }
        return -1;
    }
    return written;
}
