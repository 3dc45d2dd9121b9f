/*
 * Holds the server-wide managers keyed by their logic id in a map, filled from the installed lists
 * at construction. Each event is fanned out to every manager in ascending id order. A client
 * message goes only to the manager whose id equals fid, and false tells the caller to try the
 * player's modules.
 */
#include "game/core/registry/m_logic_manager.h"

#include "framework/foundation/print_sys.h"
#include "game/core/registry/logic_lists.h"

MLogicManager::MLogicManager() {
    RegisterInstalled();
}

void MLogicManager::RegisterInstalled() {
    if (const LogicLists* lists = LogicLists::Installed())
        lists->RegisterManagers(*this);
}

void MLogicManager::ReRegisterForTest() {
    // Cleared first so registering the installed lists again does not meet every id as a
    // duplicate.
    logics_.clear();
    RegisterInstalled();
}

void MLogicManager::Register(ManagerLogic* logic) {
    const int number = logic->GetLogicId();
    // A duplicate id is reported through SASSERT before the assignment below.
    if (logics_.count(number) != 0)
        Talvik::Printer()->SASSERT("MLogicManager::Register 重复注册,emLogic=%d", number);
    logics_[number] = logic;
}

void MLogicManager::DBRead() {
    for (auto& [number, logic] : logics_)
        logic->DBRead();
}

std::set<int64_t> MLogicManager::GetPreloadPlayers() {
    std::set<int64_t> ids;
    for (auto& [number, logic] : logics_) {
        std::set<int64_t> wanted = logic->GetPreloadPlayers();
        // Merged into one set, so an id several managers want is preloaded once.
        ids.insert(wanted.begin(), wanted.end());
    }
    return ids;
}

void MLogicManager::GetData(Player* player, Talvik::Data& out) {
    for (auto& [number, logic] : logics_) {
        Talvik::Data data = logic->GetData(player);
        // A manager with nil data adds no key, so the function table holds only managers with
        // something to send.
        if (!data.IsNil())
            out.Insert(number, data);
    }
}

bool MLogicManager::OnMessage(Player* player, int fid, int protocol, Talvik::Data& d) {
    auto it = logics_.find(fid);
    if (it == logics_.end())
        return false;
    it->second->OnMessage(player, protocol, d);
    return true;
}

void MLogicManager::OnOnline(Player* player) {
    for (auto& [number, logic] : logics_)
        logic->OnOnline(player);
}

void MLogicManager::OnOffline(Player* player) {
    for (auto& [number, logic] : logics_)
        logic->OnOffline(player);
}

void MLogicManager::OnStart() {
    for (auto& [number, logic] : logics_)
        logic->OnStart();
}

void MLogicManager::GuanFu() {
    for (auto& [number, logic] : logics_)
        logic->GuanFu();
}

void MLogicManager::HeQu(int from, int to) {
    for (auto& [number, logic] : logics_)
        logic->HeQu(from, to);
}
