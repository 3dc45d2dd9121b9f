#include "game/core/peers/db_interface.h"

#include <time.h>
#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/platform/durable_append.h"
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

void DBInterface::Hold(StatementBacklog::Entry entry) {
    if (backlog_.Push(entry.id, std::move(entry.payload))) {
        Overflowed();
    }
}

void DBInterface::Overflowed() {
    Talvik::Printer()->Print("警报:LogicDBServer待发送语句超过%llu字节,暂停处理客户端消息",
                             static_cast<unsigned long long>(backlog_.Limit()));
    if (onOverflow_) {
        onOverflow_();
    }
}

void DBInterface::Forget() {
    // The link writes in order, so what the peer acknowledged is a prefix of what it was
    // handed. Read off the link itself, which still knows after a drop the game has not
    // been told of yet.
    const uint64_t acknowledged = logicDb_->AcknowledgedBytes();
    while (!inFlight_.empty() && inFlight_.front().end <= acknowledged) {
        inFlight_.pop_front();
    }
    nextForget_ = handed_ + kForgetStepBytes;
}

bool DBInterface::Hand(const StatementBacklog::Entry& entry) {
    const auto n = static_cast<unsigned int>(entry.payload.size());
    if (!logicDb_->Send(entry.id, entry.payload.data(), n)) {
        OnLinkDown();
        return false;
    }
    handed_ += uint64_t{n} + Talvik::kFrameHeaderSize;
    return true;
}

void DBInterface::Keep(StatementBacklog::Entry entry) {
    inFlight_.push_back(InFlightFrame{std::move(entry), handed_});
}

bool DBInterface::SendLogic(unsigned int id, const Talvik::Data& message, const char* sql) {
    const int n = Encode(message, sql);
    if (n < 0) {
        return false;
    }
    StatementBacklog::Entry entry{id, std::string(frame_.get(), static_cast<size_t>(n))};
    if (linkUp_ && backlog_.Empty()) {
        // Asking the kernel is a system call: once per step of the stream, not per frame.
        if (handed_ >= nextForget_) {
            Forget();
        }
        if (logicDb_->QueuedBytes() < window_ && Hand(entry)) {
            Keep(std::move(entry));
            return true;
        }
    }
    Hold(std::move(entry));
    ArmDrain();
    return true;
}

bool DBInterface::Exec(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Format(format, args);
    va_end(args);
    if (n < 0) {
        return false;
    }
    return SendLogic(QZ_DB_SQL, SqlMessage(buffer_.get()), buffer_.get());
}

bool DBInterface::ExecKey(const char* key, int minute, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Format(format, args);
    va_end(args);
    if (n < 0) {
        return false;
    }
    return SendLogic(QZ_DB_SQL_KEY, KeyMessage(key, minute, buffer_.get()), buffer_.get());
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
    if (!linkUp_ || !backlog_.Empty()) {
        requestsOwed_ = true;
        return false;
    }
    const int n = Encode(message, nullptr);
    if (n < 0) {
        return false;
    }
    if (!logicDb_->Send(id, frame_.get(), static_cast<unsigned int>(n))) {
        requestsOwed_ = true;
        OnLinkDown();
        return false;
    }
    // Counted in the stream, never kept: a request is asked again, not replayed.
    handed_ += static_cast<uint64_t>(n) + Talvik::kFrameHeaderSize;
    return true;
}

void DBInterface::OnLinkUp() {
    if (!linkUp_) {
        linkUp_ = true;
        handed_ = 0;
        nextForget_ = kForgetStepBytes;
    }
    StartReplay();
}

void DBInterface::OnLinkDown() {
    if (!linkUp_) {
        return;
    }
    linkUp_ = false;
    // The failures of the link's last sends report what the kernel took before them;
    // they are on their way through the workers already.
    int waited = 0;
    for (; waited < kSettleMilliseconds && logicDb_->HandlesAlive() > 0; ++waited) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    if (logicDb_->HandlesAlive() > 0) {
        // The counts below can only be too low then: more goes again than had to.
        Talvik::Printer()->Print(
            "LogicDBServer连接断开后%d毫秒内未收到全部发送结果,已确认的字节数可能不是最终值",
            waited);
    }
    const uint64_t acknowledged = logicDb_->AcknowledgedBytes();
    // Acknowledged whole by the peer's TCP: in its kernel or read, never sent twice; only
    // a peer that goes away without reading what it received loses it. The rest, partly
    // acknowledged or not at all, was never read as a frame and goes again first.
    std::deque<StatementBacklog::Entry> again;
    for (InFlightFrame& frame : inFlight_) {
        if (frame.end > acknowledged) {
            again.push_back(std::move(frame.entry));
        }
    }
    inFlight_.clear();
    handed_ = 0;
    if (!again.empty() && backlog_.PutBack(std::move(again))) {
        Overflowed();
    }
    // A request on the old link, or its answer, may be lost with it.
    requestsOwed_ = true;
}

void DBInterface::EndLink() {
    if (!linkUp_) {
        return;
    }
    Forget();
    if (inFlight_.empty()) {
        // The peer has everything: a plain close, the end of stream behind it.
        logicDb_->CloseKeepingSent();
    } else {
        // Reset, so nothing of what the peer has not acknowledged reaches it later: that
        // all goes to the unsent file, and the file and the peer never share a statement.
        // What the peer's kernel acknowledged stays with it and is read if it reads again.
        logicDb_->Close();
    }
    OnLinkDown();
}

size_t DBInterface::InFlight() {
    if (linkUp_) {
        Forget();
    }
    return inFlight_.size();
}

bool DBInterface::Replay() {
    if (!linkUp_) {
        return backlog_.Empty();
    }
    Forget();
    while (!backlog_.Empty()) {
        if (logicDb_->QueuedBytes() >= window_) {
            return false;
        }
        if (!Hand(backlog_.Front())) {
            // The link went down: the entry stays first, behind what the link gave back.
            return false;
        }
        StatementBacklog::Entry sent;
        if (backlog_.Pop(&sent)) {
            Talvik::Printer()->Print("LogicDBServer待发送语句已低于上限的一半,恢复处理客户端消息");
        }
        Keep(std::move(sent));
    }
    return true;
}

void DBInterface::ArmDrain() {
    if (linkUp_ && replayTimer_ == 0 && timers_ != nullptr) {
        replayTimer_ =
            timers_->AddTimer(kReplayStepMilliseconds, this, &DBInterface::OnReplayTimer);
    }
}

void DBInterface::StartReplay() {
    if (replayTimer_ != 0) {
        return;  // a round is already due
    }
    if (!Replay()) {
        ArmDrain();
        return;
    }
    if (requestsOwed_ && linkUp_) {
        requestsOwed_ = false;
        if (onReplayed_) {
            onReplayed_();
        }
    }
}

void DBInterface::OnReplayTimer(uint64_t /*id*/, Talvik::Data& /*data*/) {
    replayTimer_ = 0;
    StartReplay();
}

DBInterface::BacklogWritten DBInterface::WriteBacklog(const std::string& path,
                                                      Talvik::platform::FileCalls& calls) {
    // The file is the only copy of what it holds: it is on disk before the count is
    // printed, or it is left as it was, so the printed line stays true.
    using Outcome = Talvik::platform::DurableAppend::Outcome;
    Talvik::platform::DurableAppend out(calls);
    if (!out.Open(path)) {
        return {};
    }
    int written = 0;
    std::deque<StatementBacklog::Entry> all = backlog_.TakeAll();
    for (const StatementBacklog::Entry& entry : all) {
        if (!out.Write(BatchSafeSql(BacklogEntryText(entry))) || !out.Write("\nGO\n")) {
            break;
        }
        ++written;
    }
    const Outcome outcome = out.Commit();
    if (outcome == Outcome::kUndone || outcome == Outcome::kNotCutBack) {
        // Held again, so a second try (or the count printed) still has them all: even
        // those the file may hold are not known to be on disk.
        backlog_.PutBack(std::move(all));
        return {.cutBack = outcome == Outcome::kUndone};
    }
    return {.count = written, .folderSynced = outcome == Outcome::kOnDisk};
}
