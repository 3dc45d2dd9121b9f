// Reads a generated workbook of 10,000 rows by 20 columns (ten number columns, ten text
// columns of shared strings, a quarter of them Chinese) through the workbook reader, as a
// table of the game reads it (Talvik::Excel, every cell by column name into records) and
// as one value (SRecordset::GetAllData), beside the raw cost measured in the same run:
// unzipping the four parts the reader needs (workbook, its relationships, the shared
// strings, the sheet) with libzip and parsing each with tinyxml2, nothing more.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <tinyxml2.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/scratch_folder.h"
#include "framework/foundation/singleton.h"
#include "framework/platform/xlsm_reader.h"
#include "framework/runtime/db/db_error.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/loaders/excel.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "framework/runtime/loaders/xml_manager.h"
#include "game/config/excel_tables.h"
#include "game/config/xml_tables.h"
#include "tools/xlsm_writer/xlsm_writer.h"

namespace {

using Talvik::platform::XlsmError;
using Talvik::platform::XlsmSheet;
using Talvik::platform::XlsmValue;

// kRows data rows follow one header row, so readers must return exactly kRows records. The first
// kColumns / 2 columns are numbers and the rest are texts.
constexpr int kRows = 10000;
constexpr int kColumns = 20;

// The workbook, written once to a temporary file and removed at exit.
class Workbook {
  public:
    // dir_ is declared before path_, so the folder exists when its path is taken. The folder and
    // the workbook go when the static Workbook is destroyed at exit.
    Workbook() : dir_("korvath_bench_tables") {
        path_ = dir_.Path("Bench_E.xlsm");
        xlsm_writer::Workbook book;
        xlsm_writer::Sheet& sheet = book.sheets.emplace_back();
        sheet.name = "Sheet1";
        // The header names, value0 to value9 and text10 to text19, are the column names Bench_E
        // reads by.
        std::vector<xlsm_writer::Cell> header(kColumns);
        for (int c = 0; c < kColumns; ++c) {
            header[c].kind = xlsm_writer::Cell::Kind::kShared;
            header[c].text = (c < kColumns / 2 ? "value" : "text") + std::to_string(c);
        }
        sheet.rows.push_back(header);
        for (int r = 0; r < kRows; ++r) {
            std::vector<xlsm_writer::Cell> row(kColumns);
            for (int c = 0; c < kColumns; ++c) {
                xlsm_writer::Cell& cell = row[c];
                if (c < kColumns / 2) {
                    cell.kind = xlsm_writer::Cell::Kind::kNumber;
                    // Even number columns hold the integer r * 37 + c and odd ones the decimal
                    // r.c: row 2 gives 78 in column 4 and 2.3 in column 3.
                    cell.text = c % 2 == 0 ? std::to_string(r * 37 + c)
                                           : std::to_string(r) + "." + std::to_string(c);
                } else {
                    // Each text ends in r * kColumns + c, which is unique per cell, so no two
                    // cells share a string: row 1, column 13 gives name_33.
                    cell.kind = xlsm_writer::Cell::Kind::kShared;
                    // "英雄" in UTF-8 for a quarter of the texts.
                    cell.text = (c % 4 == 0 ? "\xE8\x8B\xB1\xE9\x9B\x84" : "name_") +
                                std::to_string(r * kColumns + c);
                }
            }
            sheet.rows.push_back(std::move(row));
        }
        std::string error;
        // A failed write ends the run with the writer's message, since every workbook benchmark
        // needs the file.
        if (!xlsm_writer::WriteWorkbook(book, path_, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
    }
    const std::string& path() const { return path_; }
    // The folder with its trailing separator, as the table registry wants it.
    std::string folder() const { return dir_.Path() + "/"; }

  private:
    korvath_bench::ScratchFolder dir_;
    std::string path_;
};

const Workbook& TheWorkbook() {
    // Built once, on first call, and removed with its folder at exit.
    static const Workbook workbook;
    return workbook;
}

void BM_XlsmReader(benchmark::State& state) {
    const std::string& path = TheWorkbook().path();
    for (auto _ : state) {
        XlsmSheet sheet;
        XlsmError error;
        // The file is opened and read in full each iteration; a failure stops the benchmark with
        // the reader's message.
        if (!Talvik::platform::ReadXlsmSheet(path, "Sheet1", {}, &sheet, &error)) {
            state.SkipWithError(error.message.c_str());
            return;
        }
        // Visit every cell, as a table's reader does.
        size_t bytes = 0;
        double sum = 0;
        for (size_t r = 0; r < sheet.RowCount(); ++r) {
            for (size_t c = 0; c < sheet.ColumnCount(); ++c) {
                // Every cell is visited, summing numbers and text lengths, so all of the reader's
                // values are used.
                const XlsmValue value = sheet.Cell(r, c);
                sum += value.number;
                bytes += value.text.size();
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(bytes);
    }
    // Items are rows, so items per second compare across the workbook benchmarks.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawLibzipTinyxml2(benchmark::State& state) {
    const std::string& path = TheWorkbook().path();
    // Only these four parts are unzipped and parsed, and the baseline does nothing with the trees
    // beyond keeping the root.
    const char* parts[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                           "xl/worksheets/sheet1.xml"};
    for (auto _ : state) {
        int code = 0;
        // The archive is opened each iteration, as a read by path must, so both sides pay for it.
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
        if (archive == nullptr) {
            state.SkipWithError("zip_open");
            return;
        }
        for (const char* name : parts) {
            // zip_stat gives the uncompressed size used for the buffer. A missing part, or one
            // that will not open, stops the benchmark after discarding the archive.
            zip_stat_t stat;
            zip_file_t* file = nullptr;
            if (zip_stat(archive, name, 0, &stat) != 0 ||
                (file = zip_fopen(archive, name, 0)) == nullptr) {
                state.SkipWithError(name);
                zip_discard(archive);
                return;
            }
            std::string bytes(stat.size, '\0');
            const zip_int64_t n = zip_fread(file, bytes.data(), bytes.size());
            zip_fclose(file);
            tinyxml2::XMLDocument doc;
            // A short read counts as failure, as does XML that tinyxml2 rejects.
            if (n != static_cast<zip_int64_t>(bytes.size()) ||
                doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) {
                state.SkipWithError(name);
                zip_discard(archive);
                return;
            }
            benchmark::DoNotOptimize(doc.RootElement());
        }
        // zip_discard closes the read-only archive without writing anything back.
        zip_discard(archive);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// One row of the workbook, as a game table keeps it.
struct BenchRecord {
    // Only the even slots of numbers and the odd slots of fractions are filled, by column parity;
    // texts fills all ten.
    int numbers[kColumns / 2] = {};
    double fractions[kColumns / 2] = {};
    std::string texts[kColumns / 2];
};

class Bench_E : public Talvik::Excel {
  public:
    // The name is looked up in the folder the ExcelManager was given; BM_ExcelTable points it at
    // the scratch folder first.
    Bench_E() : Excel("Bench_E.xlsm") {
        for (int c = 0; c < kColumns; ++c)
            names_.push_back((c < kColumns / 2 ? "value" : "text") + std::to_string(c));
    }

    // Cleared each iteration, so Size counts only the latest read.
    void Clear() override { rows_.clear(); }
    void ReadExcel() override {
        while (NotEnd()) {
            auto record = std::make_unique<BenchRecord>();
            // Each pass reads number column c and text column c + 10, so the ten passes cover all
            // 20 columns: c = 3 reads value3 as a double and text13.
            for (int c = 0; c < kColumns / 2; ++c) {
                if (c % 2 == 0)
                    record->numbers[c] = ToNumber<int>(names_[c].c_str());
                else
                    record->fractions[c] = ToNumber<double>(names_[c].c_str());
                record->texts[c] = ToString(names_[kColumns / 2 + c].c_str());
            }
            // Rows are keyed by column 0, which is r * 37 and so distinct for every row; a
            // repeated key would replace a record and fail the row count check.
            const int key = record->numbers[0];
            rows_[key] = std::move(record);
            // Next moves to the following row, and NotEnd ends the loop after the last.
            Next();
        }
    }
    size_t Size() const { return rows_.size(); }

  private:
    std::vector<std::string> names_;
    std::map<int, std::unique_ptr<BenchRecord>> rows_;
};

void BM_ExcelTable(benchmark::State& state) {
    // The ExcelManager is one process-wide instance that BundledData also sets, to Excel/; this
    // call points it at the scratch folder for this benchmark.
    Talvik::SSingleton<Talvik::ExcelManager>::Instance()->SetPath(TheWorkbook().folder().c_str());
    Bench_E table;
    for (auto _ : state) {
        table.Clear();
        try {
            table.Open();
            // Open, ReadExcel and Close run in that order each iteration; a DbError from any of
            // them stops the benchmark.
            table.ReadExcel();
            table.Close();
        } catch (const Talvik::DbError&) {
            state.SkipWithError("DB Error");
            return;
        }
        // A count other than kRows stops the benchmark, so a broken read is not timed as a fast
        // one.
        if (table.Size() != kRows) {
            state.SkipWithError("wrong row count");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RecordsetGetAllData(benchmark::State& state) {
    // The connection is a process-wide instance, opened on the workbook and closed again each
    // iteration.
    Talvik::SConnection* workbooks = Talvik::SSingleton<Talvik::SConnection, 1>::Instance();
    for (auto _ : state) {
        try {
            workbooks->OpenExcel(TheWorkbook().path().c_str(), false);
            Talvik::Data rows = workbooks->ReadExcelTable("Sheet1").GetAllData();
            workbooks->Close();
            // GetAllData's count must be kRows, the header row excluded.
            if (rows.GetNum() != kRows) {
                state.SkipWithError("wrong row count");
                return;
            }
            benchmark::DoNotOptimize(rows);
        } catch (const Talvik::DbError&) {
            state.SkipWithError("DB Error");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The whole bundled data set (27 workbooks and 13 XML files) loaded through the table
// managers, as "reload" does, beside reading and parsing the same files alone: the share
// of the load spent in zip and XML parsing against building the tables.
class BundledData {
  public:
    BundledData() {
        // Registration runs with the working folder at the data folder and then switches back,
        // since the manager's Excel/ path is relative; Load does the same.
        const std::filesystem::path old = std::filesystem::current_path();
        std::filesystem::current_path(KORVATH_DATA_DIR);
        excel_->SetPath("Excel/");
        RegisterExcelTables(excel_);
        RegisterXmlTables(xml_);
        std::filesystem::current_path(old);
        // Parse reads the .xlsm and .xml files found directly in the two folders, by full path,
        // with no change of folder.
        for (const auto& entry : std::filesystem::directory_iterator(Dir() / "Excel")) {
            if (entry.path().extension() == ".xlsm")
                workbooks_.push_back(entry.path().string());
        }
        for (const auto& entry : std::filesystem::directory_iterator(Dir() / "XML")) {
            if (entry.path().extension() == ".xml")
                xmlFiles_.push_back(entry.path().string());
        }
    }
    static std::filesystem::path Dir() { return KORVATH_DATA_DIR; }

    bool Load() {
        const std::filesystem::path old = std::filesystem::current_path();
        std::filesystem::current_path(KORVATH_DATA_DIR);
        // && stops at the first failure: when the workbooks fail to reload, the XML tables are not
        // reloaded.
        const bool ok = excel_->ReLoad() && xml_->ReLoad();
        std::filesystem::current_path(old);
        return ok;
    }

    bool Parse() const {
        // The new result comes first in each &&, so every file is read even after one fails.
        bool ok = true;
        for (const std::string& path : workbooks_) {
            Talvik::platform::XlsmSheet sheet;
            Talvik::platform::XlsmError error;
            // Each workbook's Sheet1 is read.
            ok = Talvik::platform::ReadXlsmSheet(path, "Sheet1", {}, &sheet, &error) && ok;
        }
        for (const std::string& path : xmlFiles_) {
            tinyxml2::XMLDocument doc;
            ok = doc.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS && ok;
        }
        return ok;
    }

  private:
    // These are the process-wide managers; the ExcelManager is the same one that BM_ExcelTable
    // repoints.
    Talvik::ExcelManager* excel_ = Talvik::SSingleton<Talvik::ExcelManager>::Instance();
    Talvik::XMLManager* xml_ = Talvik::SSingleton<Talvik::XMLManager>::Instance();
    std::vector<std::string> workbooks_;
    std::vector<std::string> xmlFiles_;
};

BundledData& TheBundledData() {
    // Constructed on first use, before the timed loop of whichever bundled benchmark runs first.
    static BundledData data;
    return data;
}

void BM_BundledDataLoad(benchmark::State& state) {
    BundledData& data = TheBundledData();
    for (auto _ : state) {
        // Each iteration reloads every registered table.
        if (!data.Load()) {
            state.SkipWithError("the bundled data did not load");
            return;
        }
    }
}

void BM_BundledDataParseOnly(benchmark::State& state) {
    const BundledData& data = TheBundledData();
    for (auto _ : state) {
        if (!data.Parse()) {
            state.SkipWithError("a bundled file did not parse");
            return;
        }
    }
}

// Without interleaving, benchmarks run in this order: the raw baseline first, and the bundled ones
// before BM_ExcelTable repoints the manager.
BENCHMARK(BM_RawLibzipTinyxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BundledDataLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BundledDataParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsmReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExcelTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsetGetAllData)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the program with status 1 before the workbook is written.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TheWorkbook();  // written before any timing
    korvath_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Every ratio is against a baseline from the same run; the last compares parsing alone against
    // the full bundled load.
    reporter.PrintRatio("BM_XlsmReader", "BM_RawLibzipTinyxml2",
                        "time per 10,000 x 20 workbook read");
    reporter.PrintRatio("BM_ExcelTable", "BM_RawLibzipTinyxml2",
                        "the workbook read into table records; target at most 2");
    reporter.PrintRatio("BM_RecordsetGetAllData", "BM_RawLibzipTinyxml2",
                        "the workbook read as one value");
    reporter.PrintRatio("BM_BundledDataParseOnly", "BM_BundledDataLoad",
                        "share of the whole bundled data load spent in zip and XML parsing "
                        "(the rest builds the 40 tables)");
    benchmark::Shutdown();
    return 0;
}
