// Battles per second on the bundled tables: two six-hero computer opponents with skills of
// every kind and a spare each, and one hero against one, with fixed seeds; the report built
// but not encoded, then with its binary encoding. Beside each, a floor measured in the
// same run: the same number of generator draws and of buff-walking attribute sums on plain
// arrays, no engine. The draws are counted once in set-up by finding the generator's next
// outputs after the battle in the seeded sequence; the sums are five per band effect of the
// report (attack, magic, defence and the band's two values) over three buffs each. No
// target yet; a speed-up must keep the reports byte-identical.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bundled_data.h"
#include "bench/ratio_reporter.h"
#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/random.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/battle/battle.h"
#include "game/battle/value_skill.h"
#include "game/battle/virtual_player.h"
#include "game/config/skill_xml.h"

namespace {

constexpr unsigned int kSeed = 20261213;
constexpr const char* kScene = R"(<BattleScene rule="1" sceneid="1"/>)";

// Six monsters of the bundled tables, each with skills of the bundled kinds: attacks of
// ranges 5 to 8, hit point changes, buffs, resurrection and the hit point maximum.
std::string SixHeroes(int dex) {
    const char* heroes[] = {
        R"(<Hero tempid="10007" level="10"><Skill tempid="2"/></Hero>)",
        R"(<Hero tempid="10005" level="10"><Skill tempid="7"/><Skill tempid="4"/></Hero>)",
        R"(<Hero tempid="10006" level="10"><Skill tempid="9"/><Skill tempid="3"/></Hero>)",
        R"(<Hero tempid="10004" level="10"><Skill tempid="12"/><Skill tempid="5"/></Hero>)",
        R"(<Hero tempid="10008" level="10"><Skill tempid="11"/><Skill tempid="6"/></Hero>)",
        R"(<Hero tempid="10003" level="10"><Skill tempid="10"/><Skill tempid="13"/></Hero>)",
    };
    std::string text = "<Player playerid=\"" + std::to_string(dex) + "\" name=\"six\" dex=\"" +
                       std::to_string(dex) + "\">";
    for (const char* hero : heroes)
        text += hero;
    return text + R"(<Herox tempid="10008" level="12"><Skill tempid="15"/></Herox></Player>)";
}

std::string OneHero(int dex) {
    return "<Player playerid=\"" + std::to_string(dex) + "\" name=\"one\" dex=\"" +
           std::to_string(dex) + R"("><Hero tempid="10007" level="10"/></Player>)";
}

std::unique_ptr<VirtualPlayer> Side(const std::string& text) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.c_str()) != tinyxml2::XML_SUCCESS)
        std::abort();
    auto player = std::make_unique<VirtualPlayer>();
    player->ReadXml(doc.FirstChildElement());
    return player;
}

// The bundled settings and tables and the default attack, as start-up leaves them.
void SetUpGame() {
    Talvik::Clock::SetForTest(int64_t{1420077600} * 1000);
    korvath_bench::LoadBundledData();
    Talvik::SSingleton<AttackSkill>::Instance()->ReadXml(
        Talvik::SSingleton<Skill_xml>::Instance()->Get(1));
}

struct Fixture {
    std::unique_ptr<VirtualPlayer> side1;
    std::unique_ptr<VirtualPlayer> side2;
    tinyxml2::XMLDocument scene;
    int draws = 0;  // generator draws of one battle
    int sums = 0;   // attribute sums of one battle
};

Fixture* six = nullptr;
Fixture* one = nullptr;

Talvik::Data Fight(Fixture* f) {
    Talvik::Data out;
    Battle battle;
    if (!battle.StartForTest(out, f->side1.get(), f->side2.get(), f->scene.FirstChildElement(), 1,
                             Talvik::Data(), kSeed))
        std::abort();
    return out;
}

std::vector<char>& Buffer() {
    static std::vector<char> buffer(4 << 20);
    return buffer;
}

int Encode(const Talvik::Data& report) {
    return Talvik::SSerialize::ToBinary_Helper(report, Buffer().data(),
                                               static_cast<unsigned int>(Buffer().size()));
}

// The draws a battle made: where the generator's next four outputs stand in the seeded
// sequence.
int CountDraws(Fixture* f) {
    Fight(f);
    int next[4];
    for (int& n : next)
        n = Talvik::rand();
    std::vector<int> sequence;
    Talvik::srand(kSeed);
    for (int i = 0; i < 1000000; ++i)
        sequence.push_back(Talvik::rand());
    for (size_t i = 0; i + 4 <= sequence.size(); ++i) {
        if (sequence[i] == next[0] && sequence[i + 1] == next[1] && sequence[i + 2] == next[2] &&
            sequence[i + 3] == next[3])
            return static_cast<int>(i);
    }
    std::abort();
}

Fixture* Make(const std::string& side1, const std::string& side2, const char* name) {
    auto* f = new Fixture;
    f->side1 = Side(side1);
    f->side2 = Side(side2);
    f->scene.Parse(kScene);
    f->draws = CountDraws(f);
    const Talvik::Data report = Fight(f);
    int records = 0;
    int bands = 0;
    for (int i = 0; i < report.GetNum(); ++i) {
        ++records;
        Talvik::Data record = *report.GetValue(i);
        if (record["p"].ToInt() != 6)
            continue;
        Talvik::Data& effects = record["d"]["effect"];
        for (int e = 0; e < effects.GetNum(); ++e) {
            Talvik::Data effect = *effects.GetValue(e);
            const std::string text = effect["调试"].ToString();
            for (const char* band : {"暴击", "防暴", "闪避", "命中", "格挡", "破招"}) {
                if (text == band)
                    ++bands;
            }
        }
    }
    f->sums = bands * 5;
    const std::string json = Talvik::SSerialize::ToJson(report);
    std::printf("%s: %d records, %d binary bytes, %zu JSON bytes, %d draws, %d sums\n", name,
                records, Encode(report), json.size(), f->draws, f->sums);
    return f;
}

void BattleOnly(benchmark::State& state, Fixture* f) {
    for (auto _ : state) {
        Talvik::Data report = Fight(f);
        benchmark::DoNotOptimize(report);
    }
    state.SetItemsProcessed(state.iterations());
}

void BattleEncoded(benchmark::State& state, Fixture* f) {
    for (auto _ : state) {
        Talvik::Data report = Fight(f);
        benchmark::DoNotOptimize(Encode(report));
    }
    state.SetItemsProcessed(state.iterations());
}

// The floor: the draws and the sums of one battle, with nothing else.
void Floor(benchmark::State& state, Fixture* f) {
    const int64_t buffs[3] = {120, 1500, -40};
    int64_t values[10] = {900, 90, 45, 30, 12, 8, 20, 40, 25, 35};
    for (auto _ : state) {
        Talvik::srand(kSeed);
        int drawn = 0;
        for (int i = 0; i < f->draws; ++i)
            drawn += Talvik::rand();
        int64_t total = 0;
        for (int i = 0; i < f->sums; ++i) {
            int64_t v = values[i % 10];
            for (const int64_t buff : buffs)
                v += v * buff / 10000;
            total += v;
        }
        benchmark::DoNotOptimize(drawn);
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Battle6v6(benchmark::State& state) {
    BattleOnly(state, six);
}
void BM_Battle6v6Encoded(benchmark::State& state) {
    BattleEncoded(state, six);
}
void BM_Floor6v6(benchmark::State& state) {
    Floor(state, six);
}
void BM_Battle1v1(benchmark::State& state) {
    BattleOnly(state, one);
}
void BM_Battle1v1Encoded(benchmark::State& state) {
    BattleEncoded(state, one);
}
void BM_Floor1v1(benchmark::State& state) {
    Floor(state, one);
}

BENCHMARK(BM_Battle6v6);
BENCHMARK(BM_Battle6v6Encoded);
BENCHMARK(BM_Floor6v6);
BENCHMARK(BM_Battle1v1);
BENCHMARK(BM_Battle1v1Encoded);
BENCHMARK(BM_Floor1v1);

}  // namespace

int main(int argc, char** argv) {
    SetUpGame();
    six = Make(SixHeroes(10), SixHeroes(8), "6v6");
    one = Make(OneHero(10), OneHero(8), "1v1");
    benchmark::Initialize(&argc, argv);
    korvath_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_Battle6v6", "BM_Floor6v6", "a 6v6 battle beside its draws and sums");
    reporter.PrintRatio("BM_Battle6v6Encoded", "BM_Floor6v6", "the same with the binary report");
    reporter.PrintRatio("BM_Battle1v1", "BM_Floor1v1", "a 1v1 battle beside its draws and sums");
    reporter.PrintRatio("BM_Battle1v1Encoded", "BM_Floor1v1", "the same with the binary report");
    delete six;
    delete one;
    benchmark::Shutdown();
    return 0;
}
