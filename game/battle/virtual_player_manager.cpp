/*
 * Turns the VirtualPlayer, Battle and Adventure XML tables into owned VirtualPlayer objects and
 * answers lookups on them. Load builds fresh local maps from whatever the three XML singletons
 * hold at call time, then swaps them into the members at the end. The getters and GetRandomPlayers
 * therefore read one complete set. Returned raw pointers point into those maps.
 */
#include "game/battle/virtual_player_manager.h"

#include <cinttypes>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "framework/runtime/loaders/xml.h"
#include "game/config/adventure_xml.h"
#include "game/config/battle_xml.h"
#include "game/config/virtual_player_xml.h"

namespace {

// The opponent of the element below entry named "Player" (breadth-first), or null when
// the entry has none.
std::unique_ptr<VirtualPlayer> ReadPlayer(tinyxml2::XMLElement* entry) {
    tinyxml2::XMLElement* e = Talvik::Xml::GetElement(entry, "Player");
    if (e == nullptr)
        return nullptr;
    auto player = std::make_unique<VirtualPlayer>();
    player->ReadXml(e);
    return player;
}

}  // namespace

bool VirtualPlayerManager::Load() {
    bool whole = true;
    Players players;
    // A VirtualPlayer.xml entry is itself the opponent's element, so it is read directly, with no
    // "Player" search and no null check, unlike the two tables below.
    for (const auto& [id, entry] : Talvik::SSingleton<VirtualPlayer_xml>::Instance()->GetMap()) {
        auto player = std::make_unique<VirtualPlayer>();
        player->ReadXml(entry);
        players[id] = std::move(player);
    }
    BattlePlayers battleplayers;
    for (const auto& [tempid, entry] : Talvik::SSingleton<Battle_xml>::Instance()->GetMap()) {
        std::unique_ptr<VirtualPlayer> player = ReadPlayer(entry);
        if (player == nullptr) {
            Talvik::Printer()->Print(
                "VirtualPlayerManager::Load 错误1,Battle.xml没有Player,tempid=%d", tempid);
            whole = false;
            continue;
        }
        battleplayers[tempid] = std::move(player);
    }
    AdventurePlayers adventureplayers;
    for (const auto& [chapter, stages] :
         Talvik::SSingleton<Adventure_xml>::Instance()->GetStages()) {
        for (const auto& [stage, entry] : stages) {
            std::unique_ptr<VirtualPlayer> player = ReadPlayer(entry);
            if (player == nullptr) {
                Talvik::Printer()->Print(
                    "VirtualPlayerManager::Load 错误2,Adventure.xml没有Player,chapter=%d,stage=%d",
                    chapter, stage);
                whole = false;
                continue;
            }
            adventureplayers[chapter][stage] = std::move(player);
        }
    }
    // The swaps come only after every table is read. The old maps move into the locals and are
    // destroyed on return, which ends every pointer handed out earlier.
    players_.swap(players);
    battleplayers_.swap(battleplayers);
    adventureplayers_.swap(adventureplayers);
    return whole;
}

void VirtualPlayerManager::Clear() {
    players_.clear();
    battleplayers_.clear();
    adventureplayers_.clear();
}

VirtualPlayer* VirtualPlayerManager::GetPlayer(int64_t playerid) const {
    auto it = players_.find(playerid);
    return it != players_.end() ? it->second.get() : nullptr;
}

VirtualPlayer* VirtualPlayerManager::GetBattlePlayer(int tempid) const {
    auto it = battleplayers_.find(tempid);
    return it != battleplayers_.end() ? it->second.get() : nullptr;
}

VirtualPlayer* VirtualPlayerManager::GetAdventurePlayer(int chapter, int stage) const {
    auto c = adventureplayers_.find(chapter);
    if (c == adventureplayers_.end())
        return nullptr;
    auto s = c->second.find(stage);
    return s != c->second.end() ? s->second.get() : nullptr;
}

void VirtualPlayerManager::GetRandomPlayers(std::vector<int64_t>& out, int minlevel, int maxlevel,
                                            int count) const {
    std::vector<int64_t> candidates;
    for (const auto& [id, player] : players_) {
        if (player->level >= minlevel && player->level <= maxlevel)
            candidates.push_back(id);
    }
    out.clear();
    // Too few candidates for count: all are returned in ascending id order from the map walk. For
    // example, 3 candidates and count 5 give all 3.
    if (count >= 0 && static_cast<size_t>(count) >= candidates.size()) {
        out = std::move(candidates);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const int n = static_cast<int>(candidates.size());
        // Each pick is erased, so ids never repeat. With 5 candidates and count 2, the first index
        // comes from 0..4 and the second from 0..3. n stays at least 1 because count is below the
        // starting size.
        const int taken = Talvik::Tools::RandomInt(0, n - 1);
        out.push_back(candidates[taken]);
        candidates.erase(candidates.begin() + taken);
    }
}
