#pragma once
// Judging Google Benchmark programs in the common format (BenchVerdict.h): a console reporter that
// also keeps every round's real and CPU time per benchmark ("Name/arg"), and turns a benchmark that
// stopped with an error (SkipWithError: a result that differed, or work that failed) into a failed
// result check. RunInRounds runs the benchmarks round by round, so that the two sides of a ratio
// are measured next to each other in every round.
#include "BenchVerdict.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace bench {

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(Verdicts& verdicts) : m_verdicts(verdicts) {}

    // RunInRounds starts the library once per benchmark and round: the machine and the table's
    // header are shown the first time only.
    bool ReportContext(const Context& context) override
    {
        if (m_contextShown)
            return true;
        m_contextShown = true;
        const bool ok = ConsoleReporter::ReportContext(context);
        name_field_width_ = std::max<std::size_t>(name_field_width_, 48);
        return ok;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty())
                key += "/" + run.run_name.args;
            if (run.error_occurred) {
                m_verdicts.CheckResult(false, key + ": " + run.error_message);
                continue;
            }
            m_times[key].push_back(run.GetAdjustedRealTime());
            m_cpuTimes[key].push_back(run.GetAdjustedCPUTime());
            for (const auto& [name, counter] : run.counters)
                m_counters[key + ":" + name].push_back(counter.value);
        }
    }

    // Per-repetition real times in the benchmark's own unit; empty when it did not run.
    const std::vector<double>& Times(const std::string& key) const
    {
        static const std::vector<double> none;
        const auto it = m_times.find(key);
        return it == m_times.end() ? none : it->second;
    }
    const std::vector<double>& Counter(const std::string& key, const std::string& name) const
    {
        static const std::vector<double> none;
        const auto it = m_counters.find(key + ":" + name);
        return it == m_counters.end() ? none : it->second;
    }

    // Per-round CPU times of the thread that ran the benchmark, in its own unit.
    const std::vector<double>& CpuTimes(const std::string& key) const
    {
        static const std::vector<double> none;
        const auto it = m_cpuTimes.find(key);
        return it == m_cpuTimes.end() ? none : it->second;
    }

    // Judges times(ours) / times(base), round by round. A benchmark that did not run is
    // judged a miss (its error, if any, is already a failed check).
    bool JudgeRatio(const std::string& goal, const std::string& ours, const std::string& base, double limit)
    {
        return m_verdicts.Judge(goal, Ratios(Times(ours), Times(base)), Better::Lower, limit);
    }

    // The same ratio shown for the reader, judged against nothing.
    void ReportRatio(const std::string& figure, const std::string& ours, const std::string& base)
    {
        m_verdicts.Report(figure, Ratios(Times(ours), Times(base)));
    }
    // The same for the CPU times (where the time goes when the real time holds waits for the disk).
    void ReportCpuRatio(const std::string& figure, const std::string& ours, const std::string& base)
    {
        m_verdicts.Report(figure, Ratios(CpuTimes(ours), CpuTimes(base)));
    }

private:
    Verdicts& m_verdicts;
    std::map<std::string, std::vector<double>> m_times;
    std::map<std::string, std::vector<double>> m_cpuTimes;
    bool m_contextShown = false;
    std::map<std::string, std::vector<double>> m_counters;
};

// Runs the benchmarks named in `order` ("Name" or "Name/arg", as the reporter keys them) once per
// round, in that order on even rounds and the reverse on odd ones, for `rounds` rounds. A ratio is
// judged round by round, so its two sides must run next to each other: list them side by side.
// Randomly interleaved repetitions (what this replaced) put the two sides of a ratio seconds apart,
// and a ratio of two moments of a busy machine measures the load's change, not the code; running
// the pair back to back, in both orders, lets a change of load hit both sides of each round alike,
// and the median over the rounds drops the round a burst hit in the middle.
inline void RunInRounds(int argc, char** argv, CollectingReporter& reporter, int rounds,
                        const std::vector<std::string>& order)
{
    int count = argc;
    benchmark::Initialize(&count, argv);
    // A filter given on the command line (to profile one case, say) runs in place of the order.
    const std::string filter = benchmark::GetBenchmarkFilter();
    const bool filtered = !filter.empty() && filter != "." && filter != "all";
    for (int round = 0; round < rounds; ++round) {
        if (filtered) {
            benchmark::RunSpecifiedBenchmarks(&reporter, filter);
            continue;
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::string& key = order[round % 2 == 0 ? i : order.size() - 1 - i];
            benchmark::RunSpecifiedBenchmarks(&reporter, "^" + key + "(/|$)");
        }
    }
    benchmark::Shutdown();
}

}  // namespace bench
