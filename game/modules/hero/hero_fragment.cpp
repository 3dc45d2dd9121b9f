#include "game/modules/hero/hero_fragment.h"

#include <cstdint>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/hero_e.h"
#include "game/config/hero_fragment_e.h"
#include "game/core/player/player.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/material.h"
#include "game/modules/saturate.h"

namespace {

// The material's fragment row when it is a universal fragment of that rank, else null.
const st_Hero_Fragment_E* UniversalOf(int tempid, int rank) {
    const st_Hero_Fragment_E* row = Talvik::SSingleton<Hero_Fragment_E>::Instance()->Get(tempid);
    if (row == nullptr || row->hero_tempid != 0 || row->rank != rank)
        return nullptr;
    return row;
}

}  // namespace

void Hero_Fragment::OnMessage(int protocol, Talvik::Data& d) {
    if (protocol == kUseFragment)
        C_QZ_USE_HF(d);
}

int Hero_Fragment::GetUniversalNum(int rank) const {
    const Material* materials = GetLogic<Material>();
    if (materials == nullptr)
        return 0;
    int64_t total = 0;
    for (const auto& [tempid, count] : materials->GetMaterials()) {
        if (UniversalOf(tempid, rank) != nullptr)
            total = saturated::Add(total, int64_t{count});
    }
    return saturated::ToInt(total);
}

void Hero_Fragment::UseUniversal(int rank, int n) {
    Material* materials = GetLogic<Material>();
    if (materials == nullptr)
        return;
    while (n > 0) {
        bool any = false;
        int found = 0;
        int count = 0;
        for (const auto& [tempid, held] : materials->GetMaterials()) {
            if (UniversalOf(tempid, rank) != nullptr) {
                any = true;
                found = tempid;
                count = held;
                break;
            }
        }
        // Fewer than asked: the caller's check was not made; stop rather than loop.
        if (!any)
            return;
        // A material the material table no longer knows cannot be taken: stop rather
        // than find it again.
        const int taken = count < n ? count : n;
        if (!materials->AddMaterial(found, -taken))
            return;
        n -= taken;
    }
}

void Hero_Fragment::C_QZ_USE_HF(Talvik::Data& d) {
    Talvik::PrintSys* print = Talvik::Printer();
    int t = 0;
    client_request::Int(d, "tempid", &t);
    Material* materials = GetLogic<Material>();
    const int count = materials != nullptr ? materials->GetMaterial(t) : 0;
    if (count <= 0) {
        print->Print("Hero_Fragment::C_QZ_USE_HF 错误1");
        return;
    }
    const st_Hero_Fragment_E* row = Talvik::SSingleton<Hero_Fragment_E>::Instance()->Get(t);
    if (row == nullptr) {
        print->Print("Hero_Fragment::C_QZ_USE_HF 错误2");
        return;
    }
    if (row->hero_tempid == 0) {
        print->Print("Hero_Fragment::C_QZ_USE_HF 错误3");
        return;
    }
    // A fragment whose hero template is gone makes no hero, and a count below 1 would make
    // heroes from fragments it never takes: refused before anything is taken, as a
    // fragment without a row is.
    const st_Hero_E* hero = Talvik::SSingleton<Hero_E>::Instance()->Get(row->hero_tempid);
    if (hero == nullptr || row->num < 1) {
        print->Print("Hero_Fragment::C_QZ_USE_HF 错误2");
        return;
    }
    // A player whose hero ids are used up gets no hero: the fragments stay.
    HeroTable* heros = GetLogic<HeroTable>();
    if (!heros->CanAdd(row->hero_tempid)) {
        print->Print("Hero_Fragment::C_QZ_USE_HF 错误4");
        return;
    }
    const int rank = hero->rank;
    Talvik::Data reply;
    if (int64_t{count} + GetUniversalNum(rank) < row->num) {
        reply["code"] = 1;
        SendToClient(kUseFragmentReply, reply);
        return;
    }
    if (count < row->num) {
        materials->AddMaterial(t, -count);
        UseUniversal(rank, row->num - count);
    } else {
        materials->AddMaterial(t, -row->num);
    }
    heros->Add(row->hero_tempid);
    reply["code"] = 0;
    reply["hero_tempid"] = row->hero_tempid;
    SendToClient(kUseFragmentReply, reply);
}
