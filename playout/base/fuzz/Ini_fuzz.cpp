// libFuzzer target: INI files ("LockScreen.ini", "BreakPoint.ini", the switcher command tables) as
// a user or an older machine left them. Reading any file works; a write changes the one entry it
// names and leaves every other section as it read; what was written reads back; removing every
// section leaves none. The last byte of the input chooses the value written (its length, taken from
// the input's tail), so values with blanks, quotes and any characters are tried too.
#include "Corestead/config/CIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace {

struct Fixture {
    Fixture()
    {
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
        ini.SetFilePath(dir.filePath(QStringLiteral("Fuzz.ini")));
    }
    log4cplus::Initializer logInit;
    // Saves are synced to disk; in memory they cost far less, and the fuzzer runs many more inputs.
    QTemporaryDir dir{QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/airvane-fuzz-XXXXXX") : QDir::tempPath() + QStringLiteral("/airvane-fuzz-XXXXXX")};
    CIni ini;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

using Sections = std::map<QString, std::pair<QStringList, QStringList>>;

// Every section's lines, by lower-case name; only the first of sections with one name counts.
Sections ReadAll(const CIni& ini, QStringList& names)
{
    Sections all;
    ini.GetSections(names);
    for (const QString& name : names) {
        const QString folded = name.toLower();
        if (all.count(folded) != 0)
            continue;
        auto& [keys, values] = all[folded];
        ini.GetKeyValues(keys, values, name);
        if (keys.size() != values.size())
            std::abort();
        for (const QString& key : keys)
            if (!key.isEmpty())
                ini.GetValue(name, key);
    }
    return all;
}

QString Expected(const QString& value)
{
    QString v = value.trimmed();
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v.left(CIni::kMaxValueChars);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fixture& f = TheFixture();
    {
        QFile file(f.ini.GetFileName());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QStringList names;
    const Sections before = ReadAll(f.ini, names);

    // The write: into the file's first section and its first key when it has them.
    const QString section = names.isEmpty() || names[0].trimmed().isEmpty() ? QStringLiteral("Fuzz") : names[0];
    QString key = QStringLiteral("Key");
    if (const auto it = before.find(section.toLower()); it != before.end())
        for (const QString& k : it->second.first)
            if (!k.trimmed().isEmpty()) {
                key = k;
                break;
            }
    const std::size_t valueBytes = size == 0 ? 0 : std::min<std::size_t>(data[size - 1] % 64, size - 1);
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(data + size - 1 - valueBytes),
                                            static_cast<qsizetype>(valueBytes));
    if (f.ini.SetValue(section, key, value)) {
        if (f.ini.GetValue(section, key) != Expected(value))
            std::abort();
        QStringList namesAfter;
        const Sections after = ReadAll(f.ini, namesAfter);
        for (const auto& [name, lines] : before) {
            if (name == section.toLower())
                continue;
            const auto it = after.find(name);
            if (it == after.end() || it->second != lines)
                std::abort();  // a write touched another section
        }
    }
    f.ini.DelKey(section, key);
    if (f.ini.DelAllSections() == 0) {
        QStringList left;
        if (f.ini.GetSections(left) != 0)
            std::abort();  // "all removed" while sections remain
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    TheFixture();
    return 0;
}
