#include "game/modules/hero/hero_train.h"

#include <algorithm>
#include <cstdint>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/tools.h"
#include "game/core/core_settings.h"
#include "game/core/player/player.h"
#include "game/modules/attribute.h"
#include "game/modules/hero/hero.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/material.h"
#include "game/modules/saturate.h"

namespace {

int Setting(NumberSettingName name) {
    return SettingInt(name);
}

// The training settings, read at each use. Start-up holds each one to its range (pills,
// gold and roll bounds from 0, the bounds small enough to draw from); only the order of
// a pair of bounds is left to check here.
struct TrainSettings {
    TrainSettings()
        : pill(Setting("def_material_peiyangdan")),
          pillsPerUnit(Setting("def_train_peiyangdan_num")),
          goldPerUnit(Setting("def_train_gold_num")),
          potent1(Setting("def_train_potent_1")),
          potent2(Setting("def_train_potent_2")),
          attribute1(Setting("def_train_attribute_1")),
          attribute2(Setting("def_train_attribute_2")) {}

    // Both rolls can be drawn: Tools::RandomInt asserts on bounds the wrong way round.
    bool Ordered() const { return potent1 <= potent2 && attribute1 <= attribute2; }

    int pill;
    int pillsPerUnit;
    int goldPerUnit;
    int potent1;
    int potent2;
    int attribute1;
    int attribute2;
};

// The request's int under key; 0 (no hero, no units) when it holds none.
int RequestInt(const Talvik::Data& d, const char* key) {
    int value = 0;
    client_request::Int(d, key, &value);
    return value;
}

// A flag of the request: any number other than 0.
bool RequestFlag(Talvik::Data& d, const char* key) {
    return d.IsTable() && d.HaveKey(key) && d[key].IsNumber() && d[key].ToNumber() != 0;
}

// The hero's base value of hp, attack, defend or magic.
int* BaseValue(Hero* hero, int attribute) {
    switch (attribute) {
        case emAttribute_hp:
            return &hero->hp;
        case emAttribute_attack:
            return &hero->attack;
        case emAttribute_defend:
            return &hero->defend;
        default:
            return &hero->magic;
    }
}

// One of the four trained attributes at random: 1 hp, 3 attack, 5 defend, 7 magic.
int RollAttribute() {
    return Talvik::Tools::RandomInt(1, 4) * 2 - 1;
}

Talvik::Data CodeReply(int code) {
    Talvik::Data reply;
    reply["code"] = code;
    return reply;
}

}  // namespace

Talvik::Data st_Hero_Train::ToData() const {
    Talvik::Data data;
    data["num"] = num;
    data["isspec"] = isspec ? 1 : 0;
    data["potent"] = potent;
    data["type1"] = type1;
    data["type2"] = type2;
    data["value1"] = value1;
    return data;
}

void Hero_Train::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kTrain:
            C_QZ_HT(d);
            break;
        case kGetTrain:
            C_QZ_HT_GET(d);
            break;
        case kAgreeCancel:
            C_QZ_HT_AGREE_CANCEL(d);
            break;
        default:
            break;
    }
}

void Hero_Train::GuanFu() {
    const TrainSettings settings;
    int64_t total = 0;
    for (const auto& [heroid, result] : pending_)
        total = saturated::AddTimes(total, settings.pillsPerUnit, result.num);
    // Given back, the results are void: a second shut-down hook must not pay them again.
    pending_.clear();
    if (total > 0)
        GetLogic<Material>()->AddMaterial(settings.pill, saturated::ToInt(total));
}

void Hero_Train::Erase(int heroid) {
    pending_.erase(heroid);
}

void Hero_Train::C_QZ_HT(Talvik::Data& d) {
    Talvik::PrintSys* out = Talvik::Printer();
    const int heroid = RequestInt(d, "heroid");
    Hero* hero = GetLogic<HeroTable>()->GetHero(heroid);
    if (hero == nullptr) {
        out->Print("Hero_Train::C_QZ_HT 找不到hero");
        return;
    }
    if (pending_.count(heroid) != 0) {
        out->Print("Hero_Train::C_QZ_HT 此英雄已经在培养中");
        Talvik::Data reply = CodeReply(1);
        SendToClient(kTrainReply, reply);
        return;
    }
    const int num = RequestInt(d, "num");
    const bool isspec = RequestFlag(d, "isspec");
    if (num <= 0) {
        out->Print("Hero_Train::C_QZ_HT 数量错误");
        return;
    }
    const TrainSettings settings;
    // Prices of num units in 64 bits: a product past the int range must not wrap into a
    // small (or negative) price.
    Material* material = GetLogic<Material>();
    const int64_t pills = int64_t{settings.pillsPerUnit} * num;
    if (material->GetMaterial(settings.pill) < pills) {
        out->Print("Hero_Train::C_QZ_HT 培养丹数量不够");
        Talvik::Data reply = CodeReply(2);
        SendToClient(kTrainReply, reply);
        return;
    }
    if (isspec && GetLogic<Gold>()->GetGold() < int64_t{settings.goldPerUnit} * num) {
        out->Print("Hero_Train::C_QZ_HT 金币数量不够");
        Talvik::Data reply = CodeReply(3);
        SendToClient(kTrainReply, reply);
        return;
    }
    // What would stop the rolls below is refused before a pill is taken.
    if (!settings.Ordered()) {
        out->Print("Hero_Train::C_QZ_HT 培养设置的范围有误");
        return;
    }
    if (hero->hp == 0 && hero->attack == 0 && hero->defend == 0 && hero->magic == 0) {
        out->Print("Hero_Train::C_QZ_HT 英雄没有可以培养的属性");
        return;
    }

    // At most the player's count, so within the int range.
    material->AddMaterial(settings.pill, -static_cast<int>(pills));

    // The draws in their order: potential, the losing attribute, the gaining one, points.
    int64_t potent = int64_t{Talvik::Tools::RandomInt(settings.potent1, settings.potent2)} * num;
    if (isspec)
        potent *= 2;
    potent = std::min<int64_t>(potent, hero->potent);
    st_Hero_Train result;
    result.num = num;
    result.isspec = isspec;
    result.potent = static_cast<int>(potent);
    do {
        result.type1 = RollAttribute();
    } while (*BaseValue(hero, result.type1) == 0);
    const int base = *BaseValue(hero, result.type1);
    // A hero keeps at least 1 hp: from an hp of 1 nothing moves.
    const int cap = result.type1 == emAttribute_hp && base == 1 ? 0 : base;
    do {
        result.type2 = RollAttribute();
    } while (result.type2 == result.type1);
    const int64_t moved =
        int64_t{Talvik::Tools::RandomInt(settings.attribute1, settings.attribute2)} * num;
    result.value1 = static_cast<int>(std::min<int64_t>(moved, cap));
    pending_[heroid] = result;

    Talvik::Data reply = CodeReply(0);
    reply["data"] = result.ToData();
    SendToClient(kTrainReply, reply);
}

void Hero_Train::C_QZ_HT_GET(Talvik::Data& d) {
    const auto found = pending_.find(RequestInt(d, "heroid"));
    if (found == pending_.end()) {
        d["code"] = 1;
    } else {
        d["code"] = 0;
        d["data"] = found->second.ToData();
    }
    SendToClient(kGetTrainReply, d);
}

void Hero_Train::C_QZ_HT_AGREE_CANCEL(Talvik::Data& d) {
    Talvik::PrintSys* out = Talvik::Printer();
    const int heroid = RequestInt(d, "heroid");
    const bool isagree = RequestFlag(d, "isagree");
    const auto found = pending_.find(heroid);
    Hero* hero = GetLogic<HeroTable>()->GetHero(heroid);
    // Deleting a hero drops its result, so a result always has its hero.
    if (found == pending_.end() || hero == nullptr) {
        out->Print("Hero_Train::C_QZ_HT_AGREE_CANCEL 错误1");
        return;
    }
    const st_Hero_Train result = found->second;
    const TrainSettings settings;
    Gold* gold = GetLogic<Gold>();
    const int64_t price = int64_t{settings.goldPerUnit} * result.num;
    const bool paid = isagree && result.isspec && gold->GetGold() >= price;
    // Accepting a special training the player can no longer pay rolls the potential
    // again; bounds changed by a reload since the training must not stop that roll.
    const bool reroll = isagree && result.isspec && !paid;
    if (reroll && !settings.Ordered()) {
        out->Print("Hero_Train::C_QZ_HT_AGREE_CANCEL 培养设置的范围有误");
        return;
    }

    int64_t potent = 0;
    if (isagree) {
        potent = result.potent;
        if (reroll) {
            potent =
                int64_t{Talvik::Tools::RandomInt(settings.potent1, settings.potent2)} * result.num;
        } else if (paid) {
            // At most the player's gold, so within the int range.
            gold->AddGold(-static_cast<int>(price));
        }
        potent = std::min<int64_t>(potent, hero->potent);
        if (potent > 0)
            hero->AddPotent(-static_cast<int>(potent));
    }
    // A cancel still moves the points; only the potential and the gold stay.
    int* lose = BaseValue(hero, result.type1);
    int* gain = BaseValue(hero, result.type2);
    *lose = saturated::ToInt(int64_t{*lose} - result.value1);
    *gain = saturated::ToInt(int64_t{*gain} + result.value1 + potent);
    hero->Save();
    pending_.erase(found);

    Talvik::Data reply;
    reply["heroid"] = heroid;
    reply["potent"] = hero->potent;
    reply["base_hp"] = hero->hp;
    reply["base_attack"] = hero->attack;
    reply["base_defend"] = hero->defend;
    reply["base_magic"] = hero->magic;
    SendToClient(kAgreeCancelReply, reply);
}
