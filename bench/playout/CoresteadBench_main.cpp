// Judges the playlist and XML benchmarks of the base library (CuefolioFile_bench.cpp,
// CXmlParser_bench.cpp) in the common format.
//
// The list store no longer stands on QDom (it reads and writes through pugixml at 0.1-0.4x of QDom's
// cost), so a goal against QDom could not fail: the store's speed is judged against bare pugixml in
// GearbinPugixml_bench, and the QDom figures stay here only as a reference for the reader.
#include "BenchReporter.h"

int main(int argc, char** argv)
{
    bench::Verdicts verdicts("Corestead_bench");
    bench::CollectingReporter reporter(verdicts);
    bench::RunInterleaved(argc, argv, reporter);
    reporter.ReportRatio("list save vs bare QDom build and write, 10,000 items", "StoreSave/10000", "QDomBuildAndSerialise/10000");
    reporter.ReportRatio("list load vs bare QDom parse, 10,000 items", "StoreLoad/10000", "QDomParse/10000");
    reporter.JudgeRatio("list save growth 20,000 vs 10,000 items", "StoreSave/20000", "StoreSave/10000", 2.2);
    reporter.JudgeRatio("list load growth 20,000 vs 10,000 items", "StoreLoad/20000", "StoreLoad/10000", 2.2);
    reporter.JudgeRatio("XML write and save growth 16,384 vs 4,096 items", "WriteAndSave/16384", "WriteAndSave/4096", 4.4);
    reporter.JudgeRatio("XML load and read growth 16,384 vs 4,096 items", "LoadAndRead/16384", "LoadAndRead/4096", 4.4);
    return verdicts.ExitCode();
}
