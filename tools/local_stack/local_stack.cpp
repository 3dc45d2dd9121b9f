#include "tools/local_stack/local_stack.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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
#include "tools/bots/bot_script.h"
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
    "[--key-base K]\n";

// The folder of the running program.
std::string ProgramFolder() {
    std::error_code code;
    const fs::path self = fs::read_symlink("/proc/self/exe", code);
    return code ? std::string(".") : self.parent_path().string();
}

// The server's printed text as it comes through the pipe (the console writes UTF-8).
std::string Shown(const char* gbk) {
    return Talvik::AnsiToUtf8(gbk);
}

// The peers of one run, each on its own port.
struct Peers {
    korvath_peers::GateStandIn gate;
    korvath_peers::LogicDbStandIn logicDb;
    korvath_peers::LogStandIn log;
    korvath_peers::AccountStandIn account;
    korvath_peers::AlertSink alert;

    // Starts each on a port picked now (again on another one, should the port be taken
    // meanwhile); false when one cannot start.
    bool Start(StackPorts* ports) {
        const std::pair<korvath_peers::StandIn*, int*> all[] = {{&gate, &ports->gate},
                                                                {&logicDb, &ports->logicDb},
                                                                {&log, &ports->log},
                                                                {&account, &ports->account},
                                                                {&alert, &ports->alert}};
        for (const auto& [peer, port] : all) {
            bool started = false;
            for (int tries = 0; tries < 5 && !started; ++tries) {
                *port = PickPort();
                started = *port != 0 && peer->Start(*port);
            }
            if (!started)
                return false;
        }
        ports->web = PickPort();
        return ports->web != 0;
    }

    void Stop() {
        gate.Stop();
        logicDb.Stop();
        log.Stop();
        account.Stop();
        alert.Stop();
    }
};

// One row of a query on the database, keyed by column; nil when none.
Data Row(Talvik::SConnection& db, const std::string& sql) {
    Talvik::SRecordset found = db.Exec(sql.c_str());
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
        if (!table.GetValue(i)->IsNumber())
            return false;
        (*out)[table.GetKey(i)->ToInt()] = table.GetValue(i)->ToInt();
    }
    return true;
}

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
    for (const auto& [tempid, count] : counted) {
        const auto it = stored.find(tempid);
        if ((it == stored.end() ? 0 : it->second) != count)
            return false;
    }
    return true;
}

// Prints what the game database holds and checks each bot's player against its ledger;
// false when one differs.
bool CheckGameDb(const std::string& file, korvath_bots::BotLink& link, FILE* out) {
    Talvik::SConnection db;
    db.SetOdbcDriver("SQLite3");
    if (!db.OpenSqlServer("", file.c_str(), "sa", "unused", 2)) {
        fprintf(out, "local: cannot open the game database %s\n", file.c_str());
        return false;
    }
    std::vector<std::string> tables;
    {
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
    for (auto& bot : link.Bots()) {
        const korvath_bots::Ledger& ledger = bot->GetLedger();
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
        if (!player.IsTable()) {
            fprintf(out, "bot %d: CHECK FAILED: no Player row %s\n", bot->Number(), id.c_str());
            ok = false;
            continue;
        }
        Stages stages;
        std::map<int, int> materials;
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
        const std::vector<int64_t> confirmed(ledger.heroes.begin(), ledger.heroes.end());
        const std::vector<int64_t> confirmedItems(ledger.items.begin(), ledger.items.end());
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
    db.Close();
    return ok;
}

// The terminal's lines go to the server's console and its output to the terminal, until
// the server ends; the end of the terminal's input sends "quit".
void Attend(ChildProcess& server, FILE* out) {
    size_t shown = server.Output().size();
    bool inputOpen = true;
    std::string pending;
    for (;;) {
        if (inputOpen) {
            pollfd terminal{STDIN_FILENO, POLLIN, 0};
            if (poll(&terminal, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
                if (n <= 0) {
                    inputOpen = false;
                    server.WriteLine("quit");
                } else {
                    server.Write(std::string(buffer, static_cast<size_t>(n)));
                }
            }
        }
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

}  // namespace

bool ParseLocalOptions(int argc, char** argv, LocalOptions* options, FILE* err) {
    const std::string here = ProgramFolder();
    options->program = here + "/korvath";
    options->dataDir = here + "/data";
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--keep") == 0) {
            options->keep = true;
        } else if (strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            options->dataDir = argv[++i];
        } else if (strcmp(argv[i], "--run-dir") == 0 && i + 1 < argc) {
            options->runDir = argv[++i];
        } else if (!korvath_bots::ParseBotOption(argc, argv, &i, &options->bots)) {
            fprintf(err, "korvath-local: unknown or incomplete option %s\n%s", argv[i], kUsage);
            return false;
        }
    }
    return true;
}

int RunLocalStack(const LocalOptions& options, FILE* out) {
    std::string error;
    const std::string folder = MakeRunFolder(options.dataDir, options.runDir, &error);
    if (folder.empty()) {
        fprintf(out, "local: %s\n", error.c_str());
        return 1;
    }
    fprintf(out, "local: run folder %s\n", folder.c_str());

    auto peers = std::make_unique<Peers>();
    peers->logicDb.SetDatabase(GameDb(folder));
    peers->log.SetDatabase(LogDb(folder));
    StackPorts ports;
    if (!peers->Start(&ports) || !WritePorts(folder, ports, &error)) {
        fprintf(out, "local: the stand-in peers could not start %s\n", error.c_str());
        return 1;
    }
    fprintf(out,
            "local: stand-ins on 127.0.0.1: gate %d, logic database %d, log %d, account %d, "
            "alert %d\n",
            ports.gate, ports.logicDb, ports.log, ports.account, ports.alert);
    fflush(out);

    ChildProcess server(options.program, folder);
    if (!server.WaitForLine(Shown("服务器启动完毕"), options.startSeconds) ||
        !peers->gate.WaitFrames(0, 1, 30)) {
        fprintf(out, "local: the server did not start; its output:\n%s\n", server.Output().c_str());
        server.Signal(SIGKILL);
        server.Wait(10);
        peers->Stop();
        return 1;
    }
    fprintf(out, "local: korvath started in %s and registered at the gate\n", folder.c_str());
    fflush(out);

    korvath_bots::BotLink link(&peers->gate);
    for (int n = 1; n <= options.bots.bots; ++n)
        link.Add(n, options.bots.keyBase, options.bots.zone);
    korvath_bots::GmClient gm(folder, ports.web);
    korvath_bots::ScriptServices services;
    services.gm = &gm;
    services.console = [&server](const std::string& line) {
        server.WriteLine(line);
        return server.WaitForLine(Shown("完毕"), 20);
    };
    bool ok = korvath_bots::PlayScript(link, korvath_bots::Steps(), services, out);

    if (options.keep) {
        fprintf(out,
                "local: the stack runs; type console commands (\"ol\", \"quit\"). GM web: "
                "http://127.0.0.1:%d/ (key and password in %s/Lua_Private)\n",
                ports.web, folder.c_str());
        fflush(out);
        Attend(server, out);
    } else {
        server.WriteLine("quit");
    }
    const korvath_process::ProcessResult result = server.Wait(120);
    if (!result.ExitedWith(0)) {
        fprintf(out, "local: the server did not end with status 0 (%d); its output:\n%s\n",
                result.status, result.output.c_str());
        ok = false;
    }
    // The server's link is gone once everything it sent was handled.
    peers->logicDb.WaitNoLinks(30);
    peers->log.WaitNoLinks(30);
    const uint64_t failures = peers->logicDb.Failures();
    const uint64_t runs = peers->logicDb.Runs();
    peers->Stop();
    fprintf(out, "local: the logic database ran %llu statements, %llu failed\n",
            static_cast<unsigned long long>(runs), static_cast<unsigned long long>(failures));
    if (failures != 0)
        ok = false;
    if (!CheckGameDb(GameDb(folder), link, out))
        ok = false;
    fprintf(out, "local: %d bots, %s\n", options.bots.bots,
            ok ? "every step and check passed" : "FAILED");
    fflush(out);
    return ok ? 0 : 1;
}

}  // namespace korvath_local
