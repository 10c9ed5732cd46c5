#pragma once
// The common way every benchmark program judges what it measured, so that scripts/run-bench.sh
// can read them all alike.
//
// A program first checks that its side and its baseline produced the same result (CheckResult);
// a failed check is a broken benchmark or a broken library, not a slow one. Then it times the two
// sides in interleaved rounds, so a burst of other load hits both alike, and judges each goal once
// (Judge). Output lines:
//   check FAILED <program>: <what differed>
//   ratio <program> <goal name>: median <m> (spread <lo>..<hi> over <n> rounds), goal <op> <g>
//   verdict PASS|MISS <program>: <goal name>
//   report <program> <figure>: median <m> (spread <lo>..<hi> over <n> rounds)
// A report line is a figure shown for the reader (where the time goes, a side measured for
// comparison) and judges nothing: a figure with no goal must never be printed as a PASS.
// The exit code (ExitCode) is 0 when the program ran, whatever the verdicts, and kCheckFailed when
// any result check failed: speed depends on the machine, results do not.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kCheckFailed = 2;

enum class Better { Invalid = 0, Lower, Higher };

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
    std::size_t count = 0;
};

inline Spread SpreadOf(std::vector<double> samples)
{
    Spread s;
    if (samples.empty())
        return s;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    s.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    s.low = samples.front();
    s.high = samples.back();
    s.count = n;
    return s;
}

inline double Median(std::vector<double> samples) { return SpreadOf(std::move(samples)).median; }

// Per-round ratios a[i] / b[i] of two series measured in the same rounds.
inline std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (b[i] != 0)
            out.push_back(a[i] / b[i]);
    return out;
}

// Percentile p (0..1) by the nearest-rank rule; 0 for no samples.
template <typename T>
double Percentile(std::vector<T> samples, double p)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    std::size_t rank = static_cast<std::size_t>(p * static_cast<double>(samples.size()) + 0.999999);
    rank = std::clamp<std::size_t>(rank, 1, samples.size());
    return static_cast<double>(samples[rank - 1]);
}

class Verdicts {
public:
    explicit Verdicts(std::string program) : m_program(std::move(program)) {}

    // Compares the two sides' results before anything is timed. Returns `same` so callers can
    // skip timing a side whose result is wrong.
    bool CheckResult(bool same, const std::string& what)
    {
        if (!same) {
            m_checkFailed = true;
            std::printf("check FAILED %s: %s\n", m_program.c_str(), what.c_str());
            std::fflush(stdout);
        }
        return same;
    }

    // Judges the median of the samples against the goal and prints the ratio line and the verdict.
    bool Judge(const std::string& goal, const std::vector<double>& samples, Better better, double limit)
    {
        const Spread s = SpreadOf(samples);
        const bool pass = s.count > 0 && (better == Better::Lower ? s.median <= limit : s.median >= limit);
        std::printf("ratio %s %s: median %.3f (spread %.3f..%.3f over %zu rounds), goal %s %.3f\n", m_program.c_str(),
                    goal.c_str(), s.median, s.low, s.high, s.count, better == Better::Lower ? "<=" : ">=", limit);
        return Record(goal, pass);
    }

    // A goal judged on one figure that has no spread (a count, a maximum over the whole run).
    bool JudgeValue(const std::string& goal, double value, Better better, double limit)
    {
        const bool pass = better == Better::Lower ? value <= limit : value >= limit;
        std::printf("value %s %s: %.3f, goal %s %.3f\n", m_program.c_str(), goal.c_str(), value,
                    better == Better::Lower ? "<=" : ">=", limit);
        return Record(goal, pass);
    }

    // A figure without a goal: printed beside the verdicts, never counted as one.
    void Report(const std::string& figure, const std::vector<double>& samples)
    {
        const Spread s = SpreadOf(samples);
        std::printf("report %s %s: median %.3f (spread %.3f..%.3f over %zu rounds)\n", m_program.c_str(),
                    figure.c_str(), s.median, s.low, s.high, s.count);
        std::fflush(stdout);
    }

    bool CheckFailed() const noexcept { return m_checkFailed; }
    int ExitCode() const noexcept { return m_checkFailed ? kCheckFailed : 0; }

private:
    bool Record(const std::string& goal, bool pass)
    {
        std::printf("verdict %s %s: %s\n", pass ? "PASS" : "MISS", m_program.c_str(), goal.c_str());
        std::fflush(stdout);
        return pass;
    }

    std::string m_program;
    bool m_checkFailed = false;
};

// Wall time of one call in milliseconds.
template <typename F>
double TimeMs(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
