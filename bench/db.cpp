// Rows per second read from SQLite through SRecordset::GetAllData, beside a plain ODBC
// SQLFetch/SQLGetData loop over the same query on the same database file, in the same
// run. Prints the ratio cursor time / raw time at the end (target: at most 2), with the
// two steps between them: walking the cursor (fetch and row cache) and building each
// row's value without keeping it, so the figure shows where the time goes. Prints also
// the bytes one row's value takes beside the bytes of its column values as text.

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/scratch_folder.h"
#include "framework/runtime/db/s_connection.h"

// Bytes asked of the heap through operator new while counting is on. The program's own
// operator new stands in for the library's and passes every request on to malloc.
namespace heap_count {
bool counting = false;
size_t bytes = 0;
}  // namespace heap_count

void* operator new(size_t size) {
    if (heap_count::counting)
        heap_count::bytes += size;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// g++ cannot tell that these deletes pair with the operator new above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

constexpr int kRows = 20000;
constexpr const char* kQuery = "select id, name, power, born, note from hero";

// A database file in a fresh temporary folder, filled once for the whole run.
class Database {
  public:
    Database() : folder_("korvath_bench_db") {
        file_ = folder_.Path("bench.db");
        // Filled by a child process, so the measured process starts with a clean heap.
        const pid_t child = fork();
        if (child == 0) {
            Fill();
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "cannot fill the database\n");
            std::exit(1);
        }
    }
    const std::string& File() const { return file_; }

  private:
    void Fill() const {
        Talvik::SConnection db;
        db.SetOdbcDriver("SQLite3");
        db.OpenSqlServer("", file_.c_str(), "", "", 2);
        db.Exec(
            "create table hero(id integer, name varchar(32), power double, born datetime, "
            "note text)");
        db.BeginTrans();
        char sql[256];
        for (int i = 1; i <= kRows; ++i) {
            snprintf(sql, sizeof sql,
                     "insert into hero values(%d, 'hero%d', %d.5, '2015-03-07 08:%02d:%02d', "
                     "'note of hero %d')",
                     i, i, i % 1000, i / 60 % 60, i % 60, i);
            db.Exec(sql);
        }
        db.CommitTrans();
    }

    korvath_bench::ScratchFolder folder_;
    std::string file_;
};

Database& GetDatabase() {
    static Database database;
    return database;
}

void Open(Talvik::SConnection* db) {
    db->SetOdbcDriver("SQLite3");
    db->OpenSqlServer("", GetDatabase().File().c_str(), "", "", 2);
}

void CursorWalk(benchmark::State& state) {
    Talvik::SConnection db;
    Open(&db);
    for (auto _ : state) {
        Talvik::SRecordset rows = db.Exec(kQuery);
        int count = 0;
        for (; rows.NotEnd(); rows.Next())
            ++count;
        if (count != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void CursorGetRowData(benchmark::State& state) {
    Talvik::SConnection db;
    Open(&db);
    for (auto _ : state) {
        Talvik::SRecordset rows = db.Exec(kQuery);
        for (; rows.NotEnd(); rows.Next()) {
            Talvik::Data row = rows.GetRowData();
            benchmark::DoNotOptimize(row);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void CursorGetAllData(benchmark::State& state) {
    Talvik::SConnection db;
    Open(&db);
    for (auto _ : state) {
        Talvik::Data rows = db.Exec(kQuery).GetAllData();
        if (rows.GetNum() != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The floor: the same driver calls with the same C types, no row cache, no value.
void RawOdbcLoop(benchmark::State& state) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string text = "Driver={SQLite3};Database=" + GetDatabase().File() + ";";
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
        state.SkipWithError("cannot connect");
        return;
    }
    for (auto _ : state) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kQuery)), SQL_NTS);
        int rows = 0;
        SQLBIGINT id = 0;
        SQLDOUBLE power = 0;
        SQL_TIMESTAMP_STRUCT born{};
        SQLWCHAR name[256];
        SQLWCHAR note[256];
        SQLLEN indicator = 0;
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            SQLGetData(stmt, 1, SQL_C_SBIGINT, &id, sizeof id, &indicator);
            SQLGetData(stmt, 2, SQL_C_WCHAR, name, sizeof name, &indicator);
            SQLGetData(stmt, 3, SQL_C_DOUBLE, &power, sizeof power, &indicator);
            SQLGetData(stmt, 4, SQL_C_TYPE_TIMESTAMP, &born, sizeof born, &indicator);
            SQLGetData(stmt, 5, SQL_C_WCHAR, note, sizeof note, &indicator);
            benchmark::DoNotOptimize(id);
            benchmark::DoNotOptimize(name);
            ++rows;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// The first row of the query: the bytes its value takes (the value itself and what a deep
// copy of it asks of the heap: the table, its keys and its values) and the bytes of its
// column values written as text.
void PrintRowSize() {
    Talvik::SConnection db;
    Open(&db);
    Talvik::SRecordset rows = db.Exec(kQuery);
    const Talvik::Data row = rows.GetRowData();
    heap_count::bytes = 0;
    heap_count::counting = true;
    const Talvik::Data copy(row);
    heap_count::counting = false;
    const size_t valueBytes = sizeof(Talvik::Data) + heap_count::bytes;
    size_t textBytes = 0;
    for (const Talvik::Data::Entry& entry : copy.Entries()) {
        textBytes += entry.value->IsString() ? entry.value->Text().size()
                                             : std::to_string(entry.value->ToNumber()).size();
    }
    std::printf("one row (%d columns): %zu bytes as a Talvik::Data, %zu bytes of values as text\n",
                copy.GetNum(), valueBytes, textBytes);
}

// Keeps each benchmark's fastest time per iteration so the ratio can be printed after.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const double time = run.GetAdjustedRealTime();
                auto [it, added] = times_.emplace(run.benchmark_name(), time);
                if (!added && time < it->second)
                    it->second = time;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio() const {
        const double raw = Time("Raw/SQLFetch+SQLGetData");
        if (raw <= 0)
            return;
        std::printf("\ntime / raw ODBC loop time, rows per second (times in ms)\n");
        std::printf("%-28s %6s %12s\n", "", "ratio", "rows/s");
        for (const char* name :
             {"Raw/SQLFetch+SQLGetData", "Cursor/Walk", "Cursor/GetRowData", "Cursor/GetAllData"}) {
            const double time = Time(name);
            if (time > 0)
                std::printf("%-28s %6.2f %12.0f\n", name, time / raw, kRows / time * 1e3);
        }
        std::printf("target: Cursor/GetAllData <= 2\n");
    }

  private:
    double Time(const std::string& name) const {
        auto found = times_.find(name);
        return found == times_.end() ? 0 : found->second;
    }

    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    GetDatabase();
    // The baseline first: the cursor's large values must not shape the heap it runs on.
    benchmark::RegisterBenchmark("Raw/SQLFetch+SQLGetData", RawOdbcLoop)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Cursor/Walk", CursorWalk)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Cursor/GetRowData", CursorGetRowData)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Cursor/GetAllData", CursorGetAllData)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    PrintRowSize();
    benchmark::Shutdown();
    return 0;
}
