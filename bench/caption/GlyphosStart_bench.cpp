// Start to ready of the caption editor: from the call into the program until its window shows with
// its panels created and the default layout applied, offscreen on a copy of the editor's run folder
// (the panels of the build's Glyphos/plugin/, its tables and RuDiz.cfg). The designer restarts the
// editor after every crash or settings change, so this is time spent waiting.
//
// Result check: every round started every panel library of the folder and closed with exit code 0.
// Goal: median start to ready <= 2000 ms.
#include "BenchVerdict.h"
#include "Glyphos/GlyphosMain.h"
#include "Glyphos/PanelRegistry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString kEditorDir = QString::fromUtf8(AIRVANE_RUN_DIR "/Glyphos");

// Copies what the editor reads at start; the number of panel libraries copied, -1 on failure.
int PrepareFolder(const QString& path)
{
    QDir dir(path);
    if (!dir.mkpath(QStringLiteral("plugin")) || !dir.mkpath(QStringLiteral("UI")))
        return -1;
    for (const char* name : {"RuDiz.cfg", "Lexipan.lang", "Lexipat.lang", "Lexipen.lang"})
        if (!QFile::copy(kEditorDir + QLatin1Char('/') + QLatin1String(name), dir.filePath(QLatin1String(name))))
            return -1;
    int panels = 0;
    const QDir plugins(kEditorDir + QStringLiteral("/plugin"));
    for (const QString& name : plugins.entryList({QStringLiteral("*.so")}, QDir::Files)) {
        if (!QFile::copy(plugins.filePath(name), dir.filePath(QStringLiteral("plugin/") + name)))
            return -1;
        ++panels;
    }
    return panels;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Verdicts verdicts("GlyphosStart_bench");
    QTemporaryDir dir;
    const int panels = dir.isValid() ? PrepareFolder(dir.path()) : -1;
    if (!verdicts.CheckResult(panels >= 0, "the run folder copy could not be made"))
        return verdicts.ExitCode();
    std::printf("panel libraries in the run folder: %d\n", panels);

    constexpr int kRounds = 7;
    std::vector<double> readyMs;
    char* noArguments[] = {argv[0], nullptr};
    for (int round = 0; round < kRounds; ++round) {
        glyphos::GlyphosRunOptions options;
        options.programFolder = dir.path();
        options.frame.showBox = [](const QString&, const QString&, unsigned int) { return 1L; };
        options.frame.restoreWindowState = false;
        QElapsedTimer started;
        double ready = -1.0;
        int started_panels = 0;
        options.onReady = [&](glyphos::CMainFrame& frame) {
            ready = static_cast<double>(started.nsecsElapsed()) / 1e6;
            for (const QString& name : frame.Registry().Keys())
                started_panels += frame.Registry().Target(name) != nullptr ? 1 : 0;
            frame.close();
        };
        started.start();
        const int exitCode = glyphos::RunGlyphos(1, noArguments, options);
        if (!verdicts.CheckResult(exitCode == 0 && ready >= 0.0 && started_panels == panels,
                                  "round " + std::to_string(round) + " did not start every panel and close cleanly"))
            return verdicts.ExitCode();
        readyMs.push_back(ready);
    }
    verdicts.Judge("start to ready ms", readyMs, bench::Better::Lower, 2000.0);
    return verdicts.ExitCode();
}
