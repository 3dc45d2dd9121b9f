/*
 * Serves a player's hero-draw requests. The info and draw handlers first run Refresh, which clears
 * a kind's day count or cooldown once its time has passed and saves when a stored value changed. A
 * draw checks free availability or price, then asks Draw for a template and the hero table whether
 * it can add it. Only after both checks does it count, charge and add, so a refused draw changes
 * nothing. Replies carry code 0 on success, 1 when the free draw is not available or the material
 * is missing, and 2 when gold is short.
 */
#include "game/modules/hero/get_hero.h"

#include <cinttypes>
#include <cstdint>

#include "framework/foundation/date.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/get_hero_xml.h"
#include "game/config/hero_e.h"
#include "game/core/core_settings.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/material.h"
#include "game/modules/player/player_row.h"
#include "game/modules/saturate.h"

namespace {

// Thin wrapper over SettingInt: prices, free counts and intervals are read at each use rather than
// cached in the module.
int Setting(NumberSettingName name) {
    return SettingInt(name);
}

// A template drawn from the pool of kind 1, 2 or 3 into *tempid; false when the pool is
// empty or the drawn template is one the hero table cannot make, so the caller refuses
// before anything is paid or counted.
bool Draw(int kind, int* tempid) {
    const HeroDrawXml* pool = nullptr;
    switch (kind) {
        case 1:
            pool = Talvik::SSingleton<GetHero1_xml>::Instance();
            break;
        case 2:
            pool = Talvik::SSingleton<GetHero2_xml>::Instance();
            break;
        case 3:
            pool = Talvik::SSingleton<GetHero3_xml>::Instance();
            break;
        default:
            return false;
    }
    // An empty index means the pool has no templates, so GetRandom is never asked for one.
    if (pool->GetIndex().empty())
        return false;
    *tempid = pool->GetRandom();
    // The template must also exist in Hero_E, because the hero made from it is initialised from
    // that row.
    return Talvik::SSingleton<Hero_E>::Instance()->Get(*tempid) != nullptr;
}

// The request's flag under key: any number other than 0, in the int range or not.
bool Flag(Talvik::Data& d, const char* key) {
    // Each check short-circuits, so a non-table request or a missing key reads as false without
    // indexing absent data.
    return d.IsTable() && d.HaveKey(key) && d[key].IsNumber() && d[key].ToNumber() != 0;
}

// The seconds until a free draw taken at `taken` is available again after `wait`
// seconds; 0 when it is, or when none was taken.
int SecondsLeft(int64_t taken, int64_t wait, int64_t now) {
    // A zero stamp means no draw is pending, so nothing is left whatever the wait.
    if (taken == 0)
        return 0;
    // Example: taken 1000, wait 600, now 1300 gives 300 seconds left; at now 1600 or later it
    // gives 0. ToInt saturates a difference too large for int.
    const int64_t left = wait + taken - now;
    return left > 0 ? saturated::ToInt(left) : 0;
}

}  // namespace

void GetHero::DBRead(Talvik::Data& row) {
    gethero1_num_ = player_row::Int(row, "gethero1_num");
    gethero1_time_ = player_row::Number(row, "gethero1_time");
    gethero2_time_ = player_row::Number(row, "gethero2_time");
    gethero3_time_ = player_row::Number(row, "gethero3_time");
}

// Unknown protocols are ignored and get no reply.
void GetHero::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kGetHeroInfo:
            C_QZ_GET_HERO_INFO(d);
            break;
        case kGetHero123:
            C_QZ_GET_HERO123(d);
            break;
        case kGetHero123Material:
            C_QZ_GET_HERO123_MATERIAL(d);
            break;
        default:
            break;
    }
}

void GetHero::Save() {
    // A plain Exec with no key; the row is chosen by player id alone.
    Talvik::SSingleton<DBInterface>::Instance()->Exec(
        "update Player set gethero1_num=%d,gethero1_time=%" PRId64 ",gethero2_time=%" PRId64
        ",gethero3_time=%" PRId64 " where playerid=%" PRId64,
        gethero1_num_, gethero1_time_, gethero2_time_, gethero3_time_, GetPlayerID());
}

void GetHero::Refresh() {
    const int64_t now = Talvik::Date::GetNowTime();
    bool changed = false;
    // Any nonzero day count between the first free draw and now resets the count and its start, so
    // the next free draw opens a new day.
    if (gethero1_time_ != 0 && Talvik::Date::GetIntervalDays(gethero1_time_, now) != 0) {
        gethero1_num_ = 0;
        gethero1_time_ = 0;
        changed = true;
    }
    // The kind-1 cooldown lasts def_gethero1_interval minutes; clearing it leaves changed alone,
    // because the stamp is not in the saved row.
    if (gethero1_lastfree_ != 0 &&
        now - gethero1_lastfree_ >= int64_t{Setting("def_gethero1_interval")} * 60)
        gethero1_lastfree_ = 0;
    // Kinds 2 and 3 wait whole hours: with def_gethero2_hour at 4, a draw at t clears at t +
    // 14400.
    if (gethero2_time_ != 0 &&
        now - gethero2_time_ >= int64_t{Setting("def_gethero2_hour")} * 3600) {
        gethero2_time_ = 0;
        changed = true;
    }
    if (gethero3_time_ != 0 &&
        now - gethero3_time_ >= int64_t{Setting("def_gethero3_hour")} * 3600) {
        gethero3_time_ = 0;
        changed = true;
    }
    // Saving only on change keeps an idle info request from writing the row.
    if (changed)
        Save();
}

void GetHero::C_QZ_GET_HERO_INFO(Talvik::Data& d) {
    // Refresh runs first so expired stamps read as 0 and their intervals report 0.
    Refresh();
    const int64_t now = Talvik::Date::GetNowTime();
    // The reply reuses the request object, so the request's own keys go back alongside these.
    d["gethero1_num"] = gethero1_num_;
    d["gethero1_interval"] =
        SecondsLeft(gethero1_lastfree_, int64_t{Setting("def_gethero1_interval")} * 60, now);
    d["gethero2_interval"] =
        SecondsLeft(gethero2_time_, int64_t{Setting("def_gethero2_hour")} * 3600, now);
    d["gethero3_interval"] =
        SecondsLeft(gethero3_time_, int64_t{Setting("def_gethero3_hour")} * 3600, now);
    SendToClient(kGetHeroInfoReply, d);
}

void GetHero::C_QZ_GET_HERO123(Talvik::Data& d) {
    Refresh();
    int n = 0;
    // n starts at 0, so a request without a usable n falls into the refusal below.
    client_request::Int(d, "n", &n);
    const bool isfree = Flag(d, "isfree");
    // An out-of-range n is only printed; the client gets no reply.
    if (n < 1 || n > 3) {
        Talvik::Printer()->Print("GetHero::C_QZ_GET_HERO123 错误1");
        return;
    }
    const int64_t now = Talvik::Date::GetNowTime();
    // The drawn hero is asked for before the draw is counted or paid: a player whose hero
    // ids are used up keeps its free draw and its gold.
    HeroTable* heros = GetLogic<HeroTable>();
    int tempid = 0;
    // The lambda writes tempid through its capture. A false return prints, sends no reply, and
    // leaves counts and gold untouched.
    const auto drawMakeable = [&] {
        if (!Draw(n, &tempid)) {
            Talvik::Printer()->Print("GetHero::C_QZ_GET_HERO123 错误2");
            return false;
        }
        if (!heros->CanAdd(tempid)) {
            Talvik::Printer()->Print("GetHero::C_QZ_GET_HERO123 错误3");
            return false;
        }
        return true;
    };
    if (isfree) {
        // Kind 1 needs a count below def_gethero1_freenum and no running cooldown; kinds 2 and 3
        // need their stamp already cleared by Refresh.
        const bool available =
            n == 1 ? gethero1_num_ < Setting("def_gethero1_freenum") && gethero1_lastfree_ == 0
                   : (n == 2 ? gethero2_time_ : gethero3_time_) == 0;
        if (!available) {
            d["code"] = 1;
            SendToClient(kGetHero123Reply, d);
            return;
        }
        if (!drawMakeable()) {
            return;
        }
        if (n == 1) {
            // Only the first free draw of a day sets gethero1_time_, so Refresh measures the day
            // from that draw.
            gethero1_num_ = saturated::Add(gethero1_num_, 1);
            if (gethero1_time_ == 0)
                gethero1_time_ = now;
            gethero1_lastfree_ = now;
        } else {
            (n == 2 ? gethero2_time_ : gethero3_time_) = now;
        }
        // Only the free path writes the Player row; the paid path changes gold through Gold.
        Save();
    } else {
        const NumberSettingName prices[] = {"def_gethero1_money", "def_gethero2_money",
                                            "def_gethero3_money"};
        // prices[n - 1] stays in range because n was checked to be 1 to 3.
        const int price = Setting(prices[n - 1]);
        Gold* gold = GetLogic<Gold>();
        // Gold is checked before drawing, so a short player gets code 2 without a template being
        // drawn.
        if (gold->GetGold() < price) {
            d["code"] = 2;
            SendToClient(kGetHero123Reply, d);
            return;
        }
        if (!drawMakeable()) {
            return;
        }
        // Gold is taken only once the draw is known to be makeable.
        gold->AddGold(-price);
    }
    // Both paths reach here only after drawMakeable succeeded, so tempid is a template the table
    // can add.
    heros->Add(tempid);
    d["code"] = 0;
    d["heroid"] = tempid;
    SendToClient(kGetHero123Reply, d);
}

void GetHero::C_QZ_GET_HERO123_MATERIAL(Talvik::Data& d) {
    int m = 0;
    // The id must be one of three accepted settings; anything else is only printed, with no reply.
    // This handler never calls Refresh, since no count or cooldown applies.
    if (!client_request::Int(d, "materialid", &m) ||
        (m != Setting("def_gethero1_material") && m != Setting("def_gethero1_materia2") &&
         m != Setting("def_gethero1_materia3"))) {
        Talvik::Printer()->Print("GetHero::C_QZ_GET_HERO123_MATERIAL 错误1");
        return;
    }
    Material* materials = GetLogic<Material>();
    // Holding none of the material gives code 1.
    if (materials->GetMaterial(m) <= 0) {
        d["code"] = 1;
        SendToClient(kGetHero123MaterialReply, d);
        return;
    }
    // The pool is chosen by the materials that select one; an accepted material that
    // selects none, like an empty pool, draws nothing and costs nothing.
    const int kind = m == Setting("def_gethero1_material")   ? 1
                     : m == Setting("def_gethero2_material") ? 2
                     : m == Setting("def_gethero3_material") ? 3
                                                             : 0;
    int tempid = 0;
    if (!Draw(kind, &tempid)) {
        Talvik::Printer()->Print("GetHero::C_QZ_GET_HERO123_MATERIAL 错误2");
        return;
    }
    // A player whose hero ids are used up keeps the material.
    HeroTable* heros = GetLogic<HeroTable>();
    if (!heros->CanAdd(tempid)) {
        Talvik::Printer()->Print("GetHero::C_QZ_GET_HERO123_MATERIAL 错误3");
        return;
    }
    // The unit is taken after every refusal point, just before the hero is added.
    materials->AddMaterial(m, -1);
    heros->Add(tempid);
    d["code"] = 0;
    d["heroid"] = tempid;
    SendToClient(kGetHero123MaterialReply, d);
}
