#pragma once
// The lists of concrete logics the registries are built from. Core holds only the
// mechanism: the program installs the game's lists (game/services/registration.h) before
// start-up, and tests install lists of test logics. With nothing installed every
// registry starts empty.
// Main thread only; no lock.

class Player;
class PLogicManager;
class MLogicManager;
class SLogicManager;

class LogicLists {
  public:
    virtual ~LogicLists() = default;

    // Registers one player's modules, in registration order, through
    // PLogicManager::Register.
    virtual void RegisterPlayerLogics(PLogicManager& registry, Player* player) const = 0;
    // Registers the server-wide managers through MLogicManager::Register.
    virtual void RegisterManagers(MLogicManager& registry) const = 0;
    // Registers the socket logics through SLogicManager::Register.
    virtual void RegisterSocketLogics(SLogicManager& registry) const = 0;

    // The lists the registries use from now on (not owned; must outlive their use), or
    // null for none. Registries built earlier keep what they hold.
    static void Install(const LogicLists* lists);
    static const LogicLists* Installed();
};
