// The real serial port on a pseudo-terminal pair: the driver writes to the terminal side, the test
// reads the master side and inspects the line settings the driver left on the terminal.
#include "Corestead/switcher/SwitcherPort.h"

#include "Corestead/switcher/CSwitcher.h"
#include "Corestead/switcher/SwitcherFactory.h"
#include "SwitcherTestSupport.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Owns both ends of a pseudo-terminal. The terminal end stays open for the whole test, so its
// settings and unread bytes can still be examined after the driver has closed its own descriptor.
class PtyPair {
public:
    PtyPair()
    {
        char name[256] = {};
        // On failure both descriptors keep their initial -1, which Ok() reports and the destructor
        // skips.
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            return;
        m_name = name;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    // A copy would close the same two descriptors a second time, possibly after the numbers had
    // been reused.
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return m_master >= 0 && m_slave >= 0; }
    const std::string& Name() const { return m_name; }
    int Slave() const { return m_slave; }

    termios SlaveSettings() const
    {
        termios tio{};
        ::tcgetattr(m_slave, &tio);
        return tio;
    }

    // Waits (generously) for `count` bytes on the master side, then briefly for any extra byte.
    Bytes Read(std::size_t count) const
    {
        Bytes bytes;
        // The deadline bounds a failing test: when too few bytes arrive, the loop ends after about
        // ten seconds and returns what it has.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline)
            ReadSome(bytes, 100);
        // Without this extra read a surplus byte could go unnoticed. If six bytes are expected and
        // a seventh follows, the result has seven and the caller's comparison fails.
        ReadSome(bytes, 100);
        return bytes;
    }

private:
    void ReadSome(Bytes& bytes, int waitMs) const
    {
        pollfd pfd{m_master, POLLIN, 0};
        // Zero means the wait ran out and a negative value an error. Both leave the bytes
        // unchanged, and Read decides whether to try again.
        if (::poll(&pfd, 1, waitMs) <= 0)
            return;
        std::uint8_t buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // A read that fails or finds nothing appends nothing. One call may bring several bytes, so
        // Read can pass its count within a single round.
        if (n > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
    }

    int m_master = -1;
    int m_slave = -1;
    std::string m_name;
};

QString Folder(const airvane_test::TempDir& dir)
{
    return QString::fromStdString(dir.Path().string());
}

TEST(SerialDeviceForPort, DefaultsAndOverrides)
{
    // The entry for port 0 shows that an override is looked up before the number is judged: 0 has
    // a device here, but none with an empty map.
    const playout::SerialDeviceMap overrides{{2, "/dev/ttyUSB0"}, {0, "/dev/ttyACM0"}};
    EXPECT_EQ(playout::SerialDeviceForPort(1, {}), "/dev/ttyS0");
    EXPECT_EQ(playout::SerialDeviceForPort(8, {}), "/dev/ttyS7");
    EXPECT_EQ(playout::SerialDeviceForPort(257, {}), "/dev/ttyS256");
    EXPECT_EQ(playout::SerialDeviceForPort(2, overrides), "/dev/ttyUSB0");
    EXPECT_EQ(playout::SerialDeviceForPort(3, overrides), "/dev/ttyS2");
    EXPECT_EQ(playout::SerialDeviceForPort(0, overrides), "/dev/ttyACM0");
    EXPECT_EQ(playout::SerialDeviceForPort(0, {}), std::nullopt);
    EXPECT_EQ(playout::SerialDeviceForPort(-4, {}), std::nullopt);
}

TEST(SwitcherOnPty, RawBytesAndLineSettingsReachTheWire)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // Leave the terminal cooked, as a login getty would: line-feed translation, software flow control.
    termios cooked = pty.SlaveSettings();
    // With these flags a written 0x0A would leave as 0x0D 0x0A, so the driver has to switch output
    // processing off for the byte comparison below to hold.
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_iflag |= IXON | IXOFF | IXANY;
    cooked.c_lflag |= ICANON | ECHO;
    ::tcsetattr(pty.Slave(), TCSANOW, &cooked);

    airvane_test::TempDir dir;
    // The command holds the bytes a terminal tends to treat specially: line feed, carriage return,
    // XON (0x11), XOFF (0x13), zero and 0xFF.
    airvane_test::WriteFileBytes(dir / "Line.ini",
                                 "[SerialInfo]\nBaudRate=19200\nByteSize=8\nParity=0\nStopBits=2\nDelayTime=3\n"
                                 "[Command]\nCmd0102=0A0D111300FF\n");
    // Declared before the driver because the sleeper keeps a reference to it and must not outlive
    // it.
    std::vector<std::chrono::milliseconds> sleeps;
    // No port factory is set here, so the driver uses the real serial port.
    playout::SwitcherEnvironment env;
    env.tableFolder = Folder(dir);
    env.serialDevices = {{3, pty.Name()}};
    env.sleeper = [&](std::chrono::milliseconds d) { sleeps.push_back(d); };
    CSwitcher driver(std::move(env));
    // The model names the table file, here Line.ini, so it must be set before LoadIni.
    driver.SetModel(QStringLiteral("Line"));
    driver.SetComNumber(3);
    ASSERT_EQ(driver.LoadIni(), 0);

    // Both numbers are reduced by one to form the key: 2 and 3 select Cmd0102.
    ASSERT_EQ(driver.Switch(2, 3), 0);
    EXPECT_EQ(pty.Read(6), (Bytes{0x0A, 0x0D, 0x11, 0x13, 0x00, 0xFF}));  // untranslated, nothing added
    // Six bytes give five delays of 3 ms, one fewer than the bytes.
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(5, 3ms));

    // A pseudo-terminal keeps speed, stop bits and the processing flags; it forces 8 data bits and no
    // parity, which ApplySerialSettings' own table covers.
    const termios tio = pty.SlaveSettings();
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(tio.c_cflag & PARENB);
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_TRUE(tio.c_cflag & CREAD);
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | IXANY));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));

    // The line is free again for the next command.
    ASSERT_EQ(driver.Switch(2, 3), 0);
    // A second command must send the same six bytes, which fails if the first one left the line
    // open or held.
    EXPECT_EQ(pty.Read(6).size(), 6u);
}

TEST(SwitcherOnPty, ComputedCommandFromTheShippedTable)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    playout::SwitcherEnvironment env;
    // The macro expands to a string literal that joins with the suffix at compile time, so this
    // test reads the table from the run directory and not from a temporary one.
    env.tableFolder = QStringLiteral(AIRVANE_RUN_DIR "/Switcher");
    env.serialDevices = {{2, pty.Name()}};
    env.sleeper = [](std::chrono::milliseconds) {};
    auto driver = playout::CreateSwitcherForModel(QStringLiteral("KP0804"), 2, std::move(env));
    ASSERT_EQ(driver->Switch(2, 3), 0);
    // The last byte is the sum of the three before it: 0x55 + 0x02 + 0x01 = 0x58.
    EXPECT_EQ(pty.Read(4), (Bytes{0x55, 0x02, 0x01, 0x58}));
    const termios tio = pty.SlaveSettings();
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB));
}

// One table setting and the termios state it must produce. The inner braces of the cases fill baud
// rate, byte size, parity code and stop-bit code, in that order.
struct LineCase {
    playout::SerialSettings settings;
    speed_t speed;
    tcflag_t size;
    tcflag_t parityFlags;  // of PARENB | PARODD | CMSPAR
    bool twoStopBits;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.settings.baudRate << " baud " << c.settings.byteSize << " bits parity " << c.settings.parity
        << " stop " << c.settings.stopBits;
}

class SerialSettingsToTermios : public ::testing::TestWithParam<LineCase> {};

// Starts from a cooked terminal with hardware and software flow control, as a getty leaves a line.
termios CookedLine()
{
    termios tio{};
    tio.c_iflag = ICRNL | IXON | IXOFF | IXANY | ISTRIP | INLCR;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    // The control flags start out mostly wrong on purpose, so a mapping that adds bits without
    // clearing the old ones fails. CS5 has no bits set, for instance, so without clearing CSIZE
    // the line would stay at CS7.
    tio.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    ::cfsetispeed(&tio, B300);
    ::cfsetospeed(&tio, B300);
    return tio;
}

TEST_P(SerialSettingsToTermios, MapsTheTableCodes)
{
    termios tio = CookedLine();
    ASSERT_TRUE(playout::ApplySerialSettings(tio, GetParam().settings));
    EXPECT_EQ(::cfgetospeed(&tio), GetParam().speed);
    // Input speed is checked apart from output speed because termios stores them separately, and
    // both began at B300.
    EXPECT_EQ(::cfgetispeed(&tio), GetParam().speed);
    EXPECT_EQ(tio.c_cflag & CSIZE, GetParam().size);
    // The whole mask is compared, so a PARODD left over from the cooked line fails the even and
    // no-parity cases too.
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), GetParam().parityFlags);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, GetParam().twoStopBits);
    // Input parity checking must follow the parity setting: on for codes 1 to 4, off for code 0.
    EXPECT_EQ((tio.c_iflag & INPCK) != 0, GetParam().parityFlags != 0);
    // Raw line, no flow control, whatever the line had before.
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_TRUE(tio.c_cflag & HUPCL);  // untouched: settings a router does not care about stay as the line had them
}

// Parity codes 0 to 4 mean none, odd, even, mark and space. Stop codes 1 and 2 both set CSTOPB, as
// termios has no separate flag for one and a half.
INSTANTIATE_TEST_SUITE_P(
    Codes, SerialSettingsToTermios,
    ::testing::Values(LineCase{{9600, 8, 0, 0}, B9600, CS8, 0, false},
                      LineCase{{4800, 5, 1, 1}, B4800, CS5, PARENB | PARODD, true},  // 1.5 stop bits
                      LineCase{{38400, 6, 2, 2}, B38400, CS6, PARENB, true},
                      LineCase{{115200, 8, 3, 0}, B115200, CS8, PARENB | PARODD | CMSPAR, false},  // mark
                      LineCase{{1200, 7, 4, 0}, B1200, CS7, PARENB | CMSPAR, false},             // space
                      LineCase{{4000000, 8, 0, 0}, B4000000, CS8, 0, false}));

TEST(SerialSettingsToTermios, RefusesCodesTheLineCannotTake)
{
    // Each entry has one bad value and is otherwise valid, so no other field can cause the
    // refusal. Byte sizes 4 and 9, parity -1 and 5, and stop codes -1 and 3 lie just outside the
    // accepted ranges; the first four rates have no match in the mapping.
    const playout::SerialSettings bad[] = {
        {12345, 8, 0, 0}, {14400, 8, 0, 0}, {0, 8, 0, 0}, {-9600, 8, 0, 0}, {9600, 9, 0, 0},
        {9600, 4, 0, 0},  {9600, 8, 5, 0},  {9600, 8, -1, 0}, {9600, 8, 0, 3}, {9600, 8, 0, -1},
    };
    for (const auto& settings : bad) {
        termios tio = CookedLine();
        const termios before = tio;
        EXPECT_FALSE(playout::ApplySerialSettings(tio, settings))
            << settings.baudRate << " " << settings.byteSize << " " << settings.parity << " " << settings.stopBits;
        // A refusal must leave the structure as it was, with no field half applied. Checking every
        // field before the first change keeps this rule.
        EXPECT_EQ(std::memcmp(&tio, &before, sizeof tio), 0);
    }
}

TEST(SerialSwitcherPort, RefusedSettingsLeaveThePortUsable)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    playout::SerialSwitcherPort port;
    // The port's calls return std::error_code, which converts to true on an error, so ASSERT_FALSE
    // here means success.
    ASSERT_FALSE(port.Open(pty.Name()));
    EXPECT_EQ(port.Setup({12345, 8, 0, 0}), std::make_error_code(std::errc::invalid_argument));
    port.Close();
    // Opening again after the refused setup proves that Close gave the line back.
    ASSERT_FALSE(port.Open(pty.Name()));
    ASSERT_FALSE(port.Setup({57600, 8, 0, 1}));
    const termios tio = pty.SlaveSettings();
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B57600));
    EXPECT_TRUE(tio.c_cflag & CSTOPB);  // one and a half stop bits
    ASSERT_FALSE(port.Write(0x7E));
    port.Close();
    // The byte is read after the port has closed; it is still there because the pair keeps the
    // terminal end open.
    EXPECT_EQ(pty.Read(1), (Bytes{0x7E}));
}

TEST(SerialSwitcherPort, HoldsTheLineExclusivelyOnlyWhileOpen)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // Exclusive mode belongs to the terminal and not to one descriptor, so the pair's own
    // descriptor can see what the port set. A failed query gives -1, which matches neither
    // expected value.
    auto exclusive = [&] {
        int flag = -1;
        return ::ioctl(pty.Slave(), TIOCGEXCL, &flag) == 0 ? flag : -1;
    };
    playout::SerialSwitcherPort port;
    ASSERT_FALSE(port.Open(pty.Name()));
    EXPECT_EQ(exclusive(), 1);
    port.Close();
    EXPECT_EQ(exclusive(), 0);  // or the next command could not open the line
}

TEST(SerialSwitcherPort, MissingDeviceAndClosedPortFail)
{
    playout::SerialSwitcherPort port;
    EXPECT_EQ(port.Open("/nonexistent/ttyS99"), std::error_code(ENOENT, std::system_category()));
    // Setup and Write on a port that never opened must return an error instead of using an invalid
    // descriptor.
    EXPECT_TRUE(port.Setup({}));
    EXPECT_TRUE(port.Write(0x55));
    port.Close();  // harmless when closed
}

TEST(SerialSwitcherPort, WriteThatCannotLeaveTimesOut)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // The constructor argument is the write timeout, kept short so that the test does not wait
    // long for the expected failure.
    playout::SerialSwitcherPort port(100ms);
    ASSERT_FALSE(port.Open(pty.Name()));
    ASSERT_FALSE(port.Setup({}));
    // Suspending output through the pair's descriptor stops the whole terminal, so the port's own
    // write is held as well. It must come after Setup, which has to succeed first.
    ASSERT_EQ(::tcflow(pty.Slave(), TCOOFF), 0);  // output held, as by a stuck line
    EXPECT_EQ(port.Write(0x55), std::make_error_code(std::errc::timed_out));
    ::tcflow(pty.Slave(), TCOON);
    port.Close();
}

TEST(SwitcherOnPty, MissingDeviceIsReportedNotSwallowed)
{
    airvane_test::TempDir dir;
    // The table is valid, so the failed switch below can be put down to the device and not to a
    // missing table.
    airvane_test::WriteFileBytes(dir / "NV0804HD.ini", "[SwitcherInfo]\nInputChannelNum=4\n");
    playout::SwitcherEnvironment env;
    env.tableFolder = Folder(dir);
    // The path lies in a fresh temporary folder where nothing creates it, so opening it fails on
    // any machine.
    env.serialDevices = {{1, (dir / "no-such-tty").string()}};
    auto driver = playout::CreateSwitcherForModel(QStringLiteral("NV0804HD"), 1, std::move(env));
    // Created after the driver, so it sees what Switch logs and none of the lines from loading the
    // table.
    switcher_test::LogCapture log;
    EXPECT_EQ(driver->Switch(1, 1), -1);
    EXPECT_TRUE(log.Contains("cannot open the serial port"));
}

}  // namespace
