#include "game/core/logic/logic.h"

#include <cinttypes>
#include <cstdio>

#include "game/core/player/player.h"

ClassIdCounter* ClassIdCounter::Instance() {
    // Never destroyed before a class id is asked for: it has no destructor to run.
    static ClassIdCounter counter;
    return &counter;
}

int Logic::StaticClassId() {
    static const int id = ClassIdCounter::Instance()->Next();
    return id;
}

std::string MakeLogicKey(int logic, int64_t playerid, int n) {
    char buffer[100];
    std::snprintf(buffer, sizeof(buffer), "%d_%" PRId64 "_%d", logic, playerid, n);
    return buffer;
}

void PlayerLogic::DBRead(Talvik::Data& /*d*/) {}

std::string PlayerLogic::MakeKey(int n) const {
    return MakeLogicKey(GetLogicId(), GetPlayerID(), n);
}

void PlayerLogic::OnMessage(int /*protocol*/, Talvik::Data& /*d*/) {}

Talvik::Data PlayerLogic::GetData() {
    return Talvik::Data();
}

void PlayerLogic::OnOnline() {}

void PlayerLogic::OnOffline() {}

void PlayerLogic::GuanFu() {}

int64_t PlayerLogic::GetPlayerID() const {
    return owner_->GetPlayerID();
}

void TableLogic::DBReadEmpty() {}

void ManagerLogic::DBRead() {}

std::set<int64_t> ManagerLogic::GetPreloadPlayers() {
    return {};
}

void ManagerLogic::OnMessage(Player* /*player*/, int /*protocol*/, Talvik::Data& /*d*/) {}

Talvik::Data ManagerLogic::GetData(Player* /*player*/) {
    return Talvik::Data();
}

void ManagerLogic::OnOnline(Player* /*player*/) {}

void ManagerLogic::OnOffline(Player* /*player*/) {}

void ManagerLogic::OnStart() {}

void ManagerLogic::GuanFu() {}

void ManagerLogic::HeQu(int /*from*/, int /*to*/) {}

std::string ManagerLogic::MakeKey(int64_t playerid, int n) const {
    return MakeLogicKey(GetLogicId(), playerid, n);
}

void SocketLogic::DBRead() {}

void SocketLogic::OnMessage(unsigned /*socketid*/, int /*protocol*/, Talvik::Data& /*d*/) {}

void SocketLogic::OnClientLeave(unsigned /*socketid*/) {}
