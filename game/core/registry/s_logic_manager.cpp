/*
 * Keeps the socket logics by module number without owning them. Each one is a singleton filled in
 * through RegisterInstalled, which has the installed lists call Register. DBRead and OnClientLeave
 * run over all of them in ascending number order; OnMessage goes to one.
 */
#include "game/core/registry/s_logic_manager.h"

#include "framework/foundation/print_sys.h"
#include "game/core/registry/logic_lists.h"

SLogicManager::SLogicManager() {
    RegisterInstalled();
}

void SLogicManager::RegisterInstalled() {
    if (const LogicLists* lists = LogicLists::Installed())
        lists->RegisterSocketLogics(*this);
}

void SLogicManager::ReRegisterForTest() {
    // Only the pointers are dropped and the singletons remain, so registering them again does not
    // trip the duplicate check.
    logics_.clear();
    RegisterInstalled();
}

void SLogicManager::Register(SocketLogic* logic) {
    const int number = logic->GetLogicId();
    if (logics_.count(number) != 0)
        Talvik::Printer()->SASSERT("SLogicManager::Register 重复注册,int=%d", number);
    logics_[number] = logic;
}

void SLogicManager::DBRead() {
    for (auto& [number, logic] : logics_)
        logic->DBRead();
}

bool SLogicManager::OnMessage(unsigned socketid, int fid, int protocol, Talvik::Data& d) {
    auto it = logics_.find(fid);
    if (it == logics_.end())
        return false;
    it->second->OnMessage(socketid, protocol, d);
    return true;
}

void SLogicManager::OnClientLeave(unsigned socketid) {
    for (auto& [number, logic] : logics_)
        logic->OnClientLeave(socketid);
}
