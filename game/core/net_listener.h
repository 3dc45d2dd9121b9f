#pragma once
// The game's handler of the main loop's events: it starts the server (settings, data
// tables, peer links, the start-up reads and the preload, the back-office listener, the
// gates), saves everything on "quit", routes what the peers, the gates and the back
// office send, keeps the peer links up, and raises an alert when the logic database
// link drops. Main thread only; one instance, SSingleton<NetListener>.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/runtime/loop/listener.h"
#include "game/core/core_settings.h"
#include "game/core/peers/peer_link.h"

class GameGateManager;
class Player;

class NetListener : public Talvik::Listener {
  public:
    // How long "quit" waits, after its saves, for the statements the logic database
    // server has not yet taken (reconnecting meanwhile).
    static constexpr int64_t kStopWaitMilliseconds = 15000;
    // The file that receives the statements that could not leave by then (a date
    // and time are added to the name).
    static constexpr const char* kUnsentFilePrefix = "LogicDBServer_unsent";

    NetListener();
    ~NetListener() override;

    void Start() override;
    void Stop() override;

    // The check between the XML and the workbook tables; it checks nothing.
    bool CheckStart();
    // The default attack skill, read once from Skill.xml's entry 1; false after printing
    // why when the data lack it. The computer opponents, built from the tables; false when
    // an entry or stage lacked its opponent (printed).
    bool InitAttackSkill();
    bool LoadVirtualPlayers();
    // The preload of the most recently active players.
    void YuJiaZai();
    // Prints the alert and posts it to the back office's alert page.
    void Alert(const char* text);

    // A gate's client message and a client that left.
    void OnClientMsg(unsigned int key, int fid, int protocol, Talvik::Data& d);
    void OnClientLeave(unsigned int key);

    void OnClientSVar(int id, Talvik::Data& data, Talvik::Client* client) override;
    void OnClientConnect(Talvik::Client* client) override;
    void OnClientFaild(Talvik::Client* client) override;
    void OnClientClose(Talvik::Client* client) override;
    void OnHttpServer(const char* request, int length, unsigned int connectionId,
                      Talvik::HttpServer* server) override;
    void OnThreadFunResult(int funId, int callerId, Talvik::Data userData, const char* reply,
                           int length) override;
    void OnThreadFunError(int funId, int callerId, Talvik::Data userData, int error) override;

    // The game's console commands, registered at start-up; each runs on the main thread
    // with the argument words the console counted.
    void RegisterCommands();
    void CmdTest(std::vector<std::string>& words);
    void CmdReload(std::vector<std::string>& words);
    void CmdAddGM(std::vector<std::string>& words);
    void CmdOl(std::vector<std::string>& words);
    void CmdGg(std::vector<std::string>& words);
    void CmdAddQu(std::vector<std::string>& words);
    void CmdHeQu(std::vector<std::string>& words);
    void CmdSetXsbz(std::vector<std::string>& words);
    void CmdAddHero(std::vector<std::string>& words);
    void CmdAddZhuangBei(std::vector<std::string>& words);
    void CmdAddSkill(std::vector<std::string>& words);
    void CmdUseHero(std::vector<std::string>& words);
    void CmdAddExp(std::vector<std::string>& words);

    // Start-up went through to its last step.
    bool Started() const { return started_; }
    // The program's exit status once "quit" has run: 0, or kUnsentNotWritten when
    // statements the logic database server never had could not be written to their
    // file, or their new file's folder could not be synced: a supervisor must see that
    // they are lost, or that the file may be, not only the printed line.
    int ExitStatus() const { return exitStatus_; }
    static constexpr int kUnsentNotWritten = 3;

    // Where the GM web requests go: the web operations are a server-wide service, which
    // core does not see, so the game's registration sets it. Unset, a request is dropped.
    using HttpHandler = std::function<void(const char* text, int length, unsigned int connection)>;
    void SetHttpHandler(HttpHandler handler) { httpHandler_ = std::move(handler); }

  private:
    bool RunStart();
    bool ConnectPeer(PeerLink& link, NumberSettingName portKey, TextSettingName hostKey,
                     const char* connecting, const char* failed, const char* connected);
    // Steps 8 to 10: the direct database connection and the reads over it.
    bool ReadDatabase();
    // The player of the command's first word, or null after printing that it is not in
    // memory.
    Player* CommandPlayer(const std::vector<std::string>& words);
    // Peer link of a client, or null.
    PeerLink* LinkOf(Talvik::Client* client);
    // "quit": the statements still held and the link's output, until the peer has
    // acknowledged them or the time is up; what is left goes to a file, in order.
    void DrainLogicDb();
    // After the saves: no link reconnects any more.
    void EndLinks();

    // Made at the end of start-up; until then no client is a gate's.
    GameGateManager* gates_ = nullptr;
    PeerLink logicDb_;
    PeerLink log_;
    PeerLink account_;
    bool started_ = false;
    // The start-up's reads of the game database all went through.
    bool databaseRead_ = false;
    int exitStatus_ = 0;
    HttpHandler httpHandler_;
    // A client message was dropped since the backlog passed its bound (printed once).
    bool droppedWhileBlocked_ = false;
};
