/*
 * Tests how the switcher drivers turn a crossing of input and output into bytes on a serial line,
 * with a recording fake in place of the port. The usual path is SetModel, which picks the table
 * file, then LoadIni, which reads the line settings, byte delay and counts, then Switch, which
 * sends the command for the crossing byte by byte. Switch is refused until LoadIni has succeeded.
 * The PortScript shared by the test and the fake environment collects the port's events and can be
 * told to fail, while LogCapture holds what was logged. The last tests read the tables in the run
 * folder.
 */
#include "Corestead/switcher/CSwitcher.h"

#include "Corestead/switcher/CSwitcherNV0804.h"
#include "Corestead/switcher/CSwitcherORTU.h"
#include "Corestead/switcher/CSwitcherRMX.h"
#include "Corestead/switcher/SwitcherFactory.h"
#include "SwitcherTestSupport.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using airvane_test::TempDir;
using airvane_test::WriteFileBytes;
using switcher_test::FakeEnvironment;
using switcher_test::LogCapture;
using switcher_test::PortScript;
using Bytes = std::vector<std::uint8_t>;

QString Folder(const TempDir& dir)
{
    return QString::fromStdString(dir.Path().string());
}

// Picks the class by driver and not by model name, so a test can pair any driver with any table.
// Table has no class of its own and ends up at the base class CSwitcher. Without a default label,
// a compiler that warns about unhandled enumerators can point to a driver added later.
std::unique_ptr<CSwitcher> MakeDriver(playout::SwitcherDriver driver, playout::SwitcherEnvironment env)
{
    switch (driver) {
    case playout::SwitcherDriver::NV0804:
        return std::make_unique<CSwitcherNV0804>(std::move(env));
    case playout::SwitcherDriver::ORTU:
        return std::make_unique<CSwitcherORTU>(std::move(env));
    case playout::SwitcherDriver::RMX:
        return std::make_unique<CSwitcherRMX>(std::move(env));
    case playout::SwitcherDriver::Table:
        break;
    }
    return std::make_unique<CSwitcher>(std::move(env));
}

// The result also becomes part of test names further down, so it must hold only letters, digits
// and underscores and differ from driver to driver.
const char* DriverName(playout::SwitcherDriver driver)
{
    switch (driver) {
    case playout::SwitcherDriver::NV0804:
        return "NV0804";
    case playout::SwitcherDriver::ORTU:
        return "ORTU";
    case playout::SwitcherDriver::RMX:
        return "RMX";
    case playout::SwitcherDriver::Table:
        break;
    }
    return "Table";
}

// A table of `inputs` by `outputs` with a few commands, for any driver (the computing drivers take
// only the line settings and the counts from it).
void WriteTable(const TempDir& dir, const std::string& model, int inputs, int outputs, const std::string& extra = {})
{
    // Command keys count from 0 with the input first: Cmd0102 is input 2 to output 3, and Cmd0001
    // is input 1 to output 2. Tests below rely on Cmd0001 being empty and on the blank in Cmd0100.
    // The [Command] section has to stay last, so that the lines in extra land in it. Baud rate,
    // byte size, parity and stop bits differ from the defaults, so a setting that was not read
    // shows up.
    WriteFileBytes(dir / (model + ".ini"),
                   "[IniVersion]\r\nVersion=2.3 test\r\n"
                   "[SerialInfo]\r\nBaudRate=19200\r\nByteSize=7\r\nParity=2\r\nStopBits=2\r\nDelayTime=10\r\n"
                   "[SwitcherInfo]\r\nSwitcherType=5\r\nInputChannelNum=" +
                       std::to_string(inputs) + "\r\nOutputChannelNum=" + std::to_string(outputs) +
                       "\r\n"
                       "[Command]\r\nCmd0102=A0B1C2\r\nCmd0000=123\r\nCmd0001=\r\nCmd0100=55 02\r\n" +
                       extra);
}

// ---- Commands of every driver, as text and as bytes on the wire -------------------------------

struct CommandCase {
    playout::SwitcherDriver driver;
    int input;
    int output;
    // Compared with its exact letter case: ORTU, for one, writes its prefix in capitals and the
    // digits after it in small letters, as in F1ffff.
    const char* text;
    // One byte for each pair of hex digits in text, plus one for a digit left over at the end.
    Bytes wire;
};

// GoogleTest finds this through argument-dependent lookup and uses it to print the crossing in
// failure messages, so it has to stay in the namespace of CommandCase.
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << DriverName(c.driver) << " " << c.input << "->" << c.output;
}

class SwitcherCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(SwitcherCommands, TextAndWireBytes)
{
    const CommandCase& c = GetParam();
    TempDir dir;
    // With 256 by 256 the highest value a byte can carry, 256 - 1 = 255, lies inside the counts,
    // so the edge cases are not refused for their range.
    WriteTable(dir, "Wide", 256, 256);
    auto script = std::make_shared<PortScript>();
    auto driver = MakeDriver(c.driver, FakeEnvironment(script, Folder(dir)));
    ASSERT_EQ(driver->SetModel(QStringLiteral("Wide")), 0);
    ASSERT_EQ(driver->LoadIni(), 0);

    QString text = QStringLiteral("untouched");
    ASSERT_EQ(driver->GetCommand(c.input, c.output, text), 0);
    EXPECT_EQ(text, QString::fromLatin1(c.text));

    ASSERT_EQ(driver->Switch(c.input, c.output), 0);
    // GetCommand ran before this and must leave the port alone: the bytes, the one open and the
    // one close all belong to the single Switch.
    EXPECT_EQ(script->Bytes(), c.wire);
    EXPECT_EQ(script->opens, 1);
    EXPECT_EQ(script->closes, 1);
}

// All bytes here are hex. NV0804 sends 55, output - 1, input - 1 and the low byte of their sum: 12
// to 4 ends in 55 + 03 + 0B = 63, and 256 to 256 in 55 + FF + FF = 253, kept as 53. ORTU sends F1,
// output - 1 and input - 1, so 17 to 2 is F1 01 10. RMX sends input - 1 and output + 7, so 2 to 3
// is 01 0A, and output 248 is the last one that fits in a byte.
INSTANTIATE_TEST_SUITE_P(
    AllDrivers, SwitcherCommands,
    ::testing::Values(
        // The routers' documented examples.
        CommandCase{playout::SwitcherDriver::NV0804, 2, 3, "55020158", {0x55, 0x02, 0x01, 0x58}},
        CommandCase{playout::SwitcherDriver::ORTU, 2, 3, "F10201", {0xF1, 0x02, 0x01}},
        CommandCase{playout::SwitcherDriver::RMX, 2, 3, "010a", {0x01, 0x0A}},
        CommandCase{playout::SwitcherDriver::RMX, 1, 1, "0008", {0x00, 0x08}},
        // First crossings and the edges of each byte.
        CommandCase{playout::SwitcherDriver::NV0804, 1, 1, "55000055", {0x55, 0x00, 0x00, 0x55}},
        CommandCase{playout::SwitcherDriver::NV0804, 12, 4, "55030b63", {0x55, 0x03, 0x0B, 0x63}},
        CommandCase{playout::SwitcherDriver::NV0804, 256, 256, "55ffff53", {0x55, 0xFF, 0xFF, 0x53}},  // sum wraps
        CommandCase{playout::SwitcherDriver::ORTU, 1, 1, "F10000", {0xF1, 0x00, 0x00}},
        CommandCase{playout::SwitcherDriver::ORTU, 256, 256, "F1ffff", {0xF1, 0xFF, 0xFF}},
        CommandCase{playout::SwitcherDriver::ORTU, 17, 2, "F10110", {0xF1, 0x01, 0x10}},
        CommandCase{playout::SwitcherDriver::RMX, 256, 248, "ffff", {0xFF, 0xFF}},
        // The table-driven driver sends what its table says; an odd tail is one byte of 0 to 15.
        CommandCase{playout::SwitcherDriver::Table, 2, 3, "A0B1C2", {0xA0, 0xB1, 0xC2}},
        CommandCase{playout::SwitcherDriver::Table, 1, 1, "123", {0x12, 0x03}}));

// ---- Refusals -----------------------------------------------------------------------------------

struct RefusalCase {
    playout::SwitcherDriver driver;
    int input;
    int output;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << DriverName(c.driver) << " " << c.input << "->" << c.output;
}

class SwitcherRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SwitcherRefusals, OutOfRangeTouchesNoPort)
{
    const RefusalCase& c = GetParam();
    TempDir dir;
    // An 8 by 8 table makes 9 the first number out of range on either side.
    WriteTable(dir, "Eight", 8, 8);
    auto script = std::make_shared<PortScript>();
    auto driver = MakeDriver(c.driver, FakeEnvironment(script, Folder(dir)));
    driver->SetModel(QStringLiteral("Eight"));
    ASSERT_EQ(driver->LoadIni(), 0);

    LogCapture log;
    EXPECT_EQ(driver->Switch(c.input, c.output), -1);
    // The refusal has to come before the port is opened, not just before the first byte is
    // written.
    EXPECT_TRUE(script->events.empty());
    EXPECT_TRUE(log.Contains("refused input " + std::to_string(c.input)));
}

// Crosses 4 drivers with 7 crossings, which gives 28 cases.
std::vector<RefusalCase> RefusalCases()
{
    std::vector<RefusalCase> cases;
    for (auto driver : {playout::SwitcherDriver::Table, playout::SwitcherDriver::NV0804, playout::SwitcherDriver::ORTU,
                        playout::SwitcherDriver::RMX}) {
        // Crossings count from 1, so 0 is refused just as -1 is. The first element must be spelled
        // std::pair: its type is what the bare braces after it are converted to.
        for (auto [in, out] : {std::pair{9, 1}, {1, 9}, {0, 1}, {1, 0}, {-1, 3}, {3, -1}, {9, 9}})
            cases.push_back({driver, in, out});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EightByEight, SwitcherRefusals, ::testing::ValuesIn(RefusalCases()));

class EveryDriver : public ::testing::TestWithParam<playout::SwitcherDriver> {};

TEST_P(EveryDriver, RefusesEverythingBeforeLoadIni)
{
    TempDir dir;
    WriteTable(dir, "Eight", 8, 8);
    auto script = std::make_shared<PortScript>();
    auto driver = MakeDriver(GetParam(), FakeEnvironment(script, Folder(dir)));

    // Asking for the info succeeds even without a table and reports counts of 0. The two switches
    // then show that naming a model is not enough; the table must have been read as well.
    SwitcherInfo info;
    EXPECT_EQ(driver->GetSwitcherInfo(info), 0);
    EXPECT_EQ(info.nInputCount, 0);
    EXPECT_EQ(info.nOutputCount, 0);
    EXPECT_EQ(driver->Switch(1, 1), -1);  // no model, no table
    driver->SetModel(QStringLiteral("Eight"));
    EXPECT_EQ(driver->Switch(1, 1), -1);  // model, but the table not read yet
    EXPECT_TRUE(script->events.empty());
}

TEST_P(EveryDriver, MissingTableIsAnErrorAndSendsNothing)
{
    TempDir dir;
    auto script = std::make_shared<PortScript>();
    auto driver = MakeDriver(GetParam(), FakeEnvironment(script, Folder(dir)));
    driver->SetModel(QStringLiteral("NoSuchModel"));

    LogCapture log;
    EXPECT_EQ(driver->LoadIni(), -1);
    EXPECT_TRUE(log.Contains("NoSuchModel.ini is missing"));
    // A missing file is not treated like a table with missing keys, which would get the default
    // size of 8 by 8. The counts stay 0, so the computing drivers, which take no command from the
    // table, refuse too. The model name is kept even so.
    SwitcherInfo info;
    driver->GetSwitcherInfo(info);
    EXPECT_EQ(info.nInputCount, 0);
    EXPECT_EQ(info.nOutputCount, 0);
    EXPECT_EQ(info.strModel, QStringLiteral("NoSuchModel"));
    EXPECT_EQ(driver->Switch(1, 1), -1);
    EXPECT_TRUE(script->events.empty());  // never a stray 0x00 to the router
}

TEST_P(EveryDriver, ModelThatWouldLeaveTheTableFolderIsRefused)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "Switcher");
    WriteTable(dir, "Outside", 8, 8);  // beside the table folder, reachable only by climbing out
    auto script = std::make_shared<PortScript>();
    // Outside.ini really exists one level above the folder given here, so a driver that followed
    // ../Outside would load it and fail the checks below. Without that file, LoadIni would fail
    // for the wrong reason.
    auto driver = MakeDriver(GetParam(), FakeEnvironment(script, QString::fromStdString((dir / "Switcher").string())));

    LogCapture log;
    // Both kinds of slash are refused, even where the path would only go down into a subfolder,
    // and so are the two dot names and the empty one. No table path may be left behind for LoadIni
    // to open.
    for (const char* model : {"../Outside", "..\\Outside", "sub/Outside", "..", ".", ""}) {
        EXPECT_EQ(driver->SetModel(QString::fromLatin1(model)), -1) << model;
        EXPECT_TRUE(driver->GetIniPath().isEmpty()) << model;
        EXPECT_EQ(driver->LoadIni(), -1) << model;
        EXPECT_EQ(driver->Switch(1, 1), -1) << model;
    }
    // The length of 8 is needed: without it fromUtf8 would stop at the zero character, and the
    // plain name Out would be tested instead.
    EXPECT_EQ(driver->SetModel(QString::fromUtf8("Out\0side", 8)), -1);
    EXPECT_TRUE(script->events.empty());
    EXPECT_TRUE(log.Contains("refused model name"));
}

// The last argument names the instances after their driver, as in
// All/EveryDriver.RefusesEverythingBeforeLoadIni/RMX, instead of by a running number.
INSTANTIATE_TEST_SUITE_P(All, EveryDriver,
                         ::testing::Values(playout::SwitcherDriver::Table, playout::SwitcherDriver::NV0804,
                                           playout::SwitcherDriver::ORTU, playout::SwitcherDriver::RMX),
                         [](const auto& info) { return std::string(DriverName(info.param)); });

TEST(CSwitcherGetCommand, RefusalsLeaveTheCommandUntouched)
{
    TempDir dir;
    WriteTable(dir, "Wide", 256, 256);
    struct Case {
        playout::SwitcherDriver driver;
        int input;
        int output;
    };
    // The table allows 256 by 256, so 1 to 249 on RMX lies inside the counts and must be refused
    // by the driver's own byte limit, since 249 + 7 = 256. The crossings with 0 or 257 are outside
    // the counts.
    const Case cases[] = {
        {playout::SwitcherDriver::Table, 3, 3},        // no key for this crossing
        {playout::SwitcherDriver::Table, 1, 2},        // key present, value empty
        {playout::SwitcherDriver::Table, 257, 1},      // beyond the counts
        {playout::SwitcherDriver::NV0804, 0, 1},
        {playout::SwitcherDriver::NV0804, 1, 257},
        {playout::SwitcherDriver::ORTU, 0, 1},         // would need a byte of -1
        {playout::SwitcherDriver::ORTU, 1, 257},       // would spill into the next byte
        {playout::SwitcherDriver::RMX, 1, 249},        // output + 7 above 255
        {playout::SwitcherDriver::RMX, 257, 1},
        {playout::SwitcherDriver::RMX, 1, 0},
    };
    for (const Case& c : cases) {
        auto script = std::make_shared<PortScript>();
        auto driver = MakeDriver(c.driver, FakeEnvironment(script, Folder(dir)));
        driver->SetModel(QStringLiteral("Wide"));
        ASSERT_EQ(driver->LoadIni(), 0);
        // The marker must survive the failed call: on a refusal the output argument keeps what it
        // held.
        QString command = QStringLiteral("untouched");
        EXPECT_EQ(driver->GetCommand(c.input, c.output, command), -1) << DriverName(c.driver) << " " << c.input
                                                                      << "->" << c.output;
        EXPECT_EQ(command, QStringLiteral("untouched"));
        EXPECT_EQ(driver->Switch(c.input, c.output), -1);
        EXPECT_TRUE(script->events.empty());
    }
}

TEST(CSwitcherSwitch, CrossingWithoutValidCommandSendsNothing)
{
    TempDir dir;
    WriteTable(dir, "Eight", 8, 8);
    auto script = std::make_shared<PortScript>();
    CSwitcher driver(FakeEnvironment(script, Folder(dir)));
    driver.SetModel(QStringLiteral("Eight"));
    ASSERT_EQ(driver.LoadIni(), 0);

    // The three crossings lie within 8 by 8, so it is the command that fails them and not the
    // range. The blank in the last one makes it unusable, unlike the odd digit count of 123, which
    // is accepted elsewhere.
    LogCapture log;
    EXPECT_EQ(driver.Switch(4, 4), -1);  // missing key
    EXPECT_TRUE(log.Contains("no command for input 4 to output 4"));
    EXPECT_EQ(driver.Switch(1, 2), -1);  // empty value
    EXPECT_EQ(driver.Switch(2, 1), -1);  // "55 02": not hex pairs
    EXPECT_TRUE(log.Contains("\"55 02\""));
    EXPECT_TRUE(script->events.empty());
    // One error for each refused switch, so a failure is neither silent nor logged twice.
    EXPECT_EQ(log.ErrorCount(), 3u);
}

// ---- Table reading ------------------------------------------------------------------------------

TEST(CSwitcherLoadIni, ReadsEverySettingOfTheTable)
{
    TempDir dir;
    // The size is 12 by 4 and not square, so that swapped counts would be noticed.
    WriteTable(dir, "Eight", 12, 4);
    auto script = std::make_shared<PortScript>();
    CSwitcher driver(FakeEnvironment(script, Folder(dir)));
    driver.SetModel(QStringLiteral("Eight"));
    // The port number is not part of the table; it has to survive LoadIni and come back as Com3.
    driver.SetComNumber(3);
    ASSERT_EQ(driver.LoadIni(), 0);

    SwitcherInfo info;
    ASSERT_EQ(driver.GetSwitcherInfo(info), 0);
    EXPECT_EQ(info.nInputCount, 12);
    EXPECT_EQ(info.nOutputCount, 4);
    EXPECT_EQ(info.nSwitcherType, 5);
    EXPECT_EQ(info.strModel, QStringLiteral("Eight"));
    QString version;
    ASSERT_EQ(driver.GetVersion(version), 0);
    EXPECT_EQ(version, QStringLiteral("2.3 test"));
    EXPECT_EQ(driver.GetSerialSettings().baudRate, 19200);
    EXPECT_EQ(driver.GetSerialSettings().byteSize, 7);
    EXPECT_EQ(driver.GetSerialSettings().parity, 2);
    EXPECT_EQ(driver.GetSerialSettings().stopBits, 2);
    EXPECT_EQ(driver.GetByteDelay(), std::chrono::milliseconds(10));
    EXPECT_EQ(driver.GetPortName(), QStringLiteral("Com3"));

    // The getters above show what was parsed; a switch shows that the same values reach the port,
    // in a single setup call.
    ASSERT_EQ(driver.Switch(2, 3), 0);
    ASSERT_EQ(script->settings.size(), 1u);
    EXPECT_EQ(script->settings[0].baudRate, 19200);
    EXPECT_EQ(script->settings[0].byteSize, 7);
    EXPECT_EQ(script->settings[0].parity, 2);
    EXPECT_EQ(script->settings[0].stopBits, 2);
}

TEST(CSwitcherLoadIni, MissingKeysTakeTheDefaults)
{
    TempDir dir;
    // Holds one command and no settings, so the values checked below are the defaults. It also
    // ends its lines with a bare line feed, where WriteTable puts a carriage return before it.
    WriteFileBytes(dir / "Bare.ini", "[Command]\nCmd0000=01\n");
    auto script = std::make_shared<PortScript>();
    CSwitcher driver(FakeEnvironment(script, Folder(dir)));
    driver.SetModel(QStringLiteral("Bare"));
    ASSERT_EQ(driver.LoadIni(), 0);

    SwitcherInfo info;
    driver.GetSwitcherInfo(info);
    EXPECT_EQ(info.nInputCount, 8);
    EXPECT_EQ(info.nOutputCount, 8);
    EXPECT_EQ(info.nSwitcherType, 0);
    // Starts filled to show that an absent version is written back as an empty string and not just
    // left alone.
    QString version = QStringLiteral("x");
    driver.GetVersion(version);
    EXPECT_TRUE(version.isEmpty());
    EXPECT_EQ(driver.GetSerialSettings().baudRate, 9600);
    EXPECT_EQ(driver.GetSerialSettings().byteSize, 8);
    EXPECT_EQ(driver.GetSerialSettings().parity, 0);
    EXPECT_EQ(driver.GetSerialSettings().stopBits, 0);  // one stop bit
    EXPECT_EQ(driver.GetByteDelay(), std::chrono::milliseconds(10));
    EXPECT_EQ(driver.Switch(1, 1), 0);
}

TEST(CSwitcherLoadIni, NumbersAreReadAsTheTablesAlwaysWere)
{
    TempDir dir;
    // Mixes the loose forms that must still be read: names in another letter case, blanks around
    // the equals sign, text after the digits and a leading plus. The +0 gives a delay of 0 ms,
    // which differs from the default of 10 ms and so proves that the key was read.
    WriteFileBytes(dir / "Loose.ini",
                   "[serialinfo]\nBAUDRATE = 4800 baud\nDelayTime=+0\n[SwitcherInfo]\ninputchannelnum=16\n"
                   "[IniVersion]\nVersion=" +
                       std::string(250, 'v') + "\n");
    auto script = std::make_shared<PortScript>();
    CSwitcher driver(FakeEnvironment(script, Folder(dir)));
    driver.SetModel(QStringLiteral("Loose"));
    ASSERT_EQ(driver.LoadIni(), 0);
    EXPECT_EQ(driver.GetSerialSettings().baudRate, 4800);  // trailing text after the digits ignored
    EXPECT_EQ(driver.GetByteDelay(), std::chrono::milliseconds(0));
    SwitcherInfo info;
    driver.GetSwitcherInfo(info);
    EXPECT_EQ(info.nInputCount, 16);  // section and key names ignore case
    QString version;
    driver.GetVersion(version);
    // Of the 250 characters in the file, 199 are kept; a longer version is cut and is not an
    // error.
    EXPECT_EQ(version.size(), 199);
}

TEST(CSwitcherLoadIni, MalformedSettingIsAnErrorAndRefusesSwitches)
{
    // Each entry breaks one setting. Text after the digits is accepted, as in 4800 baud, but text
    // before them is not, as in x8. Other entries are proper numbers outside the accepted range,
    // such as a byte size of 4 or 9, and 99999999999 does not fit in 32 bits.
    const char* bad[] = {
        "[SerialInfo]\nBaudRate=fast\n",        "[SerialInfo]\nBaudRate=0\n",
        "[SerialInfo]\nByteSize=9\n",           "[SerialInfo]\nByteSize=4\n",
        "[SerialInfo]\nParity=5\n",             "[SerialInfo]\nStopBits=3\n",
        "[SerialInfo]\nDelayTime=-1\n",         "[SerialInfo]\nDelayTime=600000\n",
        "[SwitcherInfo]\nInputChannelNum=-2\n", "[SwitcherInfo]\nOutputChannelNum=x8\n",
        "[SwitcherInfo]\nSwitcherType=?\n",     "[SwitcherInfo]\nInputChannelNum=99999999999\n",
    };
    for (const char* table : bad) {
        TempDir dir;
        // Cmd0000 is valid, so a refused switch of input 1 to output 1 comes from the malformed
        // setting and not from a missing command.
        WriteFileBytes(dir / "Bad.ini", std::string(table) + "[Command]\nCmd0000=01\n");
        auto script = std::make_shared<PortScript>();
        CSwitcher driver(FakeEnvironment(script, Folder(dir)));
        driver.SetModel(QStringLiteral("Bad"));
        LogCapture log;
        EXPECT_EQ(driver.LoadIni(), -1) << table;
        // Counted before Switch is called, because the refused switch may log an error of its own.
        EXPECT_EQ(log.ErrorCount(), 1u) << table;
        EXPECT_EQ(driver.Switch(1, 1), -1) << table;
        EXPECT_TRUE(script->events.empty()) << table;
    }
}

TEST(CSwitcherLoadIni, TableNameKeepsTheModelsBlankAndFindsOtherLetterCase)
{
    TempDir dir;
    // The blank before .ini is part of the model name. KP1204 without it is therefore another
    // model and finds no table, so names must not be trimmed on the way to the file.
    WriteTable(dir, "KP1204 ", 12, 4);
    WriteTable(dir, "WQA0804HD", 8, 4);  // copied from a system that ignores letter case
    auto script = std::make_shared<PortScript>();

    CSwitcher blank(FakeEnvironment(script, Folder(dir)));
    blank.SetModel(QStringLiteral("KP1204 "));
    EXPECT_TRUE(blank.GetIniPath().endsWith(QStringLiteral("/KP1204 .ini")));
    EXPECT_EQ(blank.LoadIni(), 0);

    CSwitcher noBlank(FakeEnvironment(script, Folder(dir)));
    noBlank.SetModel(QStringLiteral("KP1204"));
    EXPECT_EQ(noBlank.LoadIni(), -1);

    // WQa0804HD has to find WQA0804HD.ini even on a file system that tells letter case apart. The
    // model reported afterwards keeps the spelling it was given, not that of the file.
    CSwitcher otherCase(FakeEnvironment(script, Folder(dir)));
    otherCase.SetModel(QStringLiteral("WQa0804HD"));
    ASSERT_EQ(otherCase.LoadIni(), 0);
    SwitcherInfo info;
    otherCase.GetSwitcherInfo(info);
    EXPECT_EQ(info.nOutputCount, 4);
    EXPECT_EQ(info.strModel, QStringLiteral("WQa0804HD"));
}

TEST(CSwitcherLoadIni, NewModelForgetsTheOldCounts)
{
    TempDir dir;
    WriteTable(dir, "Big", 16, 16);
    auto script = std::make_shared<PortScript>();
    // A computing driver shows this best, as it needs only the counts and line settings from a
    // table: if the old 16 by 16 stayed in force, 12 to 12 would still be sent.
    CSwitcherRMX driver(FakeEnvironment(script, Folder(dir)));
    driver.SetModel(QStringLiteral("Big"));
    ASSERT_EQ(driver.LoadIni(), 0);
    driver.SetModel(QStringLiteral("Missing"));
    // The refusal starts with SetModel, before the new table is tried, and goes on after loading
    // it has failed.
    EXPECT_EQ(driver.Switch(12, 12), -1);
    EXPECT_EQ(driver.LoadIni(), -1);
    EXPECT_EQ(driver.Switch(1, 1), -1);
    EXPECT_TRUE(script->events.empty());
}

// ---- Sending -------------------------------------------------------------------------------------

TEST(CSwitcherSend, BytesLeaveTheDelayApartWithNoDelayAfterTheLast)
{
    TempDir dir;
    // Cmd0707 is input 8 to output 8, the last crossing of the table.
    WriteTable(dir, "Eight", 8, 8, "Cmd0707=0102030405\r\n");
    auto script = std::make_shared<PortScript>();
    CSwitcher driver(FakeEnvironment(script, Folder(dir)));
    driver.SetModel(QStringLiteral("Eight"));
    ASSERT_EQ(driver.LoadIni(), 0);

    ASSERT_EQ(driver.Switch(8, 8), 0);
    // W stands for a write with its byte in hex, S for a sleep in milliseconds. The line is set up
    // once, after opening and before the first byte, and the port closes straight after the last
    // one.
    const std::vector<std::string> expected = {"open",  "setup", "W 01", "S 10", "W 02", "S 10", "W 03",
                                               "S 10",  "W 04",  "S 10", "W 05", "close"};
    EXPECT_EQ(script->events, expected);  // five pairs: four gaps, 40 ms
}

TEST(CSwitcherSend, ZeroDelaySendsWithoutSleeping)
{
    TempDir dir;
    WriteFileBytes(dir / "Fast.ini", "[SerialInfo]\nDelayTime=0\n[Command]\nCmd0000=AABBCC\n");
    auto script = std::make_shared<PortScript>();
    CSwitcher driver(FakeEnvironment(script, Folder(dir)));
    driver.SetModel(QStringLiteral("Fast"));
    ASSERT_EQ(driver.LoadIni(), 0);
    ASSERT_EQ(driver.Switch(1, 1), 0);
    // A delay of 0 has to skip the sleep call itself: an S 0 between the writes would fail this
    // comparison.
    const std::vector<std::string> expected = {"open", "setup", "W AA", "W BB", "W CC", "close"};
    EXPECT_EQ(script->events, expected);
}

TEST(CSwitcherSend, EveryCommandOpensAndClosesThePort)
{
    TempDir dir;
    WriteTable(dir, "Eight", 8, 8);
    auto script = std::make_shared<PortScript>();
    CSwitcherORTU driver(FakeEnvironment(script, Folder(dir)));
    driver.SetModel(QStringLiteral("Eight"));
    ASSERT_EQ(driver.LoadIni(), 0);
    ASSERT_EQ(driver.Switch(1, 2), 0);
    ASSERT_EQ(driver.Switch(3, 4), 0);
    EXPECT_EQ(script->opens, 2);
    EXPECT_EQ(script->closes, 2);
    EXPECT_EQ(script->openNow, 0);
    // Input 1 to output 2 gives F1 01 00, and 3 to 4 gives F1 03 02. Nothing else may appear on
    // the line between the two commands.
    EXPECT_EQ(script->Bytes(), (Bytes{0xF1, 0x01, 0x00, 0xF1, 0x03, 0x02}));
}

// One step at which sending fails, with the message that must be logged for it.
struct FailureCase {
    const char* name;
    bool failOpen;
    bool failSetup;
    // Counts the writes of a command from 1; -1 lets them all pass.
    int failWriteAt;
    const char* logged;
    // Bytes that reached the port before the failing step.
    std::size_t bytesSent;
};

class CSwitcherSendFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CSwitcherSendFailure, IsReportedAndLoggedAndClosesThePort)
{
    const FailureCase& c = GetParam();
    TempDir dir;
    WriteTable(dir, "Eight", 8, 8);
    auto script = std::make_shared<PortScript>();
    // The test and the fake port share this object, so the failures chosen here take effect once
    // Switch uses the port.
    script->failOpen = c.failOpen;
    script->failSetup = c.failSetup;
    script->failWriteAt = c.failWriteAt;
    CSwitcherNV0804 driver(FakeEnvironment(script, Folder(dir)));
    driver.SetModel(QStringLiteral("Eight"));
    driver.SetComNumber(2);
    ASSERT_EQ(driver.LoadIni(), 0);

    LogCapture log;
    EXPECT_EQ(driver.Switch(2, 3), -1);  // the router did not get the command: never report success
    EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    // The message names the device and not just the port number: number 2 is /dev/ttyS1.
    EXPECT_TRUE(log.Contains("/dev/ttyS1"));
    EXPECT_EQ(log.ErrorCount(), 1u);
    EXPECT_EQ(script->Bytes().size(), c.bytesSent);
    // A setup or write fails with the port already open, so those paths must close it too, or the
    // next command could find it still in use.
    EXPECT_EQ(script->openNow, 0);
}

// An NV0804 command has four bytes, hence the "of 4" in the messages. When write 3 fails, bytes 1
// and 2 have already left and byte 4 is not tried, so 2 bytes are counted and Switch still returns
// -1.
INSTANTIATE_TEST_SUITE_P(
    Steps, CSwitcherSendFailure,
    ::testing::Values(FailureCase{"Open", true, false, -1, "cannot open the serial port", 0},
                      FailureCase{"Setup", false, true, -1, "cannot set the line up", 0},
                      FailureCase{"FirstWrite", false, false, 1, "write of byte 1 of 4 failed", 0},
                      FailureCase{"ThirdWrite", false, false, 3, "write of byte 3 of 4 failed", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CSwitcherSend, PortNumberMapsWholeToItsDevice)
{
    TempDir dir;
    WriteTable(dir, "Eight", 8, 8);
    struct Case {
        int port;
        // Gives single port numbers another device. A number without an entry keeps the rule of
        // /dev/ttyS followed by the number less one, as port 4 shows with an entry for 3 only.
        playout::SerialDeviceMap overrides;
        const char* device;
        const char* name;
    };
    const Case cases[] = {
        {1, {}, "/dev/ttyS0", "Com1"},
        {3, {}, "/dev/ttyS2", "Com3"},
        {257, {}, "/dev/ttyS256", "Com257"},  // never cut to a byte (which would make it Com1)
        {3, {{3, "/dev/ttyUSB0"}}, "/dev/ttyUSB0", "Com3"},
        {4, {{3, "/dev/ttyUSB0"}}, "/dev/ttyS3", "Com4"},
    };
    for (const Case& c : cases) {
        auto script = std::make_shared<PortScript>();
        auto env = FakeEnvironment(script, Folder(dir));
        // Has to be set before env is moved into the driver below.
        env.serialDevices = c.overrides;
        CSwitcherRMX driver(std::move(env));
        driver.SetModel(QStringLiteral("Eight"));
        driver.SetComNumber(c.port);
        ASSERT_EQ(driver.LoadIni(), 0);
        EXPECT_EQ(driver.GetComNumber(), c.port);
        // The port name follows the number alone: with the override, port 3 is still Com3 although
        // /dev/ttyUSB0 is opened.
        EXPECT_EQ(driver.GetPortName(), QString::fromLatin1(c.name));
        ASSERT_EQ(driver.Switch(1, 1), 0);
        ASSERT_EQ(script->devices.size(), 1u);
        EXPECT_EQ(script->devices[0], c.device);
    }
}

TEST(CSwitcherSend, PortNumberWithoutDeviceIsAnError)
{
    TempDir dir;
    WriteTable(dir, "Eight", 8, 8);
    auto script = std::make_shared<PortScript>();
    CSwitcherRMX driver(FakeEnvironment(script, Folder(dir)));
    driver.SetModel(QStringLiteral("Eight"));
    // Port n maps to the device numbered n - 1, so 0 would give -1. Loading the table still works
    // with it; the error comes with the switch, before a port is opened.
    driver.SetComNumber(0);
    ASSERT_EQ(driver.LoadIni(), 0);
    LogCapture log;
    EXPECT_EQ(driver.Switch(1, 1), -1);
    EXPECT_TRUE(log.Contains("names no device"));
    EXPECT_TRUE(script->events.empty());
}

// ---- The tables shipped in the run folder ------------------------------------------------------

TEST(ShippedSwitcherTables, EveryComputedModelLoadsWithItsSize)
{
    // AIRVANE_RUN_DIR has to be a string literal, since it is joined to the text after it at
    // compile time.
    const QString folder = QStringLiteral(AIRVANE_RUN_DIR "/Switcher");
    struct Case {
        const char* model;
        int inputs;
        int outputs;
        Bytes lastCrossing;  // the bytes of input `inputs` to output `outputs`
    };
    // The byte format does not follow from the first letters of the model. The KP models expect
    // the four bytes of CSwitcherNV0804, so KP0804 ends in 55 + 03 + 07 = 5F, while the NV models
    // here expect the two bytes of CSwitcherRMX: for NV1608HD, 16 - 1 = 0F and 8 + 7 = 0F.
    const Case cases[] = {
        {"KP0804", 8, 4, {0x55, 0x03, 0x07, 0x5F}},
        {"KP1204 ", 12, 4, {0x55, 0x03, 0x0B, 0x63}},
        {"KP0404ASI", 4, 4, {0x55, 0x03, 0x03, 0x5B}},
        {"KP0301ASI", 3, 1, {0x55, 0x00, 0x02, 0x57}},
        {"ORTU0804", 8, 4, {0xF1, 0x03, 0x07}},
        {"NV0404ASI", 4, 4, {0x03, 0x0B}},
        {"NV0804HD", 8, 4, {0x07, 0x0B}},
        {"NV0808HD", 8, 8, {0x07, 0x0F}},
        {"NV1608HD", 16, 8, {0x0F, 0x0F}},
        {"NV0802HD", 8, 2, {0x07, 0x09}},
    };
    for (const Case& c : cases) {
        auto script = std::make_shared<PortScript>();
        const QString model = QString::fromLatin1(c.model);
        // Checked first, because with the Table driver the bytes would have to come from commands
        // in the file and would not be computed.
        ASSERT_NE(playout::SwitcherDriverForModel(model), playout::SwitcherDriver::Table) << c.model;
        // The driver comes back with its model set and its table read, which is why no SetModel or
        // LoadIni follows.
        auto driver = playout::CreateSwitcherForModel(model, 1, FakeEnvironment(script, folder));
        SwitcherInfo info;
        driver->GetSwitcherInfo(info);
        EXPECT_EQ(info.nInputCount, c.inputs) << c.model;
        EXPECT_EQ(info.nOutputCount, c.outputs) << c.model;
        EXPECT_EQ(driver->GetSerialSettings().baudRate, 9600) << c.model;
        EXPECT_EQ(driver->GetByteDelay(), std::chrono::milliseconds(10)) << c.model;
        EXPECT_EQ(driver->Switch(c.inputs, c.outputs), 0) << c.model;
        EXPECT_EQ(script->Bytes(), c.lastCrossing) << c.model;
        // One past the last input and one past the last output are refused, so the counts in the
        // table are exact limits. These calls follow the byte comparison, which therefore sees the
        // valid switch alone.
        EXPECT_EQ(driver->Switch(c.inputs + 1, 1), -1) << c.model;
        EXPECT_EQ(driver->Switch(1, c.outputs + 1), -1) << c.model;
    }
}

// The default configuration's model: its shipped table loads without an error and, having no
// commands yet, refuses each crossing without touching the serial line.
TEST(ShippedSwitcherTables, OthersLoadsAndRefusesCrossingsItHasNoCommandFor)
{
    auto script = std::make_shared<PortScript>();
    // Starts before the driver is created, because the table is read during creation and an error
    // in it would be logged then.
    LogCapture log;
    auto driver = playout::CreateSwitcherForModel(QStringLiteral("Others"), 1,
                                                  FakeEnvironment(script, QStringLiteral(AIRVANE_RUN_DIR "/Switcher")));
    EXPECT_EQ(log.ErrorCount(), 0u);
    SwitcherInfo info;
    driver->GetSwitcherInfo(info);
    EXPECT_EQ(info.nInputCount, 8);
    EXPECT_EQ(info.nOutputCount, 8);
    EXPECT_EQ(driver->GetSerialSettings().baudRate, 9600);
    // Input 1 to output 1 lies within 8 by 8, so this refusal comes from the missing command and
    // not from the range.
    EXPECT_EQ(driver->Switch(1, 1), -1);
    EXPECT_TRUE(script->events.empty());
}

}  // namespace
