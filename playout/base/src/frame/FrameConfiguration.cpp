// The host frame's configuration: the mirror of "Airvane.cfg" in typed members, and the list-file
// operations over the frame's second dotted-path parser.
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/switcher/CSwitcher.h"

#include "Gearbin/Gearbin.h"
#include "PlatformOs/Paths.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

// Copies the settings of the configuration document into typed members, corrects several that are
// out of range, and applies some of them to the switcher driver and the card. LoadConfig only
// fills members; UpdateConfig then reads them under m_csConfig, rebuilds the driver if its port or
// model changed and passes volume and aspect options to the card, so a changed setting needs
// LoadConfig first and UpdateConfig after it. Folder settings go through ResolveFolder, which
// needs the program folder to be known. The CuefolioFile methods work on a separate parser and
// turn its success into 1 or 0.
log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base");
}

constexpr int kNoCaptureChannel = 255;
constexpr int kLanguageCount = 3;

// Cuts one separator at most, so "media/" becomes "media". The size test keeps a lone "/" whole;
// it would otherwise end up empty and read as an unset folder.
QString WithoutTrailingSeparator(QString folder)
{
    if (folder.size() > 1 && (folder.endsWith(u'\\') || folder.endsWith(u'/')))
        folder.chop(1);
    return folder;
}

// Only logs; choosing and storing the value in use is up to the caller.
void WarnOutOfRange(const QString& key, long value, const QString& used)
{
    LOG4CPLUS_WARN(Logger(), "configuration " << key.toStdString() << " = " << value << " is out of range; "
                                              << used.toStdString() << " is used");
}

}  // namespace

// A blank setting comes back as an empty string, not as the program folder, so callers can choose
// their own fallback, as LoadConfig does for the root. A relative folder is taken below the
// program folder, not the working directory: with the program in /opt/play, "media/" gives
// /opt/play/media.
QString CDCBaseOutFrame::ResolveFolder(const QString& configured) const
{
    const QString folder = WithoutTrailingSeparator(configured.trimmed());
    if (folder.isEmpty())
        return QString();
    if (platform::IsAbsolutePath(folder))
        return QDir::cleanPath(folder);
    return QDir::cleanPath(platform::JoinPath(m_strProgramFolder, folder));
}

// With all at 0 the first block is skipped: run mode, folders, capture channels, language and font
// keep the values of the last full load while the rest is refreshed. A number missing from the
// document reads as -1, so several range checks below ask HasKey before they warn: a missing
// setting is replaced silently, a wrong one is logged. The result is 1 in every case.
int CDCBaseOutFrame::LoadConfig(int all)
{
    const CConfigDocument& cfg = m_cfgDocument;
    const QString value = QStringLiteral("value");
    auto readInt = [&](const char* key) { return static_cast<int>(cfg.GetLongValue(QString::fromLatin1(key), value)); };
    // Only a value above 0 is on, so the -1 of a missing setting leaves the flag off.
    auto readFlag = [&](const char* key) { return readInt(key) > 0; };
    auto readText = [&](const char* key) { return cfg.GetStringValue(QString::fromLatin1(key)); };
    auto readNarrow = [&](const char* key) { return WideStr2string(readText(key)); };

    if (all != 0) {
        m_arrMediaExtDir.clear();
        m_arrMediaExtName.clear();

        const int runMode = readInt("RunMode");
        // The cast makes negative numbers huge, so one comparison catches both ends: -1 turns into
        // 4294967295 and, like 4, ends as 3.
        m_nRunMode = static_cast<unsigned int>(runMode) > 3u ? 3 : runMode;
        if (m_nRunMode != runMode && cfg.HasKey(QStringLiteral("RunMode")))
            WarnOutOfRange(QStringLiteral("RunMode"), runMode, QStringLiteral("3"));

        // Every folder of the product lies below the root: without one, the program folder serves, so
        // a missing setting never scatters folders over the filesystem root.
        m_strRootDir = ResolveFolder(readText("RootDirectory"));
        if (m_strRootDir.isEmpty()) {
            m_strRootDir = m_strProgramFolder;
            LOG4CPLUS_WARN(Logger(), "configuration RootDirectory is empty; the program folder "
                                         << m_strRootDir.toStdString() << " is used");
        }
        // A folder that cannot be created is only logged; the paths below are still built from it.
        if (!QFileInfo::exists(m_strRootDir) && !QDir().mkpath(m_strRootDir))
            LOG4CPLUS_ERROR(Logger(), "cannot create the root folder " << m_strRootDir.toStdString());
        m_strCuefolioDir = platform::JoinPath(m_strRootDir, QStringLiteral("Cuefolio"));
        m_strCGDir = platform::JoinPath(m_strRootDir, QStringLiteral("CG"));

        m_strMediaDir = ResolveFolder(readText("MediaFileDirectory"));
        cfg.GetChildStringValue(QStringLiteral("MediaDirectoryEx"), QStringLiteral("dir"), m_arrMediaExtDir,
                                QStringLiteral("name"), m_arrMediaExtName);
        // A blank entry stays in the list as an empty string, so the folders keep their positions
        // and the count includes it.
        for (QString& folder : m_arrMediaExtDir)
            folder = ResolveFolder(folder);
        m_nMediaExtCount = static_cast<int>(m_arrMediaExtDir.size());

        m_strPlayServer1Port = readNarrow("SynchPort");
        m_strPlayServer2Port = m_strPlayServer1Port;
        m_strPlayServer2Ip = readNarrow("PlayServer2Ip");
        m_nPlayoutCardNumber = readInt("PlayoutCardNumber1");
        m_nPlayoutVideoChannel = readInt("PlayoutVideoChannel1");
        m_nPlayoutAudioChannel = readInt("PlayoutAudioChannel1");

        const int captureChannel = readInt("CaptureChannelNumber");
        // Valid numbers are indexes of m_captureChannels; others become 255, no capture channel. A
        // 255 written in the file equals its replacement and so passes without a warning.
        m_nCaptureChannelNumber =
            (captureChannel >= 0 && captureChannel < static_cast<int>(m_captureChannels.size())) ? captureChannel
                                                                                                  : kNoCaptureChannel;
        if (m_nCaptureChannelNumber != captureChannel && cfg.HasKey(QStringLiteral("CaptureChannelNumber")))
            WarnOutOfRange(QStringLiteral("CaptureChannelNumber"), captureChannel, QStringLiteral("255 (none)"));
        // The keys count from 1 and the table from 0: index 0 reads CaptureCardNumber1,
        // CaptureVideoChannel1 and so on.
        for (std::size_t i = 0; i < m_captureChannels.size(); ++i) {
            const QByteArray n = QByteArray::number(static_cast<int>(i + 1));
            CaptureChannel& channel = m_captureChannels[i];
            channel.cardNumber = readInt(("CaptureCardNumber" + n).constData());
            channel.videoChannel = readInt(("CaptureVideoChannel" + n).constData());
            channel.audioChannel = readInt(("CaptureAudioChannel" + n).constData());
            channel.videoSource = readInt(("CaptureVideoSource" + n).constData());
            channel.audioSource = readInt(("CaptureAudioSource" + n).constData());
        }

        // The language picks one of three text tables.
        const int language = readInt("Language");
        m_nLanguage = language >= 0 && language < kLanguageCount ? language : 0;
        if (m_nLanguage != language && cfg.HasKey(QStringLiteral("Language")))
            WarnOutOfRange(QStringLiteral("Language"), language, QStringLiteral("0 (Simplified Chinese)"));
        m_strFontName = readText("FontName");
        m_nFontSize = readInt("FontSize");

        // Run mode 0 overrides the configured card and capture channel. This has to precede the
        // choice of m_curCapture, which would otherwise still copy a configured channel.
        if (m_nRunMode == 0) {
            m_nPlayoutCardNumber = 0;
            m_nCaptureChannelNumber = kNoCaptureChannel;
        }
        m_curCapture = m_nCaptureChannelNumber == kNoCaptureChannel
                           ? CaptureChannel{}
                           : m_captureChannels[static_cast<std::size_t>(m_nCaptureChannelNumber)];
    }

    m_strPlayServer1Ip = readNarrow("PlayServer1Ip");
    // A partial load refreshes the second server's address in run mode 0 alone; the other modes
    // keep the one from the last full load, which MakeLinkObjects hands to the link as its peer.
    if (m_nRunMode == 0)
        m_strPlayServer2Ip = readNarrow("PlayServer2Ip");
    m_bIfCopyToServer1 = readFlag("IfCopyToServer1") ? 1 : 0;
    m_bIfCopyToServer2 = readFlag("IfCopyToServer2") ? 1 : 0;
    m_nUpdateCuefolioPort = readInt("UpdateCuefolioPort");
    m_nPlayControlPort = readInt("PlayControlPort");
    m_nPlayControlImagePeriod = readInt("PlayControlImagePeriod");
    m_bShutDown = readFlag("ShutDown");
    m_bBestRecoveryPoint = readFlag("BestRecoveryPoint");
    m_bReturnedByCounter = readFlag("ReturnedByCounter");
    m_bCuefolioIfDispMemo = readFlag("CuefolioIfDispMemo");
    m_bCuefolioLoop = readFlag("CuefolioLoop");
    m_bAutoAudioVolume = readFlag("AutoAudioVolume");
    m_bKeepAspectRatio = readFlag("KeepAspectRatio");
    m_nPlayoutAudioVolumn = readInt("PlayoutAudioVolumn");
    // A number above 255 is cut to 255 and a negative one is raised to 0 if the key exists: 300
    // becomes 255, a written -5 becomes 0.
    if (m_nPlayoutAudioVolumn > 255 || (m_nPlayoutAudioVolumn < 0 && cfg.HasKey(QStringLiteral("PlayoutAudioVolumn")))) {
        const int clamped = std::clamp(m_nPlayoutAudioVolumn, 0, 255);
        WarnOutOfRange(QStringLiteral("PlayoutAudioVolumn"), m_nPlayoutAudioVolumn, QString::number(clamped));
        m_nPlayoutAudioVolumn = clamped;
    }
    m_bAudioCardOutputPlayout = readFlag("AudioCardOutputPlayout") ? 1 : 0;
    m_nComNumber = readInt("ComNumber");
    m_strSwitcherModule = readText("SwitcherModule");

    {
        QStringList enabled, names, inputs, outputs;
        cfg.GetChildStringValue(QStringLiteral("SwitcherController"), QStringLiteral("enabled"), enabled,
                                QStringLiteral("name"), names, QStringLiteral("input"), inputs,
                                QStringLiteral("output"), outputs);
        // The smaller count bounds the loop: surplus entries in the file are ignored, and table
        // rows without an entry keep what they held before. The other lists are indexed by the
        // same i, so they must be as long as enabled.
        const qsizetype rows = std::min<qsizetype>(enabled.size(), static_cast<qsizetype>(m_switcherRows.size()));
        for (qsizetype i = 0; i < rows; ++i) {
            SwitcherRow& row = m_switcherRows[static_cast<std::size_t>(i)];
            row.enabled = strGetLong(enabled[i], 0) != 0 ? 1 : 0;
            row.name = names[i];
            row.input = static_cast<int>(strGetLong(inputs[i], 0));
            row.output = static_cast<int>(strGetLong(outputs[i], 0));
        }
    }
    {
        QStringList enabled, names, videos, audios, enabled2, channels;
        cfg.GetChildStringValue(QStringLiteral("CaptureSourceController"), QStringLiteral("enabled"), enabled,
                                QStringLiteral("name"), names, QStringLiteral("video"), videos,
                                QStringLiteral("audio"), audios);
        cfg.GetChildStringValue(QStringLiteral("CaptureSourceController"), QStringLiteral("enabled"), enabled2,
                                QStringLiteral("channel"), channels);
        const qsizetype rows = std::min<qsizetype>(enabled.size(), static_cast<qsizetype>(m_captureSourceRows.size()));
        for (qsizetype i = 0; i < rows; ++i) {
            CaptureSourceRow& row = m_captureSourceRows[static_cast<std::size_t>(i)];
            row.enabled = strGetLong(enabled[i], 0) != 0 ? 1 : 0;
            row.name = names[i];
            row.videoSource = static_cast<int>(strGetLong(videos[i], 0));
            row.audioSource = static_cast<int>(strGetLong(audios[i], 0));
            // The channel selects one of the capture channels: never past the table.
            const long channel = strGetLong(channels.value(i), 0);
            // A refused channel becomes 0, the first one; the row itself stays enabled.
            row.channel = channel >= 0 && channel < static_cast<long>(m_captureChannels.size()) ? static_cast<int>(channel) : 0;
            if (row.channel != channel)
                WarnOutOfRange(QStringLiteral("CaptureSourceController row %1 channel").arg(i + 1), channel, QStringLiteral("0"));
        }
    }

    m_nEmergencySourceType = static_cast<int>(cfg.GetLongValue(QStringLiteral("EmergencySource"), QStringLiteral("type")));
    const long emergencyIndex = cfg.GetLongValue(QStringLiteral("EmergencySource"), QStringLiteral("index"));
    // The index is a switcher row (type 0) or a capture-source row (type 1); one that names no row
    // is taken as the missing setting (-1), which selects nothing.
    const long emergencyRows = m_nEmergencySourceType == 0   ? static_cast<long>(m_switcherRows.size())
                               : m_nEmergencySourceType == 1 ? static_cast<long>(m_captureSourceRows.size())
                                                             : 0;
    // For types other than 0 and 1 the index stays as read, since emergencyRows is 0 there and the
    // range test does not apply.
    m_nEmergencySourceIndex = static_cast<int>(emergencyIndex);
    if (emergencyRows > 0 && (emergencyIndex < 0 || emergencyIndex >= emergencyRows)) {
        m_nEmergencySourceIndex = -1;
        if (cfg.HasKey(QStringLiteral("EmergencySource")))
            WarnOutOfRange(QStringLiteral("EmergencySource index"), emergencyIndex, QStringLiteral("-1 (none)"));
    }
    m_nPlayoutSwitchInput = static_cast<int>(cfg.GetLongValue(QStringLiteral("PlayoutSwitch"), QStringLiteral("input")));
    m_nPlayoutSwitchOutput = static_cast<int>(cfg.GetLongValue(QStringLiteral("PlayoutSwitch"), QStringLiteral("output")));
    m_nDupliqOutdateDays = readInt("DupliqOutdateDaysNumber");
    m_nAutoTestMode = readInt("AutoTestMode");
    m_bHideClipInfo = readFlag("bHideClipInfo");
    m_bHideInOutPoint = readFlag("bHideInOutPoint");
    m_bHideAudio = readFlag("bHideAudio");
    // Unlike readFlag, a negative value is on here too, so the -1 of a missing setting turns this
    // on.
    m_bPlayPauseNotify = readInt("bPlayPauseNotify") != 0;
    m_bEnableShortcutKey = readFlag("bEnableShortcutKey");
    m_nFinishPlayOnEndPicMode = readInt("FinishPlayOnEndPicMode");
    // A missing or negative delay counts as no delay.
    m_nSwitchDelayTime = std::max(0, readInt("SwitchDelayTime"));
    return 1;
}

// Decides under m_csConfig but acts after releasing it, because CreateSwitcher takes the same lock
// and the card calls need not hold up readers of the settings.
int CDCBaseOutFrame::UpdateConfig()
{
    bool newDriver = false;
    bool autoVolume = false;
    bool keepAspect = false;
    {
        std::lock_guard lock(m_csConfig);
        // m_strSwitcherModel is the model the present driver was built for, stored by
        // CreateSwitcher; m_strSwitcherModule is the one now configured. The driver is kept when
        // both model and port still match, and a null driver is tried again on each call.
        newDriver = !m_pSwitcher || m_pSwitcher->GetComNumber() != m_nComNumber ||
                    m_strSwitcherModule != m_strSwitcherModel;
        autoVolume = m_bAutoAudioVolume;
        keepAspect = m_bKeepAspectRatio;
    }
    // The old driver stays alive for a switch already under way (users hold it by shared pointer).
    if (newDriver)
        CreateSwitcher();
    m_card.SetVolumnAutoAdjust(autoVolume ? 1 : 0, 20);
    for (unsigned window = 1; window <= 3; ++window)
        m_card.SetWindowRatioAutoAdjust(keepAspect ? 1 : 0, window);
    return 1;
}

// No path is passed here; it is named in CuefolioFileSave. Set, get and delete calls act on what
// the parser holds, so create or load comes first.
int CDCBaseOutFrame::CuefolioFileCreate(const QString& rootTag)
{
    return m_cuefolioParser.CreateXmlFile(QString(), rootTag) ? 1 : 0;
}

int CDCBaseOutFrame::CuefolioFileLoad(const QString& path)
{
    return m_cuefolioParser.LoadXmlFile(path) ? 1 : 0;
}

int CDCBaseOutFrame::CuefolioFileSave(const QString& path)
{
    return m_cuefolioParser.SaveXmlFile(path) ? 1 : 0;
}

int CDCBaseOutFrame::CuefolioFileSetValue(const QString& dottedPath, const QString& value)
{
    return m_cuefolioParser.SetStringValue(dottedPath, value) ? 1 : 0;
}

// The text goes out through value and the return reports the parser's success, so callers test the
// return before using value.
int CDCBaseOutFrame::CuefolioFileGetValue(const QString& dottedPath, QString& value)
{
    return m_cuefolioParser.GetStringValue(value, dottedPath) ? 1 : 0;
}

int CDCBaseOutFrame::CuefolioFileDeleteElement(const QString& dottedPath)
{
    return m_cuefolioParser.DeleteElement(dottedPath) ? 1 : 0;
}
