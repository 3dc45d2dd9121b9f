#pragma once
// One player's modules, by module number: creates them from the installed lists when the
// player is made, owns them, and fans every player event out to them in ascending number
// order.
// Main thread only; no lock.

#include <map>

#include "framework/foundation/data.h"
#include "framework/foundation/print_sys.h"
#include "game/core/logic/logic.h"

class PLogicManager {
  public:
    using Map = std::map<int, PlayerLogic*>;

    // Registers the player's modules from the installed lists (LogicLists).
    explicit PLogicManager(Player* player);
    // Deletes every module, in ascending number order.
    ~PLogicManager();
    PLogicManager(const PLogicManager&) = delete;
    PLogicManager& operator=(const PLogicManager&) = delete;

    // Makes a T for the player and keeps it under its number. A second module of one
    // class, or of one number, is a programming error and raises the assertion.
    template <class T>
    void Register(Player* player);

    // The loaded player data: each table logic its rows (data[number]) or DBReadEmpty
    // when there are none; every other module data["player"], added as nil when absent.
    void DBRead(Talvik::Data& data);
    // AfterDBRead on every module: the whole player read back.
    void AfterDBRead();
    // DBReadEmpty on every table logic: a newly created player.
    void DBReadEmpty();
    // Each module's data that is not nil, under its number.
    void GetData(Talvik::Data& out);
    void OnOnline();
    void OnOffline();
    void GuanFu();
    // The module numbered fid takes the message; false when there is none.
    bool OnMessage(int fid, int protocol, Talvik::Data& d);

    // The first module, in ascending number order, that is a T; null when none is.
    template <class T>
    T* GetLogic() const;

    const Map& GetMap() const { return logics_; }

  private:
    // Keeps a new module under its number. Requires: the number is free.
    void Keep(PlayerLogic* logic);
    void DeleteAll();

    Map logics_;
};

template <class T>
T* PLogicManager::GetLogic() const {
    for (const auto& [number, logic] : logics_) {
        if (T* found = LogicCast<T>(logic))
            return found;
    }
    return nullptr;
}

template <class T>
void PLogicManager::Register(Player* player) {
    if (T* found = GetLogic<T>())
        Talvik::Printer()->SASSERT("PLogicManager::Register 重复注册,emLogic=%d",
                                   found->GetLogicId());
    Keep(new T(player));
}
