/*
 * Checks how CDCBaseOutFrame fills its members from Airvane.cfg and writes values back to it. A
 * test first puts the file into a temporary program folder and then constructs a frame, because
 * construction is what reads the configuration. Two parameterised tests go through single keys,
 * and later tests cover keys that depend on each other, rows of the list keys, saving, a missing
 * file and the shipped defaults. The last test uses the frame's list-file methods, which work
 * without any configuration file.
 */
#include "Corestead/frame/CDCBaseOutFrame.h"

#include "AirvaneTest/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

class FrameConfigTest : public ::testing::Test {
protected:
    QString Folder() const { return QString::fromStdString(m_dir.Path().string()); }
    // Replaces the whole file. The keys are inserted as raw XML, so callers must pass well-formed
    // elements.
    void WriteConfig(const std::string& keys) { airvane_test::WriteFileBytes(m_dir / "Airvane.cfg", "<Airvane>" + keys + "</Airvane>"); }
    // Gives a new frame that reads the file as it is now, so WriteConfig has to come first.
    std::unique_ptr<CDCBaseOutFrame> Frame() { return std::make_unique<CDCBaseOutFrame>(Folder()); }

    airvane_test::TempDir m_dir;
};

// One key of the catalogue: what the member holds with the key missing, and with the text given.
struct KeyCase {
    const char* key;
    const char* text;  // the value attribute; null: the key is missing
    // Reads the member as long, so that integers and flags fit into one table.
    std::function<long(const CDCBaseOutFrame&)> member;
    long expected;
};

class ConfigKey : public FrameConfigTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ConfigKey, FillsItsMember)
{
    const KeyCase& c = GetParam();
    // RunMode 1 so that keys RunMode 0 would override keep their own value.
    std::string keys = std::string(c.key) == "RunMode" ? std::string() : "<RunMode value=\"1\"/>";
    // A missing key and an empty value are different cases: a plain integer key becomes -1 when
    // missing but 0 when its text is empty.
    if (c.text != nullptr)
        keys += "<" + std::string(c.key) + " value=\"" + c.text + "\"/>";
    WriteConfig(keys);
    const auto frame = Frame();
    EXPECT_EQ(c.member(*frame), c.expected) << c.key << " = " << (c.text ? c.text : "(missing)");
}

// Turns a member name into a function that reads it as long, so a flag compares as 0 or 1.
#define MEMBER(m) [](const CDCBaseOutFrame& f) { return static_cast<long>(f.m); }

// With the automatic base, "010" is octal and gives 8, "0x1B58" gives 7000, and "3x" stops at the
// x and gives 3. RunMode "abc" becomes 0, which is in range and stays, while -1 taken without sign
// is huge and becomes 3. PlayoutAudioVolumn is held to 0 to 255, except that a missing key keeps
// its -1. A missing bPlayPauseNotify is on, since only 0 turns it off.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, ConfigKey,
    ::testing::Values(
        // RunMode: above 3 taken without sign (so also negative and missing) becomes 3.
        KeyCase{"RunMode", nullptr, MEMBER(m_nRunMode), 3}, KeyCase{"RunMode", "-1", MEMBER(m_nRunMode), 3},
        KeyCase{"RunMode", "7", MEMBER(m_nRunMode), 3}, KeyCase{"RunMode", "2", MEMBER(m_nRunMode), 2},
        KeyCase{"RunMode", "0x1", MEMBER(m_nRunMode), 1}, KeyCase{"RunMode", "abc", MEMBER(m_nRunMode), 0},
        // Plain integers: -1 when missing, automatic base, 0 for no digits.
        KeyCase{"PlayoutCardNumber1", nullptr, MEMBER(m_nPlayoutCardNumber), -1},
        KeyCase{"PlayoutCardNumber1", "2", MEMBER(m_nPlayoutCardNumber), 2},
        KeyCase{"PlayoutVideoChannel1", "010", MEMBER(m_nPlayoutVideoChannel), 8},
        KeyCase{"PlayoutAudioChannel1", "3x", MEMBER(m_nPlayoutAudioChannel), 3},
        KeyCase{"UpdateCuefolioPort", "6000", MEMBER(m_nUpdateCuefolioPort), 6000},
        KeyCase{"UpdateCuefolioPort", nullptr, MEMBER(m_nUpdateCuefolioPort), -1},
        KeyCase{"PlayControlPort", "0x1B58", MEMBER(m_nPlayControlPort), 7000},
        KeyCase{"PlayControlImagePeriod", "", MEMBER(m_nPlayControlImagePeriod), 0},
        KeyCase{"ComNumber", "3", MEMBER(m_nComNumber), 3}, KeyCase{"FontSize", "14", MEMBER(m_nFontSize), 14},
        KeyCase{"DupliqOutdateDaysNumber", "30", MEMBER(m_nDupliqOutdateDays), 30},
        KeyCase{"AutoTestMode", "1", MEMBER(m_nAutoTestMode), 1},
        KeyCase{"FinishPlayOnEndPicMode", "2", MEMBER(m_nFinishPlayOnEndPicMode), 2},
        KeyCase{"PlayoutAudioVolumn", "200", MEMBER(m_nPlayoutAudioVolumn), 200},
        KeyCase{"PlayoutAudioVolumn", "300", MEMBER(m_nPlayoutAudioVolumn), 255},
        KeyCase{"PlayoutAudioVolumn", "-4", MEMBER(m_nPlayoutAudioVolumn), 0},
        KeyCase{"PlayoutAudioVolumn", nullptr, MEMBER(m_nPlayoutAudioVolumn), -1},
        // SwitchDelayTime: negative values become 0.
        KeyCase{"SwitchDelayTime", "-5", MEMBER(m_nSwitchDelayTime), 0},
        KeyCase{"SwitchDelayTime", nullptr, MEMBER(m_nSwitchDelayTime), 0},
        KeyCase{"SwitchDelayTime", "40", MEMBER(m_nSwitchDelayTime), 40},
        // CaptureChannelNumber: 0 to 3, else 255 (none).
        KeyCase{"CaptureChannelNumber", "4", MEMBER(m_nCaptureChannelNumber), 255},
        KeyCase{"CaptureChannelNumber", "-1", MEMBER(m_nCaptureChannelNumber), 255},
        KeyCase{"CaptureChannelNumber", "255", MEMBER(m_nCaptureChannelNumber), 255},
        KeyCase{"CaptureChannelNumber", "2", MEMBER(m_nCaptureChannelNumber), 2},
        // Language picks a table: out of range is the first one.
        KeyCase{"Language", "2", MEMBER(m_nLanguage), 2}, KeyCase{"Language", "3", MEMBER(m_nLanguage), 0},
        KeyCase{"Language", nullptr, MEMBER(m_nLanguage), 0},
        // Flags: on above 0, so a missing key is off; bPlayPauseNotify is on unless 0.
        KeyCase{"ShutDown", "1", MEMBER(m_bShutDown), 1}, KeyCase{"ShutDown", "-1", MEMBER(m_bShutDown), 0},
        KeyCase{"BestRecoveryPoint", "2", MEMBER(m_bBestRecoveryPoint), 1},
        KeyCase{"ReturnedByCounter", nullptr, MEMBER(m_bReturnedByCounter), 0},
        KeyCase{"CuefolioIfDispMemo", "1", MEMBER(m_bCuefolioIfDispMemo), 1},
        KeyCase{"CuefolioLoop", "1", MEMBER(m_bCuefolioLoop), 1},
        KeyCase{"AutoAudioVolume", "1", MEMBER(m_bAutoAudioVolume), 1},
        KeyCase{"KeepAspectRatio", "0", MEMBER(m_bKeepAspectRatio), 0},
        KeyCase{"AudioCardOutputPlayout", "1", MEMBER(m_bAudioCardOutputPlayout), 1},
        KeyCase{"IfCopyToServer1", "1", MEMBER(m_bIfCopyToServer1), 1},
        KeyCase{"IfCopyToServer2", "abc", MEMBER(m_bIfCopyToServer2), 0},
        KeyCase{"bHideClipInfo", "1", MEMBER(m_bHideClipInfo), 1},
        KeyCase{"bHideInOutPoint", "1", MEMBER(m_bHideInOutPoint), 1},
        KeyCase{"bHideAudio", nullptr, MEMBER(m_bHideAudio), 0},
        KeyCase{"bPlayPauseNotify", nullptr, MEMBER(m_bPlayPauseNotify), 1},
        KeyCase{"bPlayPauseNotify", "-1", MEMBER(m_bPlayPauseNotify), 1},
        KeyCase{"bPlayPauseNotify", "0", MEMBER(m_bPlayPauseNotify), 0},
        KeyCase{"bEnableShortcutKey", "1", MEMBER(m_bEnableShortcutKey), 1}));

#undef MEMBER

// The text counterpart of KeyCase. Some members are QString and others std::string, so the
// accessor converts to QString, and the expected text is read as UTF-8.
struct TextKeyCase {
    const char* key;
    const char* text;
    std::function<QString(const CDCBaseOutFrame&)> member;
    const char* expected;
};

class ConfigTextKey : public FrameConfigTest, public ::testing::WithParamInterface<TextKeyCase> {};

TEST_P(ConfigTextKey, FillsItsMember)
{
    const TextKeyCase& c = GetParam();
    std::string keys = "<RunMode value=\"1\"/>";
    if (c.text != nullptr)
        keys += "<" + std::string(c.key) + " value=\"" + c.text + "\"/>";
    WriteConfig(keys);
    const auto frame = Frame();
    EXPECT_EQ(c.member(*frame), QString::fromUtf8(c.expected)) << c.key;
}

// Text is taken as it stands, so the trailing space of "KP1204 " survives, but a folder loses its
// trailing separator. A missing key gives an empty string. The single key SynchPort fills the port
// of both play servers.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, ConfigTextKey,
    ::testing::Values(
        TextKeyCase{"FontName", "微软雅黑", [](const CDCBaseOutFrame& f) { return f.m_strFontName; }, "微软雅黑"},
        TextKeyCase{"FontName", nullptr, [](const CDCBaseOutFrame& f) { return f.m_strFontName; }, ""},
        TextKeyCase{"SwitcherModule", "KP1204 ", [](const CDCBaseOutFrame& f) { return f.m_strSwitcherModule; }, "KP1204 "},
        TextKeyCase{"MediaFileDirectory", "/srv/media/", [](const CDCBaseOutFrame& f) { return f.m_strMediaDir; }, "/srv/media"},
        TextKeyCase{"MediaFileDirectory", "/srv/media", [](const CDCBaseOutFrame& f) { return f.m_strMediaDir; }, "/srv/media"},
        TextKeyCase{"MediaFileDirectory", nullptr, [](const CDCBaseOutFrame& f) { return f.m_strMediaDir; }, ""},
        TextKeyCase{"SynchPort", "6100", [](const CDCBaseOutFrame& f) { return QString::fromStdString(f.m_strPlayServer2Port); }, "6100"},
        TextKeyCase{"SynchPort", "6100", [](const CDCBaseOutFrame& f) { return QString::fromStdString(f.m_strPlayServer1Port); }, "6100"},
        TextKeyCase{"PlayServer1Ip", "10.0.0.1", [](const CDCBaseOutFrame& f) { return QString::fromStdString(f.m_strPlayServer1Ip); }, "10.0.0.1"},
        TextKeyCase{"PlayServer2Ip", "10.0.0.2", [](const CDCBaseOutFrame& f) { return QString::fromStdString(f.m_strPlayServer2Ip); }, "10.0.0.2"}));

TEST_F(FrameConfigTest, TheRootFolderAndTheFoldersBelowIt)
{
    const QString program = Folder();
    // Only the name is made here; the folder does not exist until a frame creates it.
    const std::string absolute = (m_dir / "absolute").string();
    struct Case {
        std::string configured;  // "(missing)": no key
        QString expectedRoot;
    };
    // An absolute folder is kept and a relative one is placed below the program folder. A trailing
    // slash or backslash is dropped. A missing, empty or blank value falls back to the program
    // folder itself.
    for (const Case& c : {Case{absolute + "/", QString::fromStdString(absolute)},
                          Case{absolute, QString::fromStdString(absolute)},
                          Case{"Playout", program + QStringLiteral("/Playout")},
                          Case{"Playout\\", program + QStringLiteral("/Playout")},
                          Case{"(missing)", program}, Case{"", program}, Case{"   ", program}}) {
        std::string keys = "<RunMode value=\"1\"/>";
        // The marker is needed because an empty value is a case of its own.
        if (c.configured != "(missing)")
            keys += "<RootDirectory value=\"" + c.configured + "\"/>";
        WriteConfig(keys);
        const auto frame = Frame();
        EXPECT_EQ(frame->m_strRootDir, c.expectedRoot) << c.configured;
        EXPECT_EQ(frame->m_strCuefolioDir, c.expectedRoot + QStringLiteral("/Cuefolio"));
        EXPECT_EQ(frame->m_strCGDir, c.expectedRoot + QStringLiteral("/CG"));
        // Two members whose names differ only in letter case must hold the same path.
        EXPECT_EQ(frame->m_strCgDir, frame->m_strCGDir);
        EXPECT_TRUE(QDir(frame->m_strRootDir).exists());  // created when it did not exist
    }
    // Never a folder at the filesystem root.
    EXPECT_FALSE(std::filesystem::exists("/Cuefolio"));
    // With an empty root, joining "/CG" to it would give exactly this path.
    EXPECT_FALSE(std::filesystem::exists("/CG"));
}

TEST_F(FrameConfigTest, EditModeSelectsNoCardChannelsAndReadsThePeerAgain)
{
    // The file gives a playout card and a capture channel on purpose, so that the checks below can
    // tell an override by RunMode 0 from a missing key.
    WriteConfig("<RunMode value=\"0\"/><PlayoutCardNumber1 value=\"2\"/><CaptureChannelNumber value=\"1\"/>"
                "<CaptureCardNumber2 value=\"5\"/><PlayServer2Ip value=\"192.168.1.9\"/>");
    const auto frame = Frame();
    EXPECT_EQ(frame->m_nPlayoutCardNumber, 0);
    EXPECT_EQ(frame->m_nCaptureChannelNumber, 255);
    // With channel 255 no entry of the table is current, so the card number is 0 and not the 5
    // that channel 1 holds.
    EXPECT_EQ(frame->m_curCapture.cardNumber, 0);
    // The keys count from 1 and the table from 0, so CaptureCardNumber2 fills entry 1. RunMode 0
    // leaves the table itself as the file gives it.
    EXPECT_EQ(frame->m_captureChannels[1].cardNumber, 5);
    EXPECT_EQ(frame->m_strPlayServer2Ip, "192.168.1.9");

    // Reading only the second group leaves the start-up keys alone.
    frame->SetLongValue(QStringLiteral("RunMode"), 1);
    frame->SetLongValue(QStringLiteral("CuefolioLoop"), 1);
    // Both values were set without saving, and the reload works on them: CuefolioLoop takes its
    // new 1, while RunMode stays 0 although its key now says 1.
    frame->LoadConfig(0);
    EXPECT_EQ(frame->m_nRunMode, 0);
    EXPECT_TRUE(frame->m_bCuefolioLoop);
}

TEST_F(FrameConfigTest, CaptureChannelsAndTheCurrentOne)
{
    std::string keys = "<RunMode value=\"1\"/><CaptureChannelNumber value=\"2\"/>";
    // The tens digit marks the field and the units digit the channel, so a value in the wrong
    // place shows at once. Channel 3 gets card 3, video channel 13, audio channel 23, video source
    // 33 and audio source 43.
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        keys += "<CaptureCardNumber" + n + " value=\"" + n + "\"/><CaptureVideoChannel" + n + " value=\"1" + n +
                "\"/><CaptureAudioChannel" + n + " value=\"2" + n + "\"/><CaptureVideoSource" + n + " value=\"3" + n +
                "\"/><CaptureAudioSource" + n + " value=\"4" + n + "\"/>";
    }
    WriteConfig(keys);
    const auto frame = Frame();
    for (int i = 0; i < 4; ++i) {
        const CaptureChannel& c = frame->m_captureChannels[static_cast<std::size_t>(i)];
        EXPECT_EQ(c.cardNumber, i + 1);
        EXPECT_EQ(c.videoChannel, 11 + i);
        EXPECT_EQ(c.audioChannel, 21 + i);
        EXPECT_EQ(c.videoSource, 31 + i);
        EXPECT_EQ(c.audioSource, 41 + i);
    }
    // CaptureChannelNumber is 2 and counts from 0, so the current channel is the one written with
    // the digit 3.
    EXPECT_EQ(frame->m_curCapture.cardNumber, 3);
    EXPECT_EQ(frame->m_curCapture.audioSource, 43);
    EXPECT_EQ(frame->m_nCurCaptureSourceRow, 255);
}

TEST_F(FrameConfigTest, RowsOfTheListKeys)
{
    std::string switcher = "<SwitcherController>";
    // Odd rows are enabled and even rows disabled, so that neighbouring rows differ.
    for (int i = 1; i <= 9; ++i)  // one row more than the table holds
        switcher += "<SC" + std::to_string(i) + " enabled=\"" + (i % 2 ? "1" : "0") + "\" name=\"In " + std::to_string(i) +
                    "\" input=\"" + std::to_string(i) + "\" output=\"0x2\"/>";
    switcher += "</SwitcherController>";
    WriteConfig("<RunMode value=\"1\"/>" + switcher +
                "<CaptureSourceController><CSC1 enabled=\"1\" name=\"Cam\" channel=\"1\" video=\"4\" audio=\"2\"/>"
                "<CSC2 enabled=\"-1\" name=\"Bad\" channel=\"7\" video=\"1\" audio=\"1\"/></CaptureSourceController>"
                "<MediaDirectoryEx><D1 dir=\"/mnt/a/\" name=\"Archive\"/><D2 dir=\"Extra\" name=\"Extra\"/><D3 name=\"NoDir\"/></MediaDirectoryEx>");
    const auto frame = Frame();
    // Entry i holds the element SC followed by i + 1. The ninth element has no entry, and reading
    // the file must ignore it.
    for (int i = 0; i < 8; ++i) {
        const SwitcherRow& row = frame->m_switcherRows[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.enabled, (i + 1) % 2 ? 1 : 0) << i;
        EXPECT_EQ(row.name, QStringLiteral("In %1").arg(i + 1));
        EXPECT_EQ(row.input, i + 1);
        // The output is written as "0x2", so row attributes follow the same automatic base as the
        // plain integers.
        EXPECT_EQ(row.output, 2);
    }
    const CaptureSourceRow& cam = frame->m_captureSourceRows[0];
    EXPECT_EQ(cam.enabled, 1);
    EXPECT_EQ(cam.name, QStringLiteral("Cam"));
    EXPECT_EQ(cam.channel, 1);
    EXPECT_EQ(cam.videoSource, 4);
    EXPECT_EQ(cam.audioSource, 2);
    // A channel that names no capture channel is taken as channel 0, never past the table.
    EXPECT_EQ(frame->m_captureSourceRows[1].channel, 0);
    // An enabled value of -1 counts as on here, unlike a flag such as ShutDown, where -1 is off.
    EXPECT_EQ(frame->m_captureSourceRows[1].enabled, 1);
    // Rows the file does not have keep their contents: disabled and empty.
    EXPECT_EQ(frame->m_captureSourceRows[2].enabled, 0);
    EXPECT_TRUE(frame->m_captureSourceRows[3].name.isEmpty());

    // D3 has no folder but is still counted. It leaves an empty string in the folder list, so that
    // folder and name stay paired by index.
    EXPECT_EQ(frame->m_nMediaExtCount, 3);
    // "/mnt/a/" loses its trailing slash, and the relative "Extra" is placed below the program
    // folder, as no RootDirectory is given.
    EXPECT_EQ(frame->m_arrMediaExtDir, (QStringList{QStringLiteral("/mnt/a"), Folder() + QStringLiteral("/Extra"), QString()}));
    EXPECT_EQ(frame->m_arrMediaExtName, (QStringList{QStringLiteral("Archive"), QStringLiteral("Extra"), QStringLiteral("NoDir")}));
}

TEST_F(FrameConfigTest, EmergencySourceIndexesAreCheckedAgainstTheirRows)
{
    struct Case {
        const char* element;
        int type;
        int index;
    };
    // Type 0 accepts 0 to 7, one index for each of the eight switcher rows, and type 1 accepts 0
    // to 3. An index outside becomes -1 while the type is kept. Type 2 is not held to those
    // ranges, so 9 stays. Without the element both values are -1.
    for (const Case& c : {Case{"<EmergencySource type=\"0\" index=\"7\"/>", 0, 7},
                          Case{"<EmergencySource type=\"0\" index=\"8\"/>", 0, -1},
                          Case{"<EmergencySource type=\"1\" index=\"3\"/>", 1, 3},
                          Case{"<EmergencySource type=\"1\" index=\"4\"/>", 1, -1},
                          Case{"<EmergencySource type=\"1\" index=\"-2\"/>", 1, -1},
                          Case{"<EmergencySource type=\"2\" index=\"9\"/>", 2, 9},
                          Case{"", -1, -1}}) {
        WriteConfig(std::string("<RunMode value=\"1\"/><PlayoutSwitch input=\"3\" output=\"1\"/>") + c.element);
        const auto frame = Frame();
        EXPECT_EQ(frame->m_nEmergencySourceType, c.type) << c.element;
        EXPECT_EQ(frame->m_nEmergencySourceIndex, c.index) << c.element;
        // The switch numbers come from their own element and must not change when the emergency
        // index is rejected.
        EXPECT_EQ(frame->m_nPlayoutSwitchInput, 3);
        EXPECT_EQ(frame->m_nPlayoutSwitchOutput, 1);
    }
}

TEST_F(FrameConfigTest, ValuesRoundTripThroughTheFile)
{
    WriteConfig("<RunMode value=\"1\"/><OtherModule value=\"kept\"/>");
    {
        // This frame is gone at the end of the block, so the second frame can know the new values
        // only from the saved file.
        const auto frame = Frame();
        EXPECT_EQ(frame->SetLongValue(QStringLiteral("PlayControlPort"), 7100), 1);
        EXPECT_EQ(frame->SetLongValue(QStringLiteral("ShutDown"), 1), 1);
        EXPECT_EQ(frame->SetStringValue(QStringLiteral("ChannelName"), QString::fromUtf8("体育")), 1);
        // Type and index are attributes of one element, so each is set through the overload that
        // also takes the attribute name.
        EXPECT_EQ(frame->SetStringValue(QStringLiteral("EmergencySource"), QStringLiteral("type"), QStringLiteral("1")), 1);
        EXPECT_EQ(frame->SetLongValue(QStringLiteral("EmergencySource"), QStringLiteral("index"), 2), 1);
        // The file written above has no SwitcherController, so the parent key is set first and
        // then receives its row.
        EXPECT_EQ(frame->SetStringValue(QStringLiteral("SwitcherController"), QStringLiteral("value"), QString()), 1);
        // After the parent and the child come pairs of attribute name and value, four of them
        // here.
        EXPECT_EQ(frame->AddChildStringValue(QStringLiteral("SwitcherController"), QStringLiteral("SC1"),
                                             QStringLiteral("enabled"), QStringLiteral("1"), QStringLiteral("name"),
                                             QStringLiteral("Studio"), QStringLiteral("input"), QStringLiteral("2"),
                                             QStringLiteral("output"), QStringLiteral("1")),
                  1);
        EXPECT_EQ(frame->SaveCfg(), 1);
    }
    const auto frame = Frame();
    EXPECT_EQ(frame->m_nPlayControlPort, 7100);
    EXPECT_TRUE(frame->m_bShutDown);
    // The channel name goes into entry 26 of the text table as well as to the end of the window
    // title.
    EXPECT_EQ(frame->m_strText[26], QString::fromUtf8("体育"));
    EXPECT_TRUE(frame->windowTitle().endsWith(QString::fromUtf8(" - 体育")));
    EXPECT_EQ(frame->m_nEmergencySourceType, 1);
    EXPECT_EQ(frame->m_nEmergencySourceIndex, 2);
    EXPECT_EQ(frame->m_switcherRows[0].name, QStringLiteral("Studio"));
    // A key that this test does not touch must still be there after saving.
    EXPECT_EQ(frame->GetStringValue(QStringLiteral("OtherModule")), QStringLiteral("kept"));
}

TEST_F(FrameConfigTest, AMissingConfigurationGivesTheDefaultsAndSavesNothing)
{
    // No file was written, so the frame starts without an open document. RunMode then follows the
    // rule for a missing key and becomes 3.
    const auto frame = Frame();
    EXPECT_EQ(frame->m_nRunMode, 3);
    EXPECT_EQ(frame->m_nLanguage, 0);
    EXPECT_EQ(frame->m_strRootDir, Folder());
    EXPECT_TRUE(frame->m_bPlayPauseNotify);
    // With no document open, setting a value and saving both answer 0 and no file appears, whereas
    // UpdateConfig still answers 1.
    EXPECT_EQ(frame->SetLongValue(QStringLiteral("RunMode"), 1), 0);
    EXPECT_EQ(frame->SaveCfg(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Airvane.cfg"));
    EXPECT_EQ(frame->UpdateConfig(), 1);
}

TEST_F(FrameConfigTest, TheShippedDefaultConfigurationLoads)
{
    // Works on a copy, because SaveCfg further down would otherwise write into the source folder.
    std::filesystem::copy_file(std::filesystem::path(AIRVANE_SOURCE_DIR) / "data" / "Airvane.cfg", m_dir / "Airvane.cfg");
    const auto frame = Frame();
    EXPECT_TRUE(frame->m_cfgDocument.IsOpen());
    EXPECT_EQ(frame->m_nRunMode, 3);
    // The root folder does not exist in the temporary folder beforehand, so the check after this
    // one shows that the frame creates it.
    EXPECT_EQ(frame->m_strRootDir, Folder() + QStringLiteral("/Playout"));
    EXPECT_TRUE(QDir(frame->m_strRootDir).exists());
    EXPECT_EQ(frame->m_strMediaDir, Folder() + QStringLiteral("/Playout/Media"));
    EXPECT_EQ(frame->m_nCaptureChannelNumber, 255);
    EXPECT_EQ(frame->m_nUpdateCuefolioPort, 6000);
    EXPECT_EQ(frame->m_nPlayControlPort, 7000);
    EXPECT_EQ(frame->m_switcherRows[7].name, QStringLiteral("Input 8"));
    EXPECT_EQ(frame->m_captureSourceRows[3].channel, 3);
    EXPECT_EQ(frame->m_nEmergencySourceIndex, 0);
    // The shipped module name has to match one of the frame's models exactly, because the reader
    // does not trim spaces from it.
    EXPECT_TRUE(frame->m_arrSwitcherModels.contains(frame->m_strSwitcherModule));
    EXPECT_EQ(frame->m_nMediaExtCount, 0);
    EXPECT_TRUE(frame->m_bPlayPauseNotify);
    // Saving it again keeps every key.
    const std::string before = airvane_test::ReadFileBytes(m_dir / "Airvane.cfg");
    ASSERT_EQ(frame->SaveCfg(), 1);
    // A separate document reads the file back, so the keys found come from the disk and not from
    // the frame's memory.
    CConfigDocument reread;
    ASSERT_TRUE(reread.Load(QString::fromStdString((m_dir / "Airvane.cfg").string())));
    for (const char* key : {"RunMode", "RootDirectory", "SwitcherController", "SwitchDelayTime", "ChannelName"})
        EXPECT_TRUE(reread.HasKey(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(before.empty());
}

TEST_F(FrameConfigTest, ListFilesThroughTheFrame)
{
    const auto frame = Frame();
    const QString path = Folder() + QStringLiteral("/TempList.ply");
    EXPECT_EQ(frame->CuefolioFileSave(path), 0);  // nothing open
    // Gives the new document its root element; the dotted paths below start with that name.
    ASSERT_EQ(frame->CuefolioFileCreate(QStringLiteral("Cuefolio")), 1);
    // The path names elements from the root down, and elements that do not exist yet are created
    // on the way.
    EXPECT_EQ(frame->CuefolioFileSetValue(QStringLiteral("Cuefolio.Item0001.soleid"), QStringLiteral("12")), 1);
    EXPECT_EQ(frame->CuefolioFileSetValue(QStringLiteral("Cuefolio.Item0002.soleid"), QStringLiteral("13")), 1);
    // The first part is not the root element, so the value is refused.
    EXPECT_EQ(frame->CuefolioFileSetValue(QStringLiteral("Other.Item"), QStringLiteral("x")), 0);
    EXPECT_EQ(frame->CuefolioFileDeleteElement(QStringLiteral("Cuefolio.Item0002")), 1);
    // The element is already gone, and deleting it again is reported with 0.
    EXPECT_EQ(frame->CuefolioFileDeleteElement(QStringLiteral("Cuefolio.Item0002")), 0);
    ASSERT_EQ(frame->CuefolioFileSave(path), 1);
    // Compares the exact bytes, so the saved form is fixed: no XML declaration, no indentation, no
    // final line break and no trace of the deleted item.
    EXPECT_EQ(airvane_test::ReadFileBytes(m_dir / "TempList.ply"), "<Cuefolio><Item0001><soleid>12</soleid></Item0001></Cuefolio>");

    // A second frame has no list open, so what it returns can come only from the saved file.
    const auto other = Frame();
    ASSERT_EQ(other->CuefolioFileLoad(path), 1);
    QString value = QStringLiteral("untouched");
    // A failed read must leave the caller's variable as it was, so callers can put a default into
    // it beforehand.
    EXPECT_EQ(other->CuefolioFileGetValue(QStringLiteral("Cuefolio.Item0002.soleid"), value), 0);
    EXPECT_EQ(value, QStringLiteral("untouched"));
    EXPECT_EQ(other->CuefolioFileGetValue(QStringLiteral("Cuefolio.Item0001.soleid"), value), 1);
    EXPECT_EQ(value, QStringLiteral("12"));
    EXPECT_EQ(other->CuefolioFileLoad(Folder() + QStringLiteral("/absent.ply")), 0);
}

}  // namespace
