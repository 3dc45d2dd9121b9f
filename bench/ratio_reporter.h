#pragma once
// The console reporter of the benchmarks, keeping each benchmark's time per iteration so
// a program can print its ratios against a baseline measured in the same run. Used by
// the benchmark's own thread only.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvath_bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        // With repetitions the median stands for the benchmark; otherwise its one run.
        for (const Run& run : reports) {
            if (run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = run.GetAdjustedRealTime();
                medians_.insert(name);
            } else if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0) {
                times_[name] = run.GetAdjustedRealTime();
            }
        }
    }

    // "name / baseline: ratio (what; below 1 is faster)", when both ran.
    void PrintRatio(const char* name, const char* baseline, const char* what) const {
        auto a = times_.find(name);
        auto b = times_.find(baseline);
        if (a == times_.end() || b == times_.end() || b->second <= 0)
            return;
        std::printf("%s / %s: %.3f (%s; below 1 is faster)\n", name, baseline,
                    a->second / b->second, what);
    }

  private:
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

}  // namespace korvath_bench
