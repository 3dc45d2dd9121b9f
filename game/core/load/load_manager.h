#pragma once
// Players that may not be in memory, asked for with a callback (the SSingleton<
// LoadManager>): a player in memory is handed over at once; otherwise the callback waits
// under the player id, one load request goes to the logic database server, and its answer
// builds and registers the player and runs every waiting callback in order.
// Main thread only; no lock. The callbacks run inside Load or OnLoad.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "game/core/load/load_bind.h"
#include "game/core/player/player_manager.h"

class LoadManager {
  public:
    using Waiters = std::vector<std::unique_ptr<SLoadBind>>;
    // Sends one load request {"playerid", "table"}; false when it did not leave.
    using Sender = std::function<bool(const Talvik::Data& request)>;

    // Requests go to the logic database server through the DBInterface singleton.
    LoadManager();
    LoadManager(const LoadManager&) = delete;
    LoadManager& operator=(const LoadManager&) = delete;

    // Calls owner->fn (player, data) with the player, at once when it is in memory, else
    // once the logic database server has answered (null when the player does not exist).
    // data is copied; none gives an empty Data. When the answer is an error, owner->onError
    // (data) runs instead, or fn with null when no onError is given.
    template <class T>
    void Load(int64_t playerid, T* owner, typename SLoadRealBind<T>::Function fn,
              const Talvik::Data* data = nullptr,
              typename SLoadRealBind<T>::ErrorFunction onError = nullptr) {
        if (Player* player = Talvik::SSingleton<PlayerManager>::Instance()->GetPlayer(playerid)) {
            (owner->*fn)(player, data != nullptr ? *data : Talvik::Data());
            return;
        }
        std::unique_ptr<SLoadBind> bind(SLoadRealBind<T>::Create(owner, fn, onError));
        bind->SetData(data);
        Wait(playerid, std::move(bind));
    }

    // A load answer (message 8).
    void OnLoad(Talvik::Data& reply);
    // Sends the request of every load still waiting for its answer again: after the
    // logic database link came back and its backlog was replayed, since a request, or
    // its answer, may have been lost with the old link.
    void ResendAll();
    // Drops every waiting callback whose data names a client of that gate ("socketid",
    // whose top byte is the gate index): the gate's link closed or the gate was removed,
    // so a late answer must not reach a client of the link that takes its place.
    void ForgetGate(int gateIndex);
    // Drops every waiting callback whose data names that client ("socketid"): it left its
    // gate, which may give its id to a new connection that a late answer must not reach.
    void ForgetClient(unsigned int socketid);

    // Players with a load outstanding, and their waiting callbacks.
    const std::map<int64_t, Waiters>& GetWaiting() const { return waiting_; }

    // Requests go to sender instead (tests); an empty one puts the default back.
    void SetSenderForTest(Sender sender);
    // Forgets every waiting callback without running it (tests).
    void ResetForTest() { waiting_.clear(); }

  private:
    // Queues the callback; the first one for an id sends the request.
    void Wait(int64_t playerid, std::unique_ptr<SLoadBind> bind);
    void Send(int64_t playerid);
    // Drops every waiting callback whose client key is gone; a player left without any
    // loses its entry. Loads wait only while the logic database server answers, so the
    // walk is over a few.
    void Forget(const std::function<bool(unsigned int key)>& gone);

    std::map<int64_t, Waiters> waiting_;
    Sender sender_;
};
