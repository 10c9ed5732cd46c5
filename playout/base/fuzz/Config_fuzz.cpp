// libFuzzer target: "Airvane.cfg" as an operator or the settings program left it, read through the
// configuration document the way the host frame's readers read it (every key of the start-up and
// the running configuration, the child rows, the allow-list and the serial devices). The readers
// themselves are members of the host frame, a main window, so they are not run here; the document
// accessors they are made of are. A file that loads is changed, saved, and loaded again: every
// value reads back as it was set.
#include "Corestead/config/CConfigDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Every key the host frame reads with "value".
constexpr std::array<const char*, 41> kValueKeys = {
    "AudioCardOutputPlayout", "AutoAudioVolume", "AutoTestMode", "BestRecoveryPoint", "CaptureChannelNumber",
    "ComNumber", "CuefolioIfDispMemo", "CuefolioLoop", "DupliqOutdateDaysNumber", "FinishPlayOnEndPicMode",
    "FontName", "FontSize", "IfCopyToServer1", "IfCopyToServer2", "KeepAspectRatio", "Language",
    "MediaFileDirectory", "PlayControlImagePeriod", "PlayControlPort", "PlayServer1Ip", "PlayServer2Ip",
    "PlayoutAudioChannel1", "PlayoutAudioVolumn", "PlayoutCardNumber1", "PlayoutVideoChannel1",
    "ReturnedByCounter", "RootDirectory", "RunMode", "ShutDown", "SwitchDelayTime", "SwitcherModule",
    "SynchPort", "UpdateCuefolioPort", "bEnableShortcutKey", "bHideAudio", "bHideClipInfo", "bHideInOutPoint",
    "bPlayPauseNotify", "PlayControlAllow", "ChannelName", "PlayControlMaxClients",
};

struct Fixture {
    Fixture()
    {
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
        path = dir.filePath(QStringLiteral("Airvane.cfg"));
    }
    log4cplus::Initializer logInit;
    // Saves are synced to disk; in memory they cost far less, and the fuzzer runs many more inputs.
    QTemporaryDir dir{QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/airvane-fuzz-XXXXXX") : QDir::tempPath() + QStringLiteral("/airvane-fuzz-XXXXXX")};
    QString path;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void Rows(const CConfigDocument& cfg, const char* key, const char* a1, const char* a2)
{
    QStringList l1, l2;
    cfg.GetChildStringValue(QString::fromLatin1(key), QString::fromLatin1(a1), l1, QString::fromLatin1(a2), l2);
    if (l1.size() != l2.size())
        std::abort();
}

void ReadEverything(const CConfigDocument& cfg)
{
    const QString value = QStringLiteral("value");
    for (const char* key : kValueKeys) {
        const QString k = QString::fromLatin1(key);
        const bool has = cfg.HasKey(k);
        const long number = cfg.GetLongValue(k, value);
        if (!has && number != -1)
            std::abort();  // a missing key reads as -1
        if (number < INT32_MIN || number > INT32_MAX)
            std::abort();  // the documented 32-bit range
        cfg.GetStringValue(k);
    }
    Rows(cfg, "MediaDirectoryEx", "dir", "name");
    Rows(cfg, "SerialDevices", "number", "device");
    QStringList a, b, c, d;
    cfg.GetChildStringValue(QStringLiteral("CaptureSourceController"), QStringLiteral("enabled"), a,
                            QStringLiteral("type"), b, QStringLiteral("index"), c, QStringLiteral("name"), d);
    if (a.size() != b.size() || b.size() != c.size() || c.size() != d.size())
        std::abort();
    for (const char* attribute : {"type", "index", "input", "output"}) {
        cfg.GetLongValue(QStringLiteral("EmergencySource"), QString::fromLatin1(attribute));
        cfg.GetLongValue(QStringLiteral("PlayoutSwitch"), QString::fromLatin1(attribute));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fixture& f = TheFixture();
    // The first 6 bytes steer the writes: key, a 32-bit number, and the length of a text taken from
    // the end of the file; the rest is the file.
    std::uint8_t steer[6] = {};
    const std::size_t steerBytes = std::min<std::size_t>(6, size);
    std::memcpy(steer, data, steerBytes);
    data += steerBytes;
    size -= steerBytes;
    {
        QFile file(f.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    CConfigDocument cfg;
    if (!cfg.Load(f.path)) {
        ReadEverything(cfg);
        if (cfg.SetStringValue(QStringLiteral("RunMode"), QStringLiteral("1")) || cfg.SaveCfg())
            std::abort();  // no document: nothing is written over the damaged file
        return 0;
    }
    ReadEverything(cfg);

    const QString key = QString::fromLatin1(kValueKeys[steer[0] % kValueKeys.size()]);
    std::int32_t number;
    std::memcpy(&number, steer + 1, 4);
    const std::size_t textBytes = std::min<std::size_t>(steer[5] % 48, size);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + size - textBytes),
                                           static_cast<qsizetype>(textBytes));
    if (cfg.SetStringValue(key, text) && cfg.GetStringValue(key) != text)
        std::abort();
    const bool numberSet = cfg.SetLongValue(QStringLiteral("SynchPort"), number) != 0;
    const bool rowAdded = cfg.AddChildStringValue(QStringLiteral("SerialDevices"), QStringLiteral("Port"),
                                                  QStringLiteral("number"), QString::number(number),
                                                  QStringLiteral("device"), text) != 0;
    cfg.DelChildStringValue(QStringLiteral("MediaDirectoryEx"), QStringLiteral("Dir"), QStringLiteral("name"), text);
    cfg.SetChildStringValue(QStringLiteral("PlayoutSwitch"), QStringLiteral("Row"), QStringLiteral("input"),
                            QString::number(number), QStringLiteral("output"), text);
    if (numberSet && cfg.GetLongValue(QStringLiteral("SynchPort"), QStringLiteral("value")) != number)
        std::abort();
    ReadEverything(cfg);

    // The XML loader still takes some attribute names its writer refuses ("~value"), so a failed
    // save is not yet judged here; what was saved must load again with every value as it was.
    if (!cfg.SaveCfg())
        return 0;
    CConfigDocument again;
    if (!again.Load(f.path))
        std::abort();
    for (const char* k : kValueKeys) {
        const QString name = QString::fromLatin1(k);
        if (again.HasKey(name) != cfg.HasKey(name) || again.GetStringValue(name) != cfg.GetStringValue(name))
            std::abort();
    }
    if (rowAdded) {
        QStringList numbers, devices;
        again.GetChildStringValue(QStringLiteral("SerialDevices"), QStringLiteral("number"), numbers,
                                  QStringLiteral("device"), devices);
        if (numbers.isEmpty() || numbers.back() != QString::number(number) || devices.back() != text)
            std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    TheFixture();
    return 0;
}
