#include "tools/local_stack/local_stack.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/code_page.h"
#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/db/s_recordset.h"
#include "tools/bots/bot_churn.h"
#include "tools/bots/bot_script.h"
#include "tools/bots/login_storm.h"
#include "tools/local_stack/run_folder.h"
#include "tools/peers/account_stand_in.h"
#include "tools/peers/alert_sink.h"
#include "tools/peers/gate_stand_in.h"
#include "tools/peers/log_stand_in.h"
#include "tools/peers/logic_db_stand_in.h"
#include "tools/process/child_process.h"

namespace korvath_local {

namespace {

namespace fs = std::filesystem;
using korvath_process::ChildProcess;
using Talvik::Data;

constexpr const char* kUsage =
    "usage: korvath-local [--bots N] [--keep] [--data DIR] [--run-dir DIR] [--zone Z] "
    "[--key-base K] [--gates N] [--play script|churn|storm] [--quit-after ROUNDS]\n";

// Seconds the churn goes on after "quit" before the server counts as stuck.
constexpr int kQuitSeconds = 120;

// The folder of the running program.
std::string ProgramFolder() {
    std::error_code code;
    // /proc/self/exe names the running program. If it cannot be read, "." is used, so the server
    // and data are then looked for in the working folder.
    const fs::path self = fs::read_symlink("/proc/self/exe", code);
    return code ? std::string(".") : self.parent_path().string();
}

// The server's printed text as it comes through the pipe (the console writes UTF-8).
std::string Shown(const char* gbk) {
    // Every text matched against the server's output goes through this conversion, so it is in the
    // same encoding as the pipe's text.
    return Talvik::AnsiToUtf8(gbk);
}

// Starts a peer on a port picked now (again on another one, should the port be taken
// meanwhile); false when it cannot start.
bool StartOnFreePort(korvath_peers::StandIn* peer, int* port) {
    // Up to five ports are tried. A pick of 0, or a port taken between the pick and the start,
    // uses up one try.
    for (int tries = 0; tries < 5; ++tries) {
        *port = PickPort();
        if (*port != 0 && peer->Start(*port))
            return true;
    }
    return false;
}

// The peers of one run, each on its own port.
struct Peers {
    std::vector<std::unique_ptr<korvath_peers::GateStandIn>> gates;
    korvath_peers::LogicDbStandIn logicDb;
    korvath_peers::LogStandIn log;
    korvath_peers::AccountStandIn account;
    korvath_peers::AlertSink alert;

    // Starts each, with the gates given; false when one cannot start.
    bool Start(int gateCount, StackPorts* ports) {
        // The gate ports are sized first, so each port is written in place. If a start fails, the
        // ports of later gates stay 0.
        ports->gates.assign(static_cast<size_t>(gateCount), 0);
        for (int g = 0; g < gateCount; ++g) {
            gates.push_back(std::make_unique<korvath_peers::GateStandIn>());
            if (!StartOnFreePort(gates.back().get(), &ports->gates[static_cast<size_t>(g)]))
                return false;
        }
        // This pairs each remaining peer with its port field, so all of them get the same retrying
        // start.
        const std::pair<korvath_peers::StandIn*, int*> others[] = {{&logicDb, &ports->logicDb},
                                                                   {&log, &ports->log},
                                                                   {&account, &ports->account},
                                                                   {&alert, &ports->alert}};
        for (const auto& [peer, port] : others) {
            if (!StartOnFreePort(peer, port))
                return false;
        }
        // The web port is only picked here, not bound: the server binds it after reading the
        // ports. A pick of 0 fails the start.
        ports->web = PickPort();
        return ports->web != 0;
    }

    // The server registered at every gate.
    bool Registered(int seconds) {
        for (auto& gate : gates) {
            // Each gate gets its own wait of up to the given seconds, so all gates together can
            // take gates × seconds.
            if (!gate->WaitFrames(0, 1, seconds))
                return false;
        }
        return true;
    }

    void Stop() {
        for (auto& gate : gates)
            gate->Stop();
        logicDb.Stop();
        log.Stop();
        account.Stop();
        alert.Stop();
    }
};

std::string PortList(const std::vector<int>& ports) {
    std::string text;
    for (int port : ports)
        text += (text.empty() ? "" : ", ") + std::to_string(port);
    return text;
}

// One row of a query on the database, keyed by column; nil when none.
Data Row(Talvik::SConnection& db, const std::string& sql) {
    Talvik::SRecordset found = db.Exec(sql.c_str());
    // Only the first row is read. An empty result gives nil Data, which callers test with IsTable.
    return found.NotEnd() ? found.GetRowData() : Data();
}

// The ids of a player's rows of a table (HeroTable, EquipmentTable), ascending.
std::vector<int64_t> Ids(Talvik::SConnection& db, const std::string& table, const std::string& id) {
    std::vector<int64_t> ids;
    Talvik::SRecordset found =
        db.Exec(("select id from " + table + " where playerid=" + id + " order by id").c_str());
    for (; found.NotEnd(); found.Next()) {
        Data row = found.GetRowData();
        ids.push_back(row["id"].ToNumber());
    }
    return ids;
}

std::string IdText(const std::vector<int64_t>& ids) {
    std::string text;
    for (int64_t one : ids)
        text += (text.empty() ? "" : ",") + std::to_string(one);
    return text;
}

using Stages = std::map<int, std::map<int, korvath_bots::StageRecord>>;

// A stored table text; the empty text is the empty table.
bool StoredTable(const std::string& text, Data* out) {
    // The type is set to table before parsing, so "" returns true with an empty table. Text that
    // parses but is not a table returns false.
    out->SetType(Talvik::DATA_TABLE);
    return text.empty() || (Talvik::SSerialize::FromString(*out, text.c_str()) && out->IsTable());
}

// The Player row's "stage": {[chapter]={[stage]="star,battlenum"}}; false when it does not
// read so.
bool StoredStages(const std::string& text, Stages* out) {
    Data table;
    if (!StoredTable(text, &table))
        return false;
    for (int i = 0; i < table.GetNum(); ++i) {
        Data* stages = table.GetValue(i);
        if (!stages->IsTable())
            return false;
        for (int j = 0; j < stages->GetNum(); ++j) {
            korvath_bots::StageRecord record;
            char end = 0;
            // The trailing %c rejects extra characters. "3,2" gives 2 conversions and is accepted,
            // "3,2x" gives 3, and "3" gives 1; both of the last two are rejected.
            if (!stages->GetValue(j)->IsString() ||
                sscanf(stages->GetValue(j)->ToString().c_str(), "%d,%d%c", &record.star,
                       &record.battlenum, &end) != 2)
                return false;
            (*out)[table.GetKey(i)->ToInt()][stages->GetKey(j)->ToInt()] = record;
        }
    }
    return true;
}

// The Player row's "material": {[template]=count}; false when it does not read so.
bool StoredMaterials(const std::string& text, std::map<int, int>* out) {
    Data table;
    if (!StoredTable(text, &table))
        return false;
    for (int i = 0; i < table.GetNum(); ++i) {
        // One value that is not a number makes the whole material table unreadable.
        if (!table.GetValue(i)->IsNumber())
            return false;
        (*out)[table.GetKey(i)->ToInt()] = table.GetValue(i)->ToInt();
    }
    return true;
}

// Entries come in chapter then stage order, e.g. "1-1 stars 3 battles 1, 1-2 stars 2 battles 4".
std::string StageText(const Stages& stages) {
    std::string text;
    for (const auto& [chapter, list] : stages) {
        for (const auto& [stage, record] : list)
            text += (text.empty() ? "" : ", ") + std::to_string(chapter) + "-" +
                    std::to_string(stage) + " stars " + std::to_string(record.star) + " battles " +
                    std::to_string(record.battlenum);
    }
    return text;
}

// The materials the ledger counted, with the stored count of each.
bool MaterialsMatch(const std::map<int, int>& counted, const std::map<int, int>& stored) {
    // Only the ledger's materials are compared. Stored materials it never counted are ignored, and
    // a stored count that is missing counts as 0, so a ledger count of 0 matches no entry.
    for (const auto& [tempid, count] : counted) {
        const auto it = stored.find(tempid);
        if ((it == stored.end() ? 0 : it->second) != count)
            return false;
    }
    return true;
}

// Prints what the game database holds and checks each bot's player against its ledger;
// false when one differs.
bool CheckGameDb(const std::string& file, const std::vector<korvath_bots::BotLink*>& links,
                 FILE* out) {
    Talvik::SConnection db;
    db.SetOdbcDriver("SQLite3");
    // The file path is given as the SQLite database to open; the user and password arguments are
    // not used by it.
    if (!db.OpenSqlServer("", file.c_str(), "sa", "unused", 2)) {
        fprintf(out, "local: cannot open the game database %s\n", file.c_str());
        return false;
    }
    std::vector<std::string> tables;
    {
        // Every table is listed from sqlite_master and counted, for the printout only.
        Talvik::SRecordset found =
            db.Exec("select name from sqlite_master where type='table' order by name");
        for (; found.NotEnd(); found.Next()) {
            Data row = found.GetRowData();
            tables.push_back(row["name"].ToString());
        }
    }
    fprintf(out, "game database %s:\n", file.c_str());
    for (const std::string& table : tables) {
        Data row = Row(db, "select count(*) as n from " + table);
        fprintf(out, "  %-20s %lld rows\n", table.c_str(),
                static_cast<long long>(row["n"].ToNumber()));
    }
    bool ok = true;
    std::vector<korvath_bots::Bot*> bots;
    for (korvath_bots::BotLink* link : links) {
        for (auto& bot : link->Bots())
            bots.push_back(bot.get());
    }
    // Sorting by number prints the bots in order whatever gate they are on.
    std::sort(bots.begin(), bots.end(), [](const korvath_bots::Bot* a, const korvath_bots::Bot* b) {
        return a->Number() < b->Number();
    });
    size_t confirmedHeroes = 0;
    size_t confirmedItems = 0;
    for (korvath_bots::Bot* bot : bots) {
        const korvath_bots::Ledger& ledger = bot->GetLedger();
        // The totals include bots that never logged in.
        confirmedHeroes += ledger.heroes.size();
        confirmedItems += ledger.items.size();
        // A playerid of 0 means no login was recorded: the bot is skipped without failing the run.
        if (ledger.playerid == 0) {
            fprintf(out, "bot %d: never logged in, nothing to check\n", bot->Number());
            continue;
        }
        const std::string id = std::to_string(ledger.playerid);
        Data player = Row(db,
                          "select level, exp, gold, silver, bindgold, at, stage, material from "
                          "Player where playerid=" +
                              id);
        const std::vector<int64_t> heroes = Ids(db, "HeroTable", id);
        const std::vector<int64_t> items = Ids(db, "EquipmentTable", id);
        // A missing Player row fails the bot after its hero and item ids have already been
        // queried.
        if (!player.IsTable()) {
            fprintf(out, "bot %d: CHECK FAILED: no Player row %s\n", bot->Number(), id.c_str());
            ok = false;
            continue;
        }
        Stages stages;
        std::map<int, int> materials;
        // Both stored texts must read. Otherwise stages or materials may be partly filled, and
        // readable = false fails the check below.
        const bool readable = StoredStages(player["stage"].ToString(), &stages) &&
                              StoredMaterials(player["material"].ToString(), &materials);
        fprintf(out,
                "bot %d: stored player %s level %lld exp %lld gold %lld silver %lld at %lld "
                "heroes [%s] items [%s] stages [%s]\n",
                bot->Number(), id.c_str(), static_cast<long long>(player["level"].ToNumber()),
                static_cast<long long>(player["exp"].ToNumber()),
                static_cast<long long>(player["gold"].ToNumber()),
                static_cast<long long>(player["silver"].ToNumber()),
                static_cast<long long>(player["at"].ToNumber()), IdText(heroes).c_str(),
                IdText(items).c_str(), StageText(stages).c_str());
        // The ledger's heroes and items are copied into vectors in their container's order, to
        // compare with the ascending ids from the database.
        const std::vector<int64_t> confirmed(ledger.heroes.begin(), ledger.heroes.end());
        const std::vector<int64_t> confirmedItems(ledger.items.begin(), ledger.items.end());
        // Any difference fails the bot: level, gold, silver, bindgold, exp, at, hero ids, item
        // ids, stages or counted materials. The ledger's line is then printed next to the stored
        // one.
        if (player["level"].ToNumber() != ledger.level ||
            player["gold"].ToNumber() != ledger.gold ||
            player["silver"].ToNumber() != ledger.silver ||
            player["bindgold"].ToNumber() != ledger.bindgold ||
            player["exp"].ToNumber() != ledger.exp || player["at"].ToNumber() != ledger.at ||
            heroes != confirmed || items != confirmedItems || !readable ||
            stages != ledger.stages || !MaterialsMatch(ledger.materials, materials)) {
            fprintf(out, "bot %d: CHECK FAILED: the ledger holds %s stages [%s]%s\n", bot->Number(),
                    korvath_bots::LedgerLine(ledger).c_str(), StageText(ledger.stages).c_str(),
                    readable ? "" : "; the stored stages or materials do not read");
            ok = false;
        }
    }
    fprintf(out, "local: the ledgers hold %zu heroes and %zu items the server confirmed\n",
            confirmedHeroes, confirmedItems);
    db.Close();
    return ok;
}

// The bots log in, list what they hold, and make changes round after round; "quit" goes
// to the console while the requests of the round after the rounds given are on their way,
// and the changes go on until the server has gone.
// false when a bot could not log in or the server did not go within kQuitSeconds.
bool PlayChurn(const std::vector<korvath_bots::BotLink*>& links,
               const korvath_bots::ScriptServices& services, int quitAfter, ChildProcess& server,
               FILE* out) {
    // Only login and holdings are played, one link at a time. The first failure sends "quit" so
    // the server still ends.
    const std::vector<korvath_bots::Step> steps = {{"login", korvath_bots::LogInStep},
                                                   {"holdings", korvath_bots::HoldingsStep}};
    for (korvath_bots::BotLink* link : links) {
        if (!korvath_bots::PlayScript(*link, steps, services, out)) {
            server.WriteLine("quit");
            return false;
        }
    }
    bool quitSent = false;
    bool stuck = false;
    int64_t quitAt = 0;
    const korvath_bots::ChurnCounts counts =
        korvath_bots::Churn(links, services, korvath_bots::ChurnOptions(), [&](int round) {
            // Reading keeps the server's output pipe from filling.
            const bool running = server.ReadFor(0);
            // "quit" goes out once, at the first round that reaches quitAfter. With quitAfter 3,
            // round 3 prints "round 4 of changes on its way".
            if (!quitSent && round >= quitAfter) {
                server.WriteLine("quit");
                quitSent = true;
                quitAt = time(nullptr);
                fprintf(out, "local: \"quit\" sent with round %d of changes on its way\n",
                        round + 1);
                fflush(out);
            }
            // More than kQuitSeconds after "quit" the churn is stopped, and the run counts as
            // failed.
            stuck = quitSent && time(nullptr) - quitAt > kQuitSeconds;
            return running && !stuck;
        });
    // If the churn stopped before quitAfter rounds, "quit" is still sent here.
    if (!quitSent)
        server.WriteLine("quit");
    fprintf(out,
            "local: %d rounds of changes, %lld client requests sent (%lld draws), %lld GM "
            "requests done, %lld unanswered\n",
            counts.rounds, static_cast<long long>(counts.sent),
            static_cast<long long>(counts.draws), static_cast<long long>(counts.gmDone),
            static_cast<long long>(counts.gmUnanswered));
    fflush(out);
    if (stuck)
        fprintf(out, "local: the server was still running %d seconds after \"quit\"\n",
                kQuitSeconds);
    // Only a stuck server fails the churn. Unanswered requests show up in the counts alone.
    return !stuck;
}

// Every bot logs in at once; the console's "ol" must count them all, and a GM gift to
// each player must reach only its own bot. false when a check failed.
bool PlayStorm(const std::vector<korvath_bots::BotLink*>& links, korvath_bots::GmClient* gm,
               ChildProcess& server, FILE* out) {
    if (!korvath_bots::LoginStorm(links, out))
        return false;
    size_t bots = 0;
    for (korvath_bots::BotLink* link : links)
        bots += link->Bots().size();
    // "ol" makes the console print the online count, and the line holding that prefix is awaited
    // for up to 20 seconds.
    server.WriteLine("ol");
    std::string line;
    const std::string counted = Shown("在线:") + std::to_string(bots);
    const bool printed = server.WaitForLine(Shown("在线:"), 20, &line);
    // Trailing carriage returns, newlines and spaces are removed, so the line can end with the
    // prefix followed by the count; with 5 bots it must end in the prefix and "5".
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    if (!printed || !line.ends_with(counted)) {
        fprintf(out, "local: \"ol\" FAILED: expected %zu online, the console printed \"%s\"\n",
                bots, line.c_str());
        return false;
    }
    fprintf(out, "local: \"ol\" counts %zu online\n", bots);
    fflush(out);
    return korvath_bots::CheckBindings(links, gm, out);
}

// The terminal's lines go to the server's console and its output to the terminal, until
// the server ends; the end of the terminal's input sends "quit".
void Attend(ChildProcess& server, FILE* out) {
    // Output printed before this point has already been shown or reported, so only later output is
    // echoed.
    size_t shown = server.Output().size();
    bool inputOpen = true;
    std::string pending;
    for (;;) {
        if (inputOpen) {
            pollfd terminal{STDIN_FILENO, POLLIN, 0};
            // Polling waits 50 ms for typed input. A read of 0 bytes, the end of input, sends
            // "quit" once and stops polling the terminal.
            if (poll(&terminal, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
                if (n <= 0) {
                    inputOpen = false;
                    server.WriteLine("quit");
                } else {
                    // The bytes go to the console as typed, newline included.
                    server.Write(std::string(buffer, static_cast<size_t>(n)));
                }
            }
        }
        // ReadFor(50) also paces the loop. The output echoed so far is tracked by its length in
        // shown.
        const bool running = server.ReadFor(50);
        const std::string& output = server.Output();
        if (output.size() > shown) {
            fwrite(output.data() + shown, 1, output.size() - shown, out);
            fflush(out);
            shown = output.size();
        }
        if (!running)
            return;
    }
}

// A whole number from low to high.
bool Count(const char* text, int low, int high, int* value) {
    char* end = nullptr;
    const long n = strtol(text, &end, 10);
    // The whole text must be a number within [low, high]. "0" for --gates is rejected, since low
    // is 1.
    if (end == text || *end != '\0' || n < low || n > high)
        return false;
    *value = static_cast<int>(n);
    return true;
}

}  // namespace

bool ParseLocalOptions(int argc, char** argv, LocalOptions* options, FILE* err) {
    const std::string here = ProgramFolder();
    // By default, the server and its data sit beside this program.
    options->program = here + "/korvath";
    options->dataDir = here + "/data";
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--keep") == 0) {
            options->keep = true;
        } else if (strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            options->dataDir = argv[++i];
        } else if (strcmp(argv[i], "--run-dir") == 0 && i + 1 < argc) {
            options->runDir = argv[++i];
        } else if (strcmp(argv[i], "--gates") == 0 && i + 1 < argc &&
                   Count(argv[i + 1], 1, 16, &options->gates)) {
            ++i;
        } else if (strcmp(argv[i], "--quit-after") == 0 && i + 1 < argc &&
                   Count(argv[i + 1], 0, 1000000, &options->quitAfter)) {
            ++i;
        } else if (strcmp(argv[i], "--play") == 0 && i + 1 < argc &&
                   (strcmp(argv[i + 1], "script") == 0 || strcmp(argv[i + 1], "churn") == 0 ||
                    strcmp(argv[i + 1], "storm") == 0)) {
            options->play = argv[++i];
        } else if (!korvath_bots::ParseBotOption(argc, argv, &i, &options->bots)) {
            fprintf(err, "korvath-local: unknown or incomplete option %s\n%s", argv[i], kUsage);
            return false;
        }
    }
    return true;
}

int RunLocalStack(const LocalOptions& options, FILE* out) {
    std::string error;
    // An empty folder name means the run folder could not be made, and error says why.
    const std::string folder = MakeRunFolder(options.dataDir, options.runDir, &error);
    if (folder.empty()) {
        fprintf(out, "local: %s\n", error.c_str());
        return 1;
    }
    fprintf(out, "local: run folder %s\n", folder.c_str());

    auto peers = std::make_unique<Peers>();
    // The databases are set before the peers start, so the logic database and log peers open the
    // run folder's files.
    peers->logicDb.SetDatabase(GameDb(folder));
    peers->log.SetDatabase(LogDb(folder));
    StackPorts ports;
    // WritePorts puts the chosen ports into the run folder for the server to read at start.
    if (!peers->Start(options.gates, &ports) || !WritePorts(folder, ports, &error)) {
        fprintf(out, "local: the stand-in peers could not start %s\n", error.c_str());
        peers->Stop();
        return 1;
    }
    fprintf(out,
            "local: stand-ins on 127.0.0.1: gate %s, logic database %d, log %d, account %d, "
            "alert %d\n",
            PortList(ports.gates).c_str(), ports.logicDb, ports.log, ports.account, ports.alert);
    fflush(out);

    ChildProcess server(options.program, folder);
    // The server must print its start line within startSeconds and then register at every gate
    // within 30 seconds each. Otherwise it is killed and the peers are stopped.
    if (!server.WaitForLine(Shown("服务器启动完毕"), options.startSeconds) ||
        !peers->Registered(30)) {
        fprintf(out, "local: the server did not start; its output:\n%s\n", server.Output().c_str());
        server.Signal(SIGKILL);
        server.Wait(10);
        peers->Stop();
        return 1;
    }
    fprintf(out, "local: korvath started in %s and registered at %zu gate%s\n", folder.c_str(),
            peers->gates.size(), peers->gates.size() == 1 ? "" : "s");
    fflush(out);

    // Bot n is a client of gate (n - 1) % gates + 1, its client ids counting from 1 on each
    // gate as a gate numbers its own clients.
    std::vector<std::unique_ptr<korvath_bots::BotLink>> owned;
    std::vector<korvath_bots::BotLink*> links;
    for (size_t g = 0; g < peers->gates.size(); ++g) {
        owned.push_back(std::make_unique<korvath_bots::BotLink>(peers->gates[g].get(),
                                                                static_cast<int>(g) + 1));
        links.push_back(owned.back().get());
    }
    const int gates = static_cast<int>(links.size());
    // With 3 gates, bot 5 goes to link (5 - 1) % 3 = 1, which is gate 2, as client (5 - 1) / 3 + 1
    // = 2; bot 2 is client 1 of that gate.
    for (int n = 1; n <= options.bots.bots; ++n) {
        links[static_cast<size_t>((n - 1) % gates)]->Add(
            n, options.bots.keyBase, options.bots.zone, static_cast<unsigned>((n - 1) / gates + 1));
    }
    // The GM client reads its key and password from this run folder and posts to the web port the
    // server was given.
    korvath_bots::GmClient gm(folder, ports.web);
    korvath_bots::ScriptServices services;
    services.gm = &gm;
    // The console captures the server by reference. It is true once the server prints the line
    // ending text within 20 seconds.
    services.console = [&server](const std::string& line) {
        server.WriteLine(line);
        return server.WaitForLine(Shown("完毕"), 20);
    };

    bool ok = true;
    bool quitSent = false;
    // The churn sends "quit" itself, so it is not sent again below.
    if (options.play == "churn") {
        ok = PlayChurn(links, services, options.quitAfter, server, out);
        quitSent = true;
    } else if (options.play == "storm") {
        ok = PlayStorm(links, &gm, server, out);
    } else {
        // Links play in order, and && skips the links after the first one that fails.
        for (korvath_bots::BotLink* link : links)
            ok = ok && korvath_bots::PlayScript(*link, korvath_bots::Steps(), services, out);
    }

    // --keep hands the running server to the terminal, except after the churn, where "quit" was
    // already sent.
    if (options.keep && !quitSent) {
        fprintf(out,
                "local: the stack runs; type console commands (\"ol\", \"quit\"). GM web: "
                "http://127.0.0.1:%d/ (key and password in %s/Lua_Private)\n",
                ports.web, folder.c_str());
        fflush(out);
        Attend(server, out);
    } else if (!quitSent) {
        server.WriteLine("quit");
    }
    // The server gets up to 120 seconds to exit. Any result other than exit status 0 fails the run
    // and prints its output.
    const korvath_process::ProcessResult result = server.Wait(120);
    if (!result.ExitedWith(0)) {
        fprintf(out, "local: the server did not end with status 0 (%d); its output:\n%s\n",
                result.status, result.output.c_str());
        ok = false;
    }
    // The server's links are gone once everything it sent was handled; what the gates
    // recorded last is read into the ledgers.
    for (auto& gate : peers->gates)
        gate->WaitNoLinks(30);
    korvath_bots::FinishChurn(links);
    if (options.play == "churn")
        fprintf(out, "local: %lld draws answered before the server went\n",
                static_cast<long long>(korvath_bots::DrawsAnswered(links)));
    // The database peers drain too, before their counts are read, so late statements are included.
    peers->logicDb.WaitNoLinks(30);
    peers->log.WaitNoLinks(30);
    const uint64_t failures = peers->logicDb.Failures();
    const uint64_t runs = peers->logicDb.Runs();
    // The peers are stopped before the game database file is read directly.
    peers->Stop();
    fprintf(out, "local: the logic database ran %llu statements, %llu failed\n",
            static_cast<unsigned long long>(runs), static_cast<unsigned long long>(failures));
    if (failures != 0)
        ok = false;
    // The file is checked only after the server ended, so it holds what the server saved last.
    if (!CheckGameDb(GameDb(folder), links, out))
        ok = false;
    fprintf(out, "local: %d bots, %s\n", options.bots.bots,
            ok ? "every step and check passed" : "FAILED");
    fflush(out);
    return ok ? 0 : 1;
}

}  // namespace korvath_local
