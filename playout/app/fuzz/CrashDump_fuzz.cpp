// libFuzzer target: a crash dump as the next start finds it in DumpFile/ (whatever a dying process
// or a full disk left there): the header lines, the copy of /proc/self/maps and the raw frames. The
// start decodes it into exactly one trace beside it and one message for the operator; no dump may
// crash the start that reads it.
#include "Airvane/CrashDump.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir* g_dir = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static log4cplus::Initializer initializer;
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    static QTemporaryDir dir;
    g_dir = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString dump = g_dir->filePath(QStringLiteral("Airvane-1.0-svn1-20261217-101010-1-1.dmp"));
    const QString trace = g_dir->filePath(QStringLiteral("Airvane-1.0-svn1-20261217-101010-1-1.trace"));
    {
        QFile file(dump);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const std::vector<airvane::DumpReport> reports = airvane::DecodeNewDumps(g_dir->path());
    if (reports.size() != 1 || !QFile::exists(trace))
        std::abort();  // every dump gets its trace and its message
    if (airvane::DumpMessage(reports.front()).size() > 1024)
        std::abort();
    if (!airvane::DecodeNewDumps(g_dir->path()).empty())
        std::abort();  // decoded once only
    QFile::remove(dump);
    QFile::remove(trace);
    return 0;
}
