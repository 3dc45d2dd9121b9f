/*
 * Builds a player with its own PLogicManager and passes each event both to its modules and to the
 * server-wide MLogicManager singleton, in a fixed order. A message goes to the managers first and
 * reaches the modules only when no manager has the fid. GetInfo fills the function table from the
 * modules first. A state change runs the modules' hooks, then the managers', then the player's
 * own.
 */
#include "game/core/player/player.h"

#include "framework/foundation/singleton.h"
#include "game/core/registry/m_logic_manager.h"

Player::Player(int64_t playerid) : playerid_(playerid) {
    // Made after the fields: a module's constructor may ask its owner for the id.
    modules_ = std::make_unique<PLogicManager>(this);
}

Player::~Player() = default;

void Player::DBRead(Talvik::Data& data) {
    modules_->DBRead(data);
    // Checked only after every module has read, so a part that failed during modules_->DBRead and
    // called MarkLoadFailed keeps all AfterDBRead hooks from running.
    if (!loadFailed_)
        modules_->AfterDBRead();
}

bool Player::OnMessage(int fid, int protocol, Talvik::Data& d) {
    if (Talvik::SSingleton<MLogicManager>::Instance()->OnMessage(this, fid, protocol, d))
        return true;
    return modules_->OnMessage(fid, protocol, d);
}

Talvik::Data Player::GetInfo() {
    Talvik::Data info;
    info["playerid"] = playerid_;
    Talvik::Data& function = info["function"];
    // A table even when no logic has data, so the client always finds one.
    function.SetType(Talvik::DATA_TABLE);
    modules_->GetData(function);
    Talvik::SSingleton<MLogicManager>::Instance()->GetData(this, function);
    return info;
}

void Player::GuanFu() {
    modules_->GuanFu();
}

void Player::SetState(int state) {
    if (state == state_)
        return;
    const int old = state_;
    state_ = state;
    // Any state other than 1 clears the key; for example, going from 1 to 0 sets socketid_ to 0. A
    // move to 1 keeps whatever key was set before it.
    if (state != 1)
        socketid_ = 0;
    if (old == 0 && state == 1) {
        modules_->OnOnline();
        Talvik::SSingleton<MLogicManager>::Instance()->OnOnline(this);
        OnOnline();
    } else if (old == 1 && state == 0) {
        modules_->OnOffline();
        Talvik::SSingleton<MLogicManager>::Instance()->OnOffline(this);
        OnOffline();
    }
}

void Player::OnOnline() {}

void Player::OnOffline() {}
