/*
 * Builds and owns one player's modules in a map keyed by module number, and passes each player
 * event to them in ascending number order. The constructor has the installed lists call back into
 * Register, which ends in Keep. DeleteAll frees the modules on destruction or when construction
 * fails. Table logics read their own rows under their number; every other module reads the shared
 * "player" entry.
 */
#include "game/core/registry/p_logic_manager.h"

#include <memory>

#include "game/core/registry/logic_lists.h"

PLogicManager::PLogicManager(Player* player) {
    const LogicLists* lists = LogicLists::Installed();
    // Without installed lists the player gets no modules, and every loop below does nothing.
    if (lists == nullptr)
        return;
    try {
        lists->RegisterPlayerLogics(*this, player);
    } catch (...) {
        // A refused registration throws out of the constructor, where no destructor
        // runs: the modules made so far go here.
        DeleteAll();
        throw;
    }
}

PLogicManager::~PLogicManager() {
    DeleteAll();
}

void PLogicManager::DeleteAll() {
    for (auto& [number, logic] : logics_)
        delete logic;
    logics_.clear();
}

void PLogicManager::Keep(PlayerLogic* logic) {
    // The module is held by a unique_ptr until it is stored, so a module refused by the assertion
    // below is deleted if the assertion throws.
    std::unique_ptr<PlayerLogic> owned(logic);
    const int number = owned->GetLogicId();
    // Two classes under one number would leave one of them unreachable.
    if (logics_.count(number) != 0)
        Talvik::Printer()->SASSERT("PLogicManager::Register 重复注册,emLogic=%d", number);
    logics_[number] = owned.release();
}

void PLogicManager::DBRead(Talvik::Data& data) {
    for (auto& [number, logic] : logics_) {
        if (TableLogic* table = LogicCast<TableLogic>(logic)) {
            // When there are no rows under this number, the table logic starts as it would for a
            // new player.
            if (data.HaveKey(number))
                table->DBRead(data[number]);
            else
                table->DBReadEmpty();
        } else {
            logic->DBRead(data["player"]);
        }
    }
}

void PLogicManager::AfterDBRead() {
    for (auto& [number, logic] : logics_)
        logic->AfterDBRead();
}

void PLogicManager::DBReadEmpty() {
    for (auto& [number, logic] : logics_) {
        if (TableLogic* table = LogicCast<TableLogic>(logic))
            table->DBReadEmpty();
    }
}

void PLogicManager::GetData(Talvik::Data& out) {
    for (auto& [number, logic] : logics_) {
        Talvik::Data data = logic->GetData();
        // A module that returns nil adds nothing to out.
        if (!data.IsNil())
            out.Insert(number, data);
    }
}

void PLogicManager::OnOnline() {
    for (auto& [number, logic] : logics_)
        logic->OnOnline();
}

void PLogicManager::OnOffline() {
    for (auto& [number, logic] : logics_)
        logic->OnOffline();
}

void PLogicManager::GuanFu() {
    for (auto& [number, logic] : logics_)
        logic->GuanFu();
}

bool PLogicManager::OnMessage(int fid, int protocol, Talvik::Data& d) {
    auto it = logics_.find(fid);
    if (it == logics_.end())
        return false;
    it->second->OnMessage(protocol, d);
    return true;
}
