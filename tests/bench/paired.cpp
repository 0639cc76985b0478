/*
 * Times a baseline and the code measured side by side inside Google Benchmark, then prints a
 * summary once every benchmark has run. RunPaired alternates the two in each iteration, reports
 * the subject's time as the iteration's time, and leaves median rates and a ratio in the counters.
 * SetPeakGrowth only stores counters. RunBenchmarksWithSummary runs the benchmarks through a
 * reporter that keeps the name, label and counters of each successful iteration run. PrintRatios
 * and PrintPeaks then read only those kept results.
 */
#include "bench/paired.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // Worked example: {4,1,3,2} sorts to {1,2,3,4} and gives (2+3)/2 = 2.5, while an odd count of
    // 3 gives the element at index 1. An empty input returns 0, which RunPaired treats as no data.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Seconds one run of work takes, or a negative number when it failed.
double Timed(const std::function<void()>& before, const std::function<bool()>& work)
{
    // The hook runs before the start time is taken, so its work is never counted.
    if (before) before();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = work();
    const auto stop = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    // Failure is -1 rather than a time, and every caller tests it with < 0.
    return ok ? std::chrono::duration<double>(stop - start).count() : -1;
}

// ---- The summary ----

struct RESULT {
    std::string name;    // the benchmark's full name
    std::string family;  // its function's name
    std::string label;
    benchmark::UserCounters counters;
};

// The console's table as usual, and every finished run kept for the summary.
class SUMMARYREPORTER : public benchmark::ConsoleReporter {
public:
    std::vector<RESULT> results;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregate rows (mean, median of repetitions) and failed runs are skipped, so each
            // repetition is kept exactly once for the summary's own median.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // The name without the "iterations:", "repeats:" and "manual_time" parts.
            benchmark::BenchmarkName name = run.run_name;
            // Clearing these parts gives every repetition of one benchmark the same name, which
            // PrintRatios groups by.
            name.iterations.clear();
            name.repetitions.clear();
            name.time_type.clear();
            results.push_back(RESULT{name.str(), name.function_name, run.report_label, run.counters});
        }
    }
};

bool Has(const RESULT& r, const char* counter)
{
    return r.counters.find(counter) != r.counters.end();
}

double Get(const RESULT& r, const char* counter)
{
    return r.counters.at(counter).value;
}

// The ratios, in the order they ran; repetitions of one benchmark give their median.
void PrintRatios(const std::vector<RESULT>& results)
{
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> ratios;
    std::map<std::string, std::string> labels;
    for (const RESULT& r : results) {
        if (!Has(r, "ratio")) continue;
        // The map sorts by name, so the vector keeps the order of first appearance.
        if (!ratios.count(r.name)) order.push_back(r.name);
        ratios[r.name].push_back(Get(r, "ratio"));
        labels[r.name] = r.label;
    }
    if (order.empty()) return;
    printf("\nThroughput of the code over its baseline's, measured in the same run (1.00: as fast):\n");
    for (const std::string& name : order) {
        const double ratio = Median(ratios[name]);
        // For example, a ratio of 1.25 prints as 0.80 times the baseline's time.
        printf("  %-40s %6.3f  (%.2f x the baseline's time)", name.c_str(), ratio, ratio > 0 ? 1 / ratio : 0.0);
        if (ratios[name].size() > 1) printf("  median of %zu", ratios[name].size());
        double goal = 0;
        // RunPaired's label is "goal " plus the goal text, so "goal >= 0.9" parses 0.9. Any other
        // text, or no label, prints no goal.
        if (sscanf(labels[name].c_str(), "goal >= %lf", &goal) == 1) {
            printf("  goal >= %.2f: %s", goal, ratio >= goal ? "met" : "NOT MET");
        } else {
            printf("  (no goal)");
        }
        printf("\n");
    }
}

// The peak memory figures of each family, and the spread between its sizes.
void PrintPeaks(const std::vector<RESULT>& results)
{
    std::vector<std::string> families;
    std::map<std::string, std::vector<const RESULT*>> members;
    for (const RESULT& r : results) {
        if (!Has(r, "peak_growth_KiB")) continue;
        if (!members.count(r.family)) families.push_back(r.family);
        members[r.family].push_back(&r);
    }
    for (const std::string& family : families) {
        printf("\nPeak resident memory growth of %s:\n", family.c_str());
        // A goal of -1 means none. When members disagree, the last member's spread_goal_KiB wins.
        double low = 0, high = 0, goal = -1;
        bool first = true;
        for (const RESULT* r : members[family]) {
            const double kib = Get(*r, "peak_growth_KiB");
            printf("  %-40s %8.0f KiB\n", r->name.c_str(), kib);
            // The first member seeds both bounds, so a single member has a spread of 0.
            low = first ? kib : std::min(low, kib);
            high = first ? kib : std::max(high, kib);
            first = false;
            if (Has(*r, "spread_goal_KiB")) goal = Get(*r, "spread_goal_KiB");
        }
        printf("  %-40s %8.0f KiB", "largest minus smallest", high - low);
        if (goal >= 0) printf("  goal <= %.0f KiB: %s", goal, high - low <= goal ? "met" : "NOT MET");
        printf("\n");
    }
}

}  // namespace

void RunPaired(benchmark::State& state, const PAIR& pair, int64_t bytesPerRound, const char* goal)
{
    if (goal) state.SetLabel(std::string("goal ") + goal);
    // Both sides run once before any timing, and a failure there skips the benchmark with no
    // counters.
    if (Timed(pair.beforeBaseline, pair.baseline) < 0 || Timed(pair.beforeSubject, pair.subject) < 0) {
        state.SkipWithError("the warm-up round failed");
        return;
    }
    std::vector<double> baseline, subject, ratios;
    bool baselineFirst = true;
    for (auto _ : state) {
        double b = 0, s = 0;
        if (baselineFirst) {
            b = Timed(pair.beforeBaseline, pair.baseline);
            s = Timed(pair.beforeSubject, pair.subject);
        } else {
            s = Timed(pair.beforeSubject, pair.subject);
            b = Timed(pair.beforeBaseline, pair.baseline);
        }
        // Flipping the order each round stops either side from always running second.
        baselineFirst = !baselineFirst;
        if (b < 0 || s < 0) {
            state.SkipWithError(b < 0 ? "the baseline failed" : "the code measured failed");
            break;
        }
        // This reports the subject's time as the iteration's time, so the benchmark must use
        // UseManualTime().
        state.SetIterationTime(s);
        baseline.push_back(b);
        subject.push_back(s);
        // A zero subject time is left out to avoid dividing by zero. For example, b=0.02 s and
        // s=0.01 s give a ratio of 2.0.
        if (s > 0) ratios.push_back(b / s);
    }
    const double b = Median(baseline), s = Median(subject);
    // After a failure and break, the vectors may be empty, and no counters are set.
    if (b <= 0 || s <= 0 || ratios.empty()) return;
    if (bytesPerRound > 0) {
        // For example, 10 MiB per round with a median of 0.5 s gives 20 MiB/s.
        const double mib = static_cast<double>(bytesPerRound) / (1024.0 * 1024.0);
        state.counters["baseline_MiB/s"] = mib / b;
        state.counters["MiB/s"] = mib / s;
    } else {
        state.counters["baseline_per_s"] = 1 / b;
        state.counters["per_s"] = 1 / s;
    }
    state.counters["ratio"] = Median(ratios);
}

void SetPeakGrowth(benchmark::State& state, double kib, double goalKiB)
{
    state.counters["peak_growth_KiB"] = kib;
    state.counters["spread_goal_KiB"] = goalKiB;
}

int RunBenchmarksWithSummary(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the process with status 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SUMMARYREPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Flushing on both sides of the summary keeps its printf output after the console table.
    fflush(stdout);
    PrintRatios(reporter.results);
    PrintPeaks(reporter.results);
    fflush(stdout);
    return 0;
}
