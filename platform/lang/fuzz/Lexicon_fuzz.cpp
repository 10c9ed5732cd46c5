// libFuzzer target: a language table ("Lexipan.lang" and its siblings) read from the program folder.
// Any bytes give a table (malformed lines are reported and skipped); every text and menu it holds
// can be looked up and walked.
#include "Lexicon/Lexicon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using platform::Lexicon;
using platform::LexiconMenuEntry;

namespace {

struct Fixture {
    Fixture()
    {
        // Every skipped line is logged; at fuzzing speed that is noise.
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
        path = dir.filePath(QStringLiteral("Lexipen.lang"));
    }
    log4cplus::Initializer logInit;
    QTemporaryDir dir;
    QString path;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

std::size_t Walk(const std::vector<LexiconMenuEntry>& entries)
{
    std::size_t count = 0;
    for (const auto& entry : entries) {
        if (entry.kind == LexiconMenuEntry::Kind::Invalid)
            std::abort();
        if (entry.kind != LexiconMenuEntry::Kind::Popup && !entry.children.empty())
            std::abort();
        count += 1 + Walk(entry.children);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fixture& f = TheFixture();
    {
        QFile file(f.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QStringList problems;
    const auto table = Lexicon::LoadFile(f.path, &problems);
    if (!table)
        std::abort();  // the file is there: it must open
    // A few lookups, hits and misses; every menu walked to its leaves.
    for (unsigned int id : {0u, 1u, 10010u, 10100u, 4294967295u}) {
        if (table->HasText(id) != !table->Text(id).isNull())
            std::abort();
        if (const auto* menu = table->Menu(id)) {
            if (menu->id != id)
                std::abort();
            Walk(menu->entries);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    TheFixture();
    return 0;
}
