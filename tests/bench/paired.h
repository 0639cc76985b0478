// Benchmarks that time a baseline beside the code they measure, in the same run, and report
// how the two compare. The absolute times on a shared or busy machine say little; the ratio of
// two things measured together, round by round, holds.
#ifndef KV_BENCH_PAIRED_H
#define KV_BENCH_PAIRED_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

struct PAIR {
    std::function<bool()> baseline;  // the work the code is measured against
    std::function<bool()> subject;   // the code measured
    // Untimed, before each timed run of the baseline / the subject (e.g. removing the files
    // the last run wrote); either may be empty.
    std::function<void()> beforeBaseline;
    std::function<void()> beforeSubject;
};

// One untimed warm-up round of both, then one round per benchmark iteration: the baseline and
// the subject each run once, back to back in alternating order, each timed on its own by the
// wall clock. The subject's time is the iteration's time, so the benchmark must
// UseManualTime(). At the end the counters hold:
//   baseline_MiB/s and MiB/s   throughput of each in its median run, when bytesPerRound > 0,
//   baseline_per_s and per_s   runs per second of each in its median run, when it is 0,
//   ratio                      the subject's throughput over the baseline's: the median over
//                              the rounds of the baseline's time over the subject's, so that
//                              each round compares two runs made under the same load.
// goal, e.g. ">= 0.9", goes into the label and the summary; null for none. A run that returns
// false stops the benchmark with an error.
void RunPaired(benchmark::State& state, const PAIR& pair, int64_t bytesPerRound, const char* goal);

// The benchmark's peak memory growth in KiB (counter peak_growth_KiB). The summary lists it
// with the figures of the other sizes of the same benchmark and requires the largest minus the
// smallest to be at most goalKiB.
void SetPeakGrowth(benchmark::State& state, double kib, double goalKiB);

// Initialises the library from the command line, runs the selected benchmarks with the
// console's table, then prints the summary: every ratio with its goal, every peak memory
// growth and how far apart they are. Returns the process's exit status.
int RunBenchmarksWithSummary(int argc, char** argv);

#endif
