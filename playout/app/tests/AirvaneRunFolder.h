#pragma once
// A copy of the built run folder for the program's tests, in-process or as a process of its own: the
// configuration as shipped with its own ports and a recorded power-off, the language and switcher
// tables, the card inventory and the playlist plug-in, a list folder, and the demo's clips on demand.
#include "Airvane/AirvaneMain.h"
#include "Corestead/frame/MessageBox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace airvane_test {

using namespace airvane;

inline const QString kRunDir = QString::fromUtf8(AIRVANE_RUN_DIR);

inline quint16 FreePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

inline void SetValue(QByteArray& cfg, const char* key, const QByteArray& value)
{
    const QByteArray start = QByteArray("<") + key + " value=\"";
    const qsizetype at = cfg.indexOf(start);
    ASSERT_GE(at, 0) << key;
    const qsizetype end = cfg.indexOf('"', at + start.size());
    cfg.replace(at + start.size(), end - at - start.size(), value);
}

// One list item as the playlist files hold it: a clip of the demo media folder, `lengthTc` a packed
// time code, `startMs` the time of day of a timed item (mode 0); sequence items (mode 3) follow.
inline QByteArray ListItem(int row, int clip, std::uint32_t lengthTc, int mode, int startMs)
{
    return QStringLiteral("<item%1><soleid>%2</soleid><index>%3</index><mediatype>0</mediatype><totallen>%4</totallen>"
                          "<inpoint>0</inpoint><outpoint>%4</outpoint><breakpoint>0</breakpoint><mediawidth>720</mediawidth>"
                          "<mediaheight>576</mediaheight><mediafps>25</mediafps><starttime>%5</starttime><playtime>-1</playtime>"
                          "<playmode>%6</playmode><mediapath>MediaMain\\Demo%7.mpg</mediapath><cgpath></cgpath>"
                          "<remark>demo %2</remark><enablestate>0</enablestate><timeerror>0</timeerror><fileexist>1</fileexist>"
                          "<playstate>3</playstate><audiochannel>3</audiochannel><StopLineState>0</StopLineState>"
                          "<CountDownState>0</CountDownState><IsCountDown>0</IsCountDown></item%1>")
        .arg(row, 4, 10, QLatin1Char('0'))
        .arg(row + 1)
        .arg(row)
        .arg(lengthTc)
        .arg(startMs)
        .arg(mode)
        .arg(clip, 2, 10, QLatin1Char('0'))
        .toUtf8();
}

// The clips' paths in the order the as-run day files name them.
inline QStringList AsRunPaths(const QString& folder)
{
    QStringList paths;
    const QRegularExpression mediaPath(QStringLiteral("<MediaPath>([^<]*)</MediaPath>"));
    QDirIterator it(folder, {QStringLiteral("CuefolioLog_*.xml")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = mediaPath.globalMatch(text); match.hasNext();)
            paths << match.next().captured(1);
    }
    return paths;
}

// A copy of the run folder's data (configuration, language tables, card inventory, the playlist
// plug-in) with its own ports, a list folder holding one list, and power-off on.
class RunFolder {
public:
    explicit RunFolder(int runMode)
    {
        EXPECT_TRUE(m_dir.isValid());
        QDir dir(m_dir.path());
        EXPECT_TRUE(dir.mkpath(QStringLiteral("plugin")));
        EXPECT_TRUE(dir.mkpath(QStringLiteral("Playout/Cuefolio")));
        EXPECT_TRUE(dir.mkpath(QStringLiteral("Playout/Media")));
        // The playlist plug-in finds the preview libraries beside its folder; the test program has not
        // loaded them.
        EXPECT_TRUE(dir.mkpath(QStringLiteral("Switcher")));
        for (const char* name : {"Lexipan.lang", "Lexipat.lang", "Lexipen.lang", "Vexmira.ini", "plugin/Cuefolio.so",
                                 "libReelwick.so", "libShowpipe.so", "Switcher/Others.ini"})
            EXPECT_TRUE(QFile::copy(kRunDir + QLatin1Char('/') + QLatin1String(name), Path(name))) << name;
        QFile source(kRunDir + QStringLiteral("/Airvane.cfg"));
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray cfg = source.readAll();
        SetValue(cfg, "RunMode", QByteArray::number(runMode));
        // The card's channels as shipped: a copied run folder must go on air as it is.
        SetValue(cfg, "ShutDown", "1");
        SetValue(cfg, "SynchPort", QByteArray::number(FreePort()));
        SetValue(cfg, "UpdateCuefolioPort", QByteArray::number(FreePort()));
        SetValue(cfg, "PlayControlPort", QByteArray::number(FreePort()));
        // The recorded command in place of the default one, never the machine's own power-off.
        const qsizetype from = cfg.indexOf("<ShutDownCommand>");
        const QByteArray endTag = "</ShutDownCommand>";
        EXPECT_GE(from, 0);
        cfg.replace(from, cfg.indexOf(endTag) + endTag.size() - from,
                    "<ShutDownCommand><Arg value=\"poweroff-test\"/><Arg value=\"--now\"/></ShutDownCommand>");
        Write("Airvane.cfg", cfg);
        Write("Playout/Cuefolio/Demo.ply", "<Cuefolio><Itemcount>0</Itemcount></Cuefolio>");
        Write("Playout/Outside.ply", "<Cuefolio><Itemcount>0</Itemcount></Cuefolio>");
        Write("Playout/Cuefolio/notes.txt", "x");
    }

    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // One value of the folder's configuration.
    void Set(const char* key, const QByteArray& value) const
    {
        QFile file(Path("Airvane.cfg"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray cfg = file.readAll();
        file.close();
        SetValue(cfg, key, value);
        Write("Airvane.cfg", cfg);
    }
    // The program itself in this folder (its folder is where it finds everything), hard-linked
    // with its libraries where the file system allows, copied otherwise.
    void InstallProgram() const
    {
        namespace fs = std::filesystem;
        const fs::path from = kRunDir.toStdString();
        const fs::path to = m_dir.path().toStdString();
        for (const auto& entry : fs::directory_iterator(from)) {
            const std::string name = entry.path().filename().string();
            if (name != "Airvane" && !(name.starts_with("lib") && name.ends_with(".so")))
                continue;
            if (fs::exists(to / name))
                continue;
            std::error_code ec;
            fs::create_hard_link(entry.path(), to / name, ec);
            if (ec)
                fs::copy_file(entry.path(), to / name);
        }
    }
    // The demo's clips, written by the program that writes them for scripts/run.sh: Demo01 ..
    // Demo<count> of `seconds`, the last one of `lastSeconds` when given.
    void WriteClips(int count, int seconds, int lastSeconds = 0) const
    {
        QProcess writer;
        writer.start(kRunDir + QStringLiteral("/AirvaneDemoClips"),
                     {Path("Playout/Media"), QString::number(count), QString::number(seconds),
                      QString::number(lastSeconds > 0 ? lastSeconds : seconds)});
        ASSERT_TRUE(writer.waitForFinished(120000));
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    }
    void Write(const char* name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Every line of the diagnostic log.
    QString Log() const
    {
        QString text;
        QDirIterator it(Path("Playout/Log"), {QStringLiteral("Airvane*.log*")}, QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    airvane::AirvaneRunOptions Options()
    {
        airvane::AirvaneRunOptions options;
        options.frame.programFolder = m_dir.path();
        options.frame.settingsFile = Path("settings.ini");
        options.frame.loadListSocket = QStringLiteral("airvane-test-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        options.frame.showBox = [this](const QString& caption, const QString& text, unsigned int) {
            std::lock_guard lock(m_lock);
            boxes << caption + QLatin1Char('|') + text;
            return long{IDYES};
        };
        options.frame.startDetached = [this](const QStringList& argv) {
            std::lock_guard lock(m_lock);
            started << argv;
            return true;
        };
        options.editLockPath = Path("edit.lock");
        options.leftoverThreads = &leftovers;
        return options;
    }

    std::mutex m_lock;
    QStringList boxes;
    QList<QStringList> started;
    std::vector<std::string> leftovers;

private:
    QTemporaryDir m_dir;
};

}  // namespace airvane_test
