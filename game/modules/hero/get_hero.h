#pragma once
// Hero draws (module 29): a hero template drawn from one of three pools, taken free when
// that kind's free draw is available, for gold, or for one draw material. Kind 1 has a
// number of free draws a local day with minutes between two; kinds 2 and 3 one free draw
// per so many hours. The counts and times are kept in the Player row; the cooldown of
// kind 1 is held in memory only, so it ends when the player is loaded again. A draw
// hands the template to the hero table. Main thread only; no lock.

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class GetHero : public PlayerLogic {
  public:
    // The client's message kinds; each reply is its request's kind + 1.
    enum : int {
        kGetHeroInfo = 0,
        kGetHeroInfoReply = 1,
        kGetHero123 = 2,
        kGetHero123Reply = 3,
        kGetHero123Material = 4,
        kGetHero123MaterialReply = 5,
    };

    explicit GetHero(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(GetHero, PlayerLogic)

    int GetLogicId() const override { return emLogic_GetHero; }
    std::string GetName() const override { return "GetHero"; }
    // The row's "gethero1_num", "gethero1_time", "gethero2_time", "gethero3_time".
    void DBRead(Talvik::Data& row) override;
    void OnMessage(int protocol, Talvik::Data& d) override;

    // Writes the four stored values.
    void Save();
    // Ends the day of kind 1 once a local midnight has passed since its first free draw,
    // and each cooldown that has run out; saves when a stored value changed.
    void Refresh();

    // Free kind-1 draws taken on the day of GetGethero1Time.
    int GetGethero1Num() const { return gethero1_num_; }
    // Seconds since 1970 of the day's first free kind-1 draw; 0: none counted.
    int64_t GetGethero1Time() const { return gethero1_time_; }
    // Seconds since 1970 of the last free kind-1 draw while its cooldown runs; else 0.
    int64_t GetGethero1Lastfree() const { return gethero1_lastfree_; }
    // Seconds since 1970 of the last free kind-2 / kind-3 draw; 0: available.
    int64_t GetGethero2Time() const { return gethero2_time_; }
    int64_t GetGethero3Time() const { return gethero3_time_; }

  private:
    // The request with "gethero1_num" and the seconds until each kind's free draw,
    // "gethero1_interval", "gethero2_interval", "gethero3_interval" (0: available).
    void C_QZ_GET_HERO_INFO(Talvik::Data& d);
    // Request {"n" (1-3), "isfree"}: the request with "code" and, on success, "heroid",
    // the drawn template id.
    void C_QZ_GET_HERO123(Talvik::Data& d);
    // Request {"materialid"}: as C_QZ_GET_HERO123, paid with one unit of the material.
    void C_QZ_GET_HERO123_MATERIAL(Talvik::Data& d);

    int gethero1_num_ = 0;
    int64_t gethero1_time_ = 0;
    int64_t gethero1_lastfree_ = 0;
    int64_t gethero2_time_ = 0;
    int64_t gethero3_time_ = 0;
};
