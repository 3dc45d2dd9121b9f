/*
 * Keeps a peer link reconnecting after a successful start-up connect. A drop arms a one-shot
 * timer, the timer makes a non-blocking try, and that try's outcome comes back as OnUp or
 * OnTryFailed. At most one timer is pending at a time, tracked in timer_.
 */
#include "game/core/peers/peer_link.h"

#include <algorithm>

#include "framework/foundation/print_sys.h"
#include "framework/runtime/loop/s_timer.h"
#include "framework/runtime/net/client.h"

PeerLink::PeerLink(const char* name, Talvik::Client* client, Talvik::STimer* timers)
    : name_(name), client_(client), timers_(timers) {}

PeerLink::~PeerLink() {
    if (timer_ != 0) {
        timers_->DelTimer(timer_);
    }
}

bool PeerLink::ConnectAtStart(const std::string& host, int port) {
    if (!client_->Connect(host.c_str(), port, true)) {
        return false;
    }
    host_ = host;
    port_ = port;
    kept_ = true;
    delay_ = kFirstDelayMilliseconds;
    return true;
}

void PeerLink::OnUp() {
    if (timer_ != 0) {
        timers_->DelTimer(timer_);
        timer_ = 0;
    }
    if (down_) {
        Talvik::Printer()->Print("重新连接%s成功", name_.c_str());
    }
    down_ = false;
    delay_ = kFirstDelayMilliseconds;
}

void PeerLink::OnDown() {
    down_ = true;
    delay_ = kFirstDelayMilliseconds;
    Arm();
}

void PeerLink::OnTryFailed() {
    // Doubling from 1000 ms gives 2000, 4000, 8000 and 16000, then 30000 instead of 32000, and
    // stays there.
    delay_ = std::min(delay_ * 2, kMaxDelayMilliseconds);
    Arm();
}

void PeerLink::Arm() {
    // Nothing is armed before a successful start-up connect, after reconnecting stops, or while a
    // try is already due, so repeated events never stack timers.
    if (!kept_ || timer_ != 0) {
        return;
    }
    timer_ = timers_->AddTimer(delay_, this, &PeerLink::OnTimer);
}

void PeerLink::OnTimer(uint64_t /*id*/, Talvik::Data& /*data*/) {
    // Cleared first, so the failure event that answers this try can arm the next one.
    timer_ = 0;
    TryNow();
}

bool PeerLink::TryNow() {
    if (!kept_) {
        return false;
    }
    Talvik::Printer()->Print("正在重新连接%s", name_.c_str());
    // The outcome arrives as the link's connect or connect-failed event.
    client_->Connect(host_.c_str(), port_, false);
    return true;
}

void PeerLink::Stop() {
    StopReconnecting();
    client_->Close();
}

void PeerLink::StopReconnecting() {
    if (timer_ != 0) {
        timers_->DelTimer(timer_);
        timer_ = 0;
    }
    kept_ = false;
}
