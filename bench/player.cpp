// A realistic player as the logic database server answers its load: the Player row with
// 80 materials, 60 heroes with skill maps, 240 items, 150 skills of every kind and 30
// mails, on the bundled tables. Printed beside baselines measured in the same run:
// building the player (Player plus its DBRead of the answer) beside decoding the answer's
// frame with the project's codec (target at most 4x); sending every hero's, item's and
// skill's save statement to a link that is down (the backlog, emptied each iteration)
// beside formatting the same statements with snprintf (target at most 2x); the heap a
// loaded player keeps, over 1,000 players, beside the size of its rows as SQL text
// (target at most 4x). Targets are printed, never asserted.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/bundled_data.h"
#include "bench/ratio_reporter.h"
#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/battle/skill.h"
#include "game/core/logic/em_logic.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/core/zone/qubiao_manager.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/mail.h"
#include "game/modules/skill/skill_table.h"
#include "game/services/registration.h"

// Bytes the heap holds for operator new while counting is on, by the allocator's own
// size of each block. The program's operator new passes every request on to malloc.
namespace heap_count {
// Only true between the two assignments in PrintMemory, so the loads there are the only heap
// traffic counted; the benchmarks themselves run with it false.
bool counting = false;
// Net bytes: each new made while counting adds its block's usable size, and each delete made while
// counting subtracts it, whenever that block was allocated.
int64_t live = 0;
}  // namespace heap_count

// A zero-byte request asks malloc for one byte, so operator new still returns a distinct non-null
// pointer, and a null from malloc becomes bad_alloc. The count uses malloc_usable_size, the block
// the allocator actually reserved, which may be larger than size after rounding. The figure is
// therefore what the heap holds, not what was asked for.
void* operator new(size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    if (heap_count::counting)
        heap_count::live += static_cast<int64_t>(malloc_usable_size(p));
    return p;
}

// g++ cannot tell that these deletes pair with the operator new above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    // Subtracts the same usable-size measure that new added, so a block both made and freed while
    // counting nets to zero. Null is skipped because there is no block to measure.
    if (heap_count::counting && p != nullptr)
        heap_count::live -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}

// Sized deletes go through the unsized one, so both forms keep the count the same way.
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
#pragma GCC diagnostic pop

namespace {

// The id of the benchmarked player. PrintMemory loads ids kPlayer through kPlayer + 999, all five
// digits long, so each of those answers has the same SQL text length as this one's.
constexpr int64_t kPlayer = 42301;
constexpr int kHeroes = 60;
// Four items per hero: hero i's weapon, armour, ornament and helm columns name item ids 4i+1 to
// 4i+4, so 240 covers all 60 heroes exactly.
constexpr int kItems = 240;
// Heroes name skill ids 2i+1 and 2i+2, at most 120, so skills 121 to 150 belong to no hero.
constexpr int kSkills = 150;
constexpr int kMails = 30;
constexpr int kMaterials = 80;
constexpr int kMemoryPlayers = 1000;
// 2015-01-01 10:00:00 Shanghai, so that the mails, an hour old, are kept.
constexpr int64_t kNow = 1420077600;

// The template ids of a bundled workbook's tab-separated source: the first column of
// each row.
std::vector<int> TemplateIds(const char* workbook) {
    // A missing file reads as no rows and ends the run below.
    std::ifstream in(std::filesystem::path(KORVATH_DATA_SOURCE_DIR) / "Excel" / workbook);
    std::vector<int> ids;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        // Blank lines and those starting with # or @ are skipped; the first line left is taken as
        // the header.
        if (line.empty() || line[0] == '#' || line[0] == '@')
            continue;
        if (header) {
            header = false;
            continue;
        }
        // atoi stops at the first tab, giving the first column's integer; a first column that is
        // not a number gives 0.
        ids.push_back(std::atoi(line.c_str()));
    }
    // Aborting here also keeps the modulo by ids.size() in Answer from dividing by zero.
    if (ids.empty()) {
        std::fprintf(stderr, "no rows in %s\n", workbook);
        std::abort();
    }
    return ids;
}

// The bundled settings and tables, the zone 301 and the game's modules, as the server
// has them before the first login.
void SetUpGame() {
    // The clock takes milliseconds, hence kNow * 1000; it is pinned before the data and logics are
    // set up.
    Talvik::Clock::SetForTest(kNow * 1000);
    korvath_bench::LoadBundledData();
    // Zone 301 is the one the answer's quhao and yuanshiquhao columns name.
    Talvik::SSingleton<QubiaoManager>::Instance()->AddQu(301, "z301", 0);
    InstallGameLogics();
}

std::string Number(int64_t n) {
    return std::to_string(n);
}

// The answer to the load of player id.
Talvik::Data Answer(int64_t id) {
    // The Player row sits under the key player, and each module's rows sit under that module's
    // emLogic number as a list of rows.
    Talvik::Data answer;
    Talvik::Data& player = answer["player"];
    player["playerid"] = id;
    player["accountid"] = id;
    player["quhao"] = 301;
    player["yuanshiquhao"] = 301;
    player["level"] = 30;
    player["exp"] = 120;
    player["gold"] = 500;
    player["silver"] = 80000;
    player["bindgold"] = 90;
    player["at"] = 60;
    std::string materials = "{";
    const std::vector<int> materialIds = TemplateIds("Material_E.tsv");
    for (int i = 0; i < kMaterials; ++i) {
        // Material ids cycle through the bundled templates, adding 100000 for each full pass so
        // that later passes do not reuse a template's id. With 50 templates, i = 55 would give
        // template 5 plus 100000.
        const int tempid = materialIds[static_cast<size_t>(i) % materialIds.size()] +
                           static_cast<int>(i / materialIds.size()) * 100000;
        // The column is one text in table form, {[id]=count,...}, with counts 5 through 84; the
        // first entry has no leading comma.
        materials += (i > 0 ? ",[" : "[") + Number(tempid) + "]=" + Number(5 + i);
    }
    player["material"] = materials + "}";

    // Skills 1..150 on every bundled template in turn, each saved as its kind makes it.
    const std::vector<int> skillIds = TemplateIds("Skill_E.tsv");
    Talvik::Data& skills = answer[static_cast<int>(emLogic_SkillTable)];
    for (int i = 0; i < kSkills; ++i) {
        const int tempid = skillIds[static_cast<size_t>(i) % skillIds.size()];
        // Create picks the skill's class from its template; a null means the template's kind is
        // unknown, which ends the run.
        std::unique_ptr<Skill> skill = Skill::Create(tempid);
        if (skill == nullptr) {
            std::fprintf(stderr, "no kind for skill template %d\n", tempid);
            std::abort();
        }
        // Init fills rank and the parameters read just below, from the template.
        skill->Init(tempid);
        Talvik::Data row;
        row["playerid"] = id;
        row["id"] = i + 1;
        row["tempid"] = tempid;
        row["level"] = 1 + i % 10;
        row["exp"] = 10 * i;
        row["rank"] = skill->rank;
        row["researchlevel"] = i % 3;
        row["research"] = "hp=7,hp_ratio=0.1";
        const std::string data = Talvik::SSerialize::ToString(skill->GetParam());
        // The data column is written only when the parameters serialize to something besides an
        // empty text or nil; other skills' rows have no data key at all.
        if (!data.empty() && data != "nil")
            row["data"] = data;
        skills.Push(row);
    }

    // Items 1..240, a weapon, an armour, an ornament and a helm for each hero.
    const std::vector<int> kinds[] = {TemplateIds("Weapon_E.tsv"), TemplateIds("Armour_E.tsv"),
                                      TemplateIds("Ornament_E.tsv"), TemplateIds("Helm_E.tsv")};
    Talvik::Data& items = answer[static_cast<int>(emLogic_EquipmentTable)];
    for (int i = 0; i < kItems; ++i) {
        // i % 4 chooses the slot and its workbook, and type is that slot plus one, so item i
        // belongs to hero i / 4. For example, i = 9 is an armour (type 2) with id 10, the armour
        // that the hero row with i = 2 names (4 * 2 + 2).
        const std::vector<int>& ids = kinds[i % 4];
        Talvik::Data row;
        row["playerid"] = id;
        row["id"] = i + 1;
        row["type"] = i % 4 + 1;
        // Templates advance once per hero, not per item, so a hero's four items share one index
        // into their own workbooks.
        row["tempid"] = ids[static_cast<size_t>(i / 4) % ids.size()];
        row["level"] = 1 + i % 20;
        row["exp"] = 3 * i;
        row["rank"] = 1 + i % 3;
        row["value"] = 1000 + i;
        row["attribute"] = "attack=20,attack_ratio=0.15";
        row["attributeup"] = "attack=2";
        row["forging"] = "hp=30";
        row["forginglevel"] = i % 5;
        row["forgingexp"] = i;
        items.Push(row);
    }

    // Heroes 1..60, each with its four items and two of the skills.
    const std::vector<int> heroIds = TemplateIds("Hero_E.tsv");
    Talvik::Data& heroes = answer[static_cast<int>(emLogic_HeroTable)];
    for (int i = 0; i < kHeroes; ++i) {
        Talvik::Data row;
        row["playerid"] = id;
        row["id"] = i + 1;
        row["tempid"] = heroIds[static_cast<size_t>(i) % heroIds.size()];
        row["level"] = 1 + i % 30;
        row["exp"] = 7 * i;
        row["rank"] = 1 + i % 3;
        row["potent"] = i % 4;
        // All ten of these columns take the same value, i % 7.
        const char* const ints[] = {"breakthrough", "star", "wxjj", "inedia", "crit",
                                    "holdcrit",     "miss", "hit",  "shield", "brokenshield"};
        for (const char* column : ints)
            row[column] = i % 7;
        row["hp"] = 500 + i;
        row["attack"] = 100 + i;
        row["defend"] = 50 + i;
        row["magic"] = 40 + i;
        row["hpup"] = 50;
        row["attackup"] = 10;
        row["defendup"] = 5;
        row["magicup"] = 4;
        row["drug"] = "attack=20";
        row["drugusenum"] = "{[7]=2}";
        // Each hero points at two skill ids of its own, 2i+1 and 2i+2: the first row gets
        // {[1]=1,[2]=2}, the last {[1]=119,[2]=120}.
        row["skill"] = "{[1]=" + Number(2 * i + 1) + ",[2]=" + Number(2 * i + 2) + "}";
        row["weapon"] = 4 * i + 1;
        row["armour"] = 4 * i + 2;
        row["ornament"] = 4 * i + 3;
        row["helm"] = 4 * i + 4;
        heroes.Push(row);
    }

    // Thirty mails, half of them marked operated by i % 2, all with the same text and a fixed
    // time.
    Talvik::Data& mails = answer[static_cast<int>(emLogic_Mail)];
    for (int i = 0; i < kMails; ++i) {
        Talvik::Data row;
        row["playerid"] = id;
        row["id"] = i + 1;
        row["title"] = "Reward of the arena, week " + Number(i);
        row["text"] = "Your place in the arena this week earns you these rewards. Well fought!";
        row["type"] = 1;
        row["datatype"] = 0;
        row["ispop"] = 0;
        row["isoperate"] = i % 2;
        row["time"] = "2015-01-01 09:00:00";
        mails.Push(row);
    }
    return answer;
}

// "insert into table(columns) values(values)" of one row.
size_t SqlSize(const char* table, const Talvik::Data& row) {
    std::string columns;
    std::string values;
    // Columns and values are walked by index in the row's own key order, so both lists line up.
    for (int i = 0; i < row.GetNum(); ++i) {
        const char* comma = i > 0 ? "," : "";
        columns += comma + row.GetKey(i)->ToString();
        const Talvik::Data& value = *row.GetValue(i);
        // Texts go through QuoteSql, so its quoting and escaping count in the size; numbers are
        // written as decimal integers.
        values += comma + (value.IsString() ? Talvik::QuoteSql(value.ToString())
                                            : Number(value.ToNumber()));
    }
    // The fixed parts are 12 bytes for "insert into ", 9 for ") values(", and one each for the (
    // after the table and the closing ). For table Mail with columns a,b and values 1,2 that is 12
    // + 4 + 3 + 9 + 3 + 2 = 33, the length of insert into Mail(a,b) values(1,2).
    return std::string("insert into ").size() + std::strlen(table) + columns.size() + 9 +
           values.size() + 1 + 1;
}

// The answer's rows as SQL text, in bytes.
size_t SqlSize(const Talvik::Data& answer) {
    const struct {
        const char* table;
        int module;
    } tables[] = {{"HeroTable", emLogic_HeroTable},
                  {"EquipmentTable", emLogic_EquipmentTable},
                  {"SkillTable", emLogic_SkillTable},
                  {"Mail", emLogic_Mail}};
    Talvik::Data copy = answer;
    // The total is the Player row plus one single-row insert per hero, item, skill and mail; the
    // material text counts inside the Player row.
    size_t size = SqlSize("Player", copy["player"]);
    for (const auto& t : tables) {
        const Talvik::Data& rows = copy[t.module];
        for (int i = 0; i < rows.GetNum(); ++i)
            size += SqlSize(t.table, *rows.GetValue(i));
    }
    return size;
}

const Talvik::Data& TheAnswer() {
    // Built once, on first call, and kept for the process; every caller runs after SetUpGame in
    // main.
    static const Talvik::Data answer = Answer(kPlayer);
    return answer;
}

const std::string& TheFrame() {
    static const std::string frame = [] {
        // A 64 MiB (64 << 20 byte) buffer. The encoder's count of zero or less is treated as
        // failure; otherwise the frame keeps just those n bytes.
        std::vector<char> buffer(64 << 20);
        const int n = Talvik::SSerialize::ToBinary_Helper(TheAnswer(), buffer.data(),
                                                          static_cast<unsigned int>(buffer.size()));
        if (n <= 0) {
            std::fprintf(stderr, "the answer did not encode\n");
            std::abort();
        }
        return std::string(buffer.data(), static_cast<size_t>(n));
    }();
    return frame;
}

std::unique_ptr<Player> LoadPlayer(int64_t id, Talvik::Data& answer) {
    auto player = std::make_unique<Player>(id);
    // DBRead takes the answer by non-const reference, so the const TheAnswer cannot be passed;
    // callers give it a copy.
    player->DBRead(answer);
    return player;
}

void BM_PlayerLoad(benchmark::State& state) {
    for (auto _ : state) {
        // The answer is copied with timing paused, so only Player construction and DBRead are
        // timed; destroying the player is paused likewise.
        state.PauseTiming();
        Talvik::Data answer = TheAnswer();
        state.ResumeTiming();
        std::unique_ptr<Player> player = LoadPlayer(kPlayer, answer);
        benchmark::DoNotOptimize(player.get());
        state.PauseTiming();
        player.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayerLoad)->Unit(benchmark::kMicrosecond);

void BM_AnswerDecode(benchmark::State& state) {
    const std::string& frame = TheFrame();
    for (auto _ : state) {
        Talvik::Data answer;
        // Decodes the whole frame into a fresh value each iteration; ok is kept so that the call
        // is not dropped.
        const bool ok = Talvik::SSerialize::FromBinary(answer, frame.data(),
                                                       static_cast<unsigned int>(frame.size()));
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        // Freeing the decoded tree happens with timing paused, matching BM_PlayerLoad, where
        // destroying the player is also untimed.
        answer = Talvik::Data();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AnswerDecode)->Unit(benchmark::kMicrosecond);

DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

void BM_PlayerSave(benchmark::State& state) {
    Talvik::Data answer = TheAnswer();
    std::unique_ptr<Player> player = LoadPlayer(kPlayer, answer);
    // References into the loaded player's tables, read once; the loop saves the same objects every
    // iteration.
    const auto& heroes = player->GetLogic<HeroTable>()->GetHeros();
    const auto& items = player->GetLogic<EquipmentTable>()->GetEquipments();
    const auto& skills = player->GetLogic<SkillTable>()->GetSkills();
    // The loop starts with an empty backlog, whatever the load left in it.
    Db()->Backlog().TakeAll();
    for (auto _ : state) {
        // Each iteration makes 60 hero, 240 item and 150 skill saves, 450 in all. Mails are not
        // saved, matching the three loops of BM_SaveFormat.
        for (const auto& [id, hero] : heroes)
            hero->Save();
        for (const auto& [id, item] : items)
            item->Save();
        for (const auto& [id, skill] : skills)
            skill->Save();
        state.PauseTiming();
        // Draining is untimed; without it the backlog would grow by every iteration's statements.
        Db()->Backlog().TakeAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayerSave)->Unit(benchmark::kMicrosecond);

// The same statements formatted with snprintf, their texts quoted beforehand.
void BM_SaveFormat(benchmark::State& state) {
    const std::string drug = Talvik::QuoteSql("attack=20");
    const std::string drugusenum = Talvik::QuoteSql("{[7]=2}");
    const std::string attribute = Talvik::QuoteSql("attack=20,attack_ratio=0.15");
    const std::string attributeup = Talvik::QuoteSql("attack=2");
    const std::string forging = Talvik::QuoteSql("hp=30");
    const std::string research = Talvik::QuoteSql("hp=7,hp_ratio=0.1");
    const std::string data = Talvik::QuoteSql("{[\"round\"]=2}");
    // snprintf writes at most 1024 bytes including the terminator, truncating a longer statement
    // rather than writing past the buffer.
    char sql[1024];
    char key[64];
    for (auto _ : state) {
        for (int i = 1; i <= kHeroes; ++i) {
            // Each statement is paired with a key prefixed by its table, 5, 6 or 7: the first
            // hero's key is 5_42301_1.
            std::snprintf(key, sizeof key, "5_%" PRId64 "_%d", kPlayer, i);
            std::snprintf(sql, sizeof sql,
                          "update HeroTable set level=%d,exp=%d,rank=%d,potent=%d,breakthrough=%d,"
                          "star=%d,wxjj=%d,inedia=%d,hp=%d,attack=%d,defend=%d,magic=%d,crit=%d,"
                          "holdcrit=%d,miss=%d,hit=%d,shield=%d,brokenshield=%d,drug=%s,"
                          "drugusenum=%s where playerid=%" PRId64 " and id=%d",
                          i % 30, 7 * i, 1 + i % 3, i % 4, i % 7, i % 7, i % 7, i % 7, 500 + i,
                          100 + i, 50 + i, 40 + i, i % 7, i % 7, i % 7, i % 7, i % 7, i % 7,
                          drug.c_str(), drugusenum.c_str(), kPlayer, i);
            benchmark::DoNotOptimize(sql);
        }
        for (int i = 1; i <= kItems; ++i) {
            std::snprintf(key, sizeof key, "6_%" PRId64 "_%d", kPlayer, i);
            std::snprintf(sql, sizeof sql,
                          "update EquipmentTable set level=%d,exp=%d,rank=%d,value=%" PRId64
                          ",attribute=%s,attributeup=%s,forging=%s,forginglevel=%d,forgingexp=%d "
                          "where playerid=%" PRId64 " and id=%d",
                          1 + i % 20, 3 * i, 1 + i % 3, static_cast<int64_t>(1000 + i),
                          attribute.c_str(), attributeup.c_str(), forging.c_str(), i % 5, i,
                          kPlayer, i);
            benchmark::DoNotOptimize(sql);
        }
        for (int i = 1; i <= kSkills; ++i) {
            std::snprintf(key, sizeof key, "7_%" PRId64 "_%d", kPlayer, i);
            std::snprintf(sql, sizeof sql,
                          "update SkillTable set level=%d,exp=%d,rank=%d,researchlevel=%d,"
                          "research=%s,data=%s where playerid=%" PRId64 " and id=%d",
                          1 + i % 10, 10 * i, 1 + i % 3, i % 3, research.c_str(), data.c_str(),
                          kPlayer, i);
            benchmark::DoNotOptimize(sql);
        }
        // key is kept live too, so its formatting is not dropped.
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_SaveFormat)->Unit(benchmark::kMicrosecond);

// Heap kept per loaded player over kMemoryPlayers players, beside its rows' SQL size.
void PrintMemory() {
    std::vector<Talvik::Data> answers;
    // The answers are reserved and built before counting starts, so neither they nor the vector's
    // growth enter the count.
    answers.reserve(kMemoryPlayers);
    for (int i = 0; i < kMemoryPlayers; ++i)
        answers.push_back(Answer(kPlayer + i));
    std::vector<std::unique_ptr<Player>> players;
    // Reserving here keeps push_back below from allocating while counting is on.
    players.reserve(kMemoryPlayers);
    // Counting covers only the 1,000 loads. The players stay alive in the vector, so live is what
    // they keep, less anything freed during loading.
    heap_count::live = 0;
    heap_count::counting = true;
    for (int i = 0; i < kMemoryPlayers; ++i)
        players.push_back(LoadPlayer(kPlayer + i, answers[static_cast<size_t>(i)]));
    heap_count::counting = false;
    // For instance, 50,000,000 net bytes over 1,000 players prints 50000 bytes per player.
    const double perPlayer = static_cast<double>(heap_count::live) / kMemoryPlayers;
    int failed = 0;
    // Failed loads are checked after counting stops, so the checks add nothing to live.
    for (const auto& player : players)
        failed += player->LoadFailed() ? 1 : 0;
    // One answer's SQL size stands for every player, since the answers differ only in ids of equal
    // length.
    const size_t text = SqlSize(TheAnswer());
    std::printf("heap kept per loaded player (over %d players): %.0f bytes\n", kMemoryPlayers,
                perPlayer);
    std::printf("its rows as SQL text: %zu bytes\n", text);
    std::printf("heap / SQL text: %.3f (target at most 4)\n",
                perPlayer / static_cast<double>(text));
    if (failed > 0)
        std::printf("%d players failed to load\n", failed);
    // Leaves the backlog empty once the 1,000 loads are done.
    Db()->Backlog().TakeAll();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // SetUpGame comes before anything builds the answer or a player.
    SetUpGame();
    {
        // One load outside the benchmarks prints what the player holds and the frame's size.
        // TheFrame's first call here also encodes the frame before any timing starts.
        Talvik::Data answer = TheAnswer();
        std::unique_ptr<Player> player = LoadPlayer(kPlayer, answer);
        const size_t heroes = player->GetLogic<HeroTable>()->GetHeros().size();
        const size_t items = player->GetLogic<EquipmentTable>()->GetEquipments().size();
        const size_t skills = player->GetLogic<SkillTable>()->GetSkills().size();
        const size_t mails = player->GetLogic<Mail>()->GetMails().size();
        std::printf(
            "the player: %zu heroes, %zu items, %zu skills, %zu mails, answer frame %zu bytes%s\n",
            heroes, items, skills, mails, TheFrame().size(),
            player->LoadFailed() ? " (LOAD FAILED)" : "");
        // The backlog that this load left is emptied before the benchmarks run.
        Db()->Backlog().TakeAll();
    }
    // The reporter keeps each benchmark's time. PrintRatio prints nothing for a pair where either
    // side did not run, as under a benchmark filter.
    korvath_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_PlayerLoad", "BM_AnswerDecode",
                        "building the player beside decoding its answer; target at most 4");
    reporter.PrintRatio("BM_PlayerSave", "BM_SaveFormat",
                        "sending the saves beside formatting them; target at most 2");
    // The memory figures come after every benchmark, with heap counting confined to PrintMemory.
    PrintMemory();
    benchmark::Shutdown();
    return 0;
}
