// Judges the playlist and XML benchmarks of the base library (CuefolioFile_bench.cpp,
// CXmlParser_bench.cpp) in the common format.
//
// The list store no longer stands on QDom (it reads and writes through pugixml at 0.1-0.4x of QDom's
// cost), so a goal against QDom could not fail: the store's speed is judged against bare pugixml in
// GearbinPugixml_bench, and the QDom figures stay here only as a reference for the reader.
//
// A growth ratio compares the same work at two sizes: both sizes run back to back in every round
// (RunInRounds), and each goal is judged on the median of the rounds' ratios. The ratios of the
// threads' CPU time are shown beside: a save's real time also waits for the disk (the file is
// flushed before it replaces the list), which a busy disk stretches whatever the item count.
#include "BenchReporter.h"

int main(int argc, char** argv)
{
    bench::Verdicts verdicts("Corestead_bench");
    bench::CollectingReporter reporter(verdicts);
    constexpr int kRounds = 7;
    bench::RunInRounds(argc, argv, reporter, kRounds,
                       {"StoreSave/10000", "StoreSave/20000", "QDomBuildAndSerialise/10000", "QDomSerialise/10000",
                        "StoreLoad/10000", "StoreLoad/20000", "QDomParse/10000", "WriteAndSave/4096",
                        "WriteAndSave/16384", "LoadAndRead/4096", "LoadAndRead/16384"});
    reporter.ReportRatio("list save vs bare QDom build and write, 10,000 items", "StoreSave/10000", "QDomBuildAndSerialise/10000");
    reporter.ReportRatio("list load vs bare QDom parse, 10,000 items", "StoreLoad/10000", "QDomParse/10000");
    reporter.JudgeRatio("list save growth 20,000 vs 10,000 items", "StoreSave/20000", "StoreSave/10000", 2.2);
    reporter.JudgeRatio("list load growth 20,000 vs 10,000 items", "StoreLoad/20000", "StoreLoad/10000", 2.2);
    reporter.JudgeRatio("XML write and save growth 16,384 vs 4,096 items", "WriteAndSave/16384", "WriteAndSave/4096", 4.4);
    reporter.JudgeRatio("XML load and read growth 16,384 vs 4,096 items", "LoadAndRead/16384", "LoadAndRead/4096", 4.4);
    reporter.ReportCpuRatio("list save growth in CPU time", "StoreSave/20000", "StoreSave/10000");
    reporter.ReportCpuRatio("list load growth in CPU time", "StoreLoad/20000", "StoreLoad/10000");
    reporter.ReportCpuRatio("XML write and save growth in CPU time", "WriteAndSave/16384", "WriteAndSave/4096");
    reporter.ReportCpuRatio("XML load and read growth in CPU time", "LoadAndRead/16384", "LoadAndRead/4096");
    return verdicts.ExitCode();
}
