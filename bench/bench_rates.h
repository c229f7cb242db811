// Shared by the Google Benchmark programs: a reporter that keeps each benchmark's median
// rate, the table of kernels judged against baselines measured in the same run, and the
// processor path the kernels run on.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "os/kernel_paths.h"

// Keeps the console output and collects each benchmark's rate (bytes/s or items/s): the
// median aggregate when repetitions are reported, else the median of the runs seen.
class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> rates;
    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            auto bytes = run.counters.find("bytes_per_second");
            auto items = run.counters.find("items_per_second");
            const auto found = bytes != run.counters.end() ? bytes : items;
            if (found == run.counters.end()) continue;
            if (run.run_type == Run::RT_Iteration)
                rates[name].push_back(found->second.value);
            else if (run.aggregate_name == "median")
                medians[name] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double median(const std::string &name) const {
        if (auto m = medians.find(name); m != medians.end()) return m->second;
        auto it = rates.find(name);
        if (it == rates.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

// A kernel's rate must reach `required` times its baseline's; an informational target is
// printed but never fails the run.
struct RateTarget {
    const char *kernel, *unit, *baseline, *baseline_unit;
    double required;
    bool informational;
};

// Runs the benchmarks given on the command line and prints each target's ratio. Returns 0
// when every target that ran was met, 2 otherwise, 1 for unknown arguments.
template <size_t count>
int run_rate_targets(int argc, char **argv, const RateTarget (&targets)[count]) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateReporter reporter;
    const uint32_t widest = kernel_path_supported();
    std::printf("Kernel path: %s, the widest this processor and system support; benchmarks "
                "named /SSE2 or /AVX2 force that path\n",
                kernel_path_name(widest));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    select_kernel_path(widest);

    std::printf("\n%-38s %14s  %-22s %14s  %7s  %8s\n", "kernel (median rate)", "rate",
                "baseline", "rate", "ratio", "target");
    int missed = 0;
    for (const RateTarget &t : targets) {
        const double rate = reporter.median(t.kernel), base = reporter.median(t.baseline);
        if (rate == 0 || base == 0) continue;   // filtered out or failed
        const double ratio = rate / base;
        const bool met = ratio >= t.required;
        if (!met && !t.informational) ++missed;
        std::printf("%-38s %9.1f M%-4s  %-22s %9.1f M%-4s  %7.3f  >= %5.3f %s\n", t.kernel + 3,
                    rate / 1e6, t.unit, t.baseline + 3, base / 1e6, t.baseline_unit, ratio,
                    t.required, t.informational ? (met ? "(info) met" : "(info) missed")
                                                : (met ? "met" : "MISSED"));
    }
    return missed == 0 ? 0 : 2;
}

// Runs a kernel benchmark on `path` (kernel_path_count: the widest supported), and the
// widest again afterwards.
struct PathScope {
    explicit PathScope(uint32_t path) { select_kernel_path(path); }
    ~PathScope() { select_kernel_path(kernel_path_count); }
};
