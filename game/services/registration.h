#pragma once
// The game's lists of concrete logics: each player's modules, the server-wide managers
// and the socket logics, in registration order. The one place that sees every game
// folder; the registries in game/core know only the mechanism (LogicLists).
// Main thread only; no lock.

#include "game/core/registry/logic_lists.h"

class NetListener;

class GameLogicLists : public LogicLists {
  public:
    void RegisterPlayerLogics(PLogicManager& registry, Player* player) const override;
    void RegisterManagers(MLogicManager& registry) const override;
    void RegisterSocketLogics(SLogicManager& registry) const override;
};

// Installs the game's lists, and the notices of the login. The server calls it before
// start-up, before anything makes a player or first uses MLogicManager or SLogicManager.
void InstallGameLogics();

// The GM web requests the listener receives go to the web operations (HttpManager).
void InstallWebRequests(NetListener* listener);
