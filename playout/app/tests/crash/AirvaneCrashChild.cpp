// Crashes on purpose with the crash handler installed, for the crash-dump tests:
//   AirvaneCrashChild <root folder> null|abort|overflow|terminate|startup
// "startup" builds the main frame on the root folder and crashes inside the base's start-up (the
// as-run logger's creation), with no handler of its own: the frame's must already be there.
#include "Airvane/CMainFrame.h"
#include "Airvane/CrashDump.h"

#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

volatile int* g_null = nullptr;

// The undefined-behaviour sanitizer would stop at the null read itself; the signal is under test.
[[gnu::noinline, gnu::no_sanitize_undefined]] int ReadAddressZero()
{
    return *g_null;
}

volatile bool g_deeper = true;  // always true; the compiler cannot prove the recursion endless

[[gnu::noinline]] int Recurse(int depth)
{
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    block[sizeof block - 1] = block[0];
    if (!g_deeper)
        return depth;
    return Recurse(depth + 1) + block[sizeof block - 1];  // not a tail call
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <root> null|abort|overflow|terminate|startup\n", argv[0]);
        return 2;
    }
    if (std::strcmp(argv[2], "startup") == 0) {
        QApplication app(argc, argv);
        airvane::MainFrameOptions options;
        options.programFolder = QString::fromLocal8Bit(argv[1]);
        options.settingsFile = options.programFolder + QStringLiteral("/window.ini");
        options.showBox = [](const QString&, const QString&, unsigned int) { return 1L; };
        options.hooks.createPlayLogger = [](CDCBaseOutFrame&) -> playout::HookOwned<CPlayLogger> {
            ReadAddressZero();
            return playout::NoObject<CPlayLogger>();
        };
        CMainFrame frame(std::move(options));
        frame.OnCreate({});
        return 4;
    }
    airvane::DumpInfo dumps(QString::fromLocal8Bit(argv[1]), "2.1.0.0", "3855:3856");
    const char* mode = argv[2];
    if (std::strcmp(mode, "null") == 0)
        return ReadAddressZero();
    if (std::strcmp(mode, "abort") == 0)
        std::abort();
    if (std::strcmp(mode, "overflow") == 0)
        return Recurse(0);
    if (std::strcmp(mode, "terminate") == 0)
        throw std::runtime_error("nobody catches this");
    return 3;
}
