#pragma once
// Stand-in logics for the registries' tests: a few player modules (plain and table), two
// managers, a login and an unregistered manager with a class id of its own. Each writes
// what reached it to one ordered event log, so a test can check routing and hook order.

#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/core/logic/logic.h"
#include "game/core/player/player.h"
#include "game/core/registry/logic_lists.h"
#include "game/core/registry/m_logic_manager.h"
#include "game/core/registry/p_logic_manager.h"
#include "game/core/registry/s_logic_manager.h"

namespace korvath_test {

// Everything the test logics saw, in order: "<name>.<event>[ <detail>]".
inline std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

inline void Record(const std::string& name, const std::string& event,
                   const std::string& detail = "") {
    Events().push_back(name + "." + event + (detail.empty() ? "" : " " + detail));
}

// A player module of either branch that records every hook; GetData gives what the test
// set in data_. Plain modules are named "m<number>", table modules "t<number>".
template <int Number, class Branch>
class Recording : public Branch {
  public:
    explicit Recording(Player* owner) : Branch(owner) {}
    int GetLogicId() const override { return Number; }
    std::string GetName() const override {
        return (std::is_base_of_v<TableLogic, Branch> ? "t" : "m") + std::to_string(Number);
    }
    void DBRead(Talvik::Data& d) override {
        Record(GetName(), "DBRead", d.IsNil() ? "nil" : Talvik::SSerialize::ToString(d));
    }
    void OnMessage(int protocol, Talvik::Data& d) override {
        Record(GetName(), "OnMessage",
               std::to_string(protocol) + " " + Talvik::SSerialize::ToString(d));
    }
    Talvik::Data GetData() override { return data_; }
    void OnOnline() override { Record(GetName(), "OnOnline"); }
    void OnOffline() override { Record(GetName(), "OnOffline"); }
    void GuanFu() override { Record(GetName(), "GuanFu"); }

    Talvik::Data data_;
};

template <int Number>
using RecordingModule = Recording<Number, PlayerLogic>;

template <int Number>
class RecordingTable : public Recording<Number, TableLogic> {
  public:
    using Recording<Number, TableLogic>::Recording;
    void DBReadEmpty() override { Record(this->GetName(), "DBReadEmpty"); }
};

// The modules, each with a class id of its own as every player module has.
class TestBaseInfo : public RecordingModule<4> {
  public:
    using Recording::Recording;
    LOGIC_CLASS_ID(TestBaseInfo, PlayerLogic)
};
class TestHeroTable : public RecordingTable<5> {
  public:
    using RecordingTable::RecordingTable;
    LOGIC_CLASS_ID(TestHeroTable, TableLogic)
};
class TestLevel : public RecordingModule<11> {
  public:
    using Recording::Recording;
    LOGIC_CLASS_ID(TestLevel, PlayerLogic)
};
class TestMail : public RecordingTable<15> {
  public:
    using RecordingTable::RecordingTable;
    LOGIC_CLASS_ID(TestMail, TableLogic)
};
// A module whose stored value does not read back when the Player row names it
// "broken": it fails the load as a module with a broken stored text does.
class TestFragile : public RecordingModule<10> {
  public:
    using Recording::Recording;
    LOGIC_CLASS_ID(TestFragile, PlayerLogic)
    void DBRead(Talvik::Data& d) override {
        Recording::DBRead(d);
        if (d.IsTable() && d.HaveKey("name") && d["name"].IsString() &&
            d["name"].ToString() == "broken")
            FailLoad("Player", GetPlayerID(), "fragile");
    }
};
// Never registered: a class the player does not have.
class TestAbsent : public RecordingModule<20> {
  public:
    using Recording::Recording;
    LOGIC_CLASS_ID(TestAbsent, PlayerLogic)
};

template <int Number>
class RecordingManager : public ManagerLogic {
  public:
    int GetLogicId() const override { return Number; }
    std::string GetName() const override { return "g" + std::to_string(Number); }
    void DBRead() override { Record(GetName(), "DBRead"); }
    std::set<int64_t> GetPreloadPlayers() override { return preload_; }
    void OnMessage(Player* player, int protocol, Talvik::Data& d) override {
        Record(GetName(), "OnMessage",
               std::to_string(player->GetPlayerID()) + " " + std::to_string(protocol) + " " +
                   Talvik::SSerialize::ToString(d));
    }
    Talvik::Data GetData(Player* /*player*/) override { return data_; }
    void OnOnline(Player* player) override {
        Record(GetName(), "OnOnline", std::to_string(player->GetPlayerID()));
    }
    void OnOffline(Player* player) override {
        Record(GetName(), "OnOffline", std::to_string(player->GetPlayerID()));
    }
    void OnStart() override { Record(GetName(), "OnStart"); }
    void GuanFu() override { Record(GetName(), "GuanFu"); }
    void HeQu(int from, int to) override {
        Record(GetName(), "HeQu", std::to_string(from) + " " + std::to_string(to));
    }

    std::set<int64_t> preload_;
    Talvik::Data data_;
};

class TestConfigManager : public RecordingManager<3> {};
class TestNoticeManager : public RecordingManager<9> {};

// A manager outside every registry with a class id of its own, as fragment snatching is.
class TestSnatch : public RecordingManager<30> {
  public:
    LOGIC_CLASS_ID(TestSnatch, Logic)
};

class TestLogin : public SocketLogic {
  public:
    int GetLogicId() const override { return 2; }
    std::string GetName() const override { return "login"; }
    void DBRead() override { Record(GetName(), "DBRead"); }
    void OnMessage(unsigned socketid, int protocol, Talvik::Data& d) override {
        Record(GetName(), "OnMessage",
               std::to_string(socketid) + " " + std::to_string(protocol) + " " +
                   Talvik::SSerialize::ToString(d));
    }
    void OnClientLeave(unsigned socketid) override {
        Record(GetName(), "OnClientLeave", std::to_string(socketid));
    }
};

// The test game: modules 4, 5, 11, 15 (registered out of number order, as the game's
// list is), managers 3 and 9, the login.
class TestLogicLists : public LogicLists {
  public:
    void RegisterPlayerLogics(PLogicManager& registry, Player* player) const override {
        registry.Register<TestBaseInfo>(player);
        registry.Register<TestHeroTable>(player);
        registry.Register<TestMail>(player);
        registry.Register<TestLevel>(player);
    }
    void RegisterManagers(MLogicManager& registry) const override {
        registry.Register<TestNoticeManager>();
        registry.Register<TestConfigManager>();
    }
    void RegisterSocketLogics(SLogicManager& registry) const override {
        registry.Register<TestLogin>();
    }
};

// The test game with the fragile module as well.
class FragileLogicLists : public TestLogicLists {
  public:
    void RegisterPlayerLogics(PLogicManager& registry, Player* player) const override {
        TestLogicLists::RegisterPlayerLogics(registry, player);
        registry.Register<TestFragile>(player);
    }
};

// Installs the test game's lists into fresh registries, clears the event log and the
// managers' settings, and puts the game's state back afterwards.
class TestGame {
  public:
    explicit TestGame(const LogicLists* lists = nullptr) : previous_(LogicLists::Installed()) {
        static const TestLogicLists defaults;
        LogicLists::Install(lists != nullptr ? lists : &defaults);
        Rebuild();
    }
    ~TestGame() {
        LogicLists::Install(previous_);
        Rebuild();
    }
    TestGame(const TestGame&) = delete;
    TestGame& operator=(const TestGame&) = delete;

  private:
    static void Rebuild() {
        Talvik::SSingleton<MLogicManager>::Instance()->ReRegisterForTest();
        Talvik::SSingleton<SLogicManager>::Instance()->ReRegisterForTest();
        Talvik::SSingleton<TestConfigManager>::Instance()->preload_.clear();
        Talvik::SSingleton<TestConfigManager>::Instance()->data_ = Talvik::Data();
        Talvik::SSingleton<TestNoticeManager>::Instance()->preload_.clear();
        Talvik::SSingleton<TestNoticeManager>::Instance()->data_ = Talvik::Data();
        Events().clear();
    }

    const LogicLists* previous_;
};

}  // namespace korvath_test
