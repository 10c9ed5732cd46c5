#pragma once
// Judging Google Benchmark programs in the common format (BenchVerdict.h): a console reporter that
// also keeps every repetition's real time per benchmark ("Name/arg"), and turns a benchmark that
// stopped with an error (SkipWithError: a result that differed, or work that failed) into a failed
// result check.
#include "BenchVerdict.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(Verdicts& verdicts) : m_verdicts(verdicts) {}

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

    // Judges times(ours) / times(base), repetition by repetition. A benchmark that did not run is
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

private:
    Verdicts& m_verdicts;
    std::map<std::string, std::vector<double>> m_times;
    std::map<std::string, std::vector<double>> m_counters;
};

// Runs the registered benchmarks with their repetitions randomly interleaved, so a burst of other
// load hits every side alike.
inline void RunInterleaved(int argc, char** argv, CollectingReporter& reporter)
{
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

}  // namespace bench
