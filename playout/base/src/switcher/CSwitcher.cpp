/*
 * Sends crossing commands to a router over a serial port, guided by one ini table per model.
 * SetModel picks the table path and SetComNumber the port; LoadIni then reads the line settings,
 * byte delay and channel counts. Switch checks the range, gets the command as hexadecimal text
 * from GetCommand, converts it to bytes and hands them to SendBytes, which opens and closes the
 * port for each command. A failed load leaves both channel counts at zero, and that alone makes
 * every later switch fail the range check.
 */
#include "Corestead/switcher/CSwitcher.h"

#include "Corestead/config/CIni.h"
#include "Corestead/switcher/SwitcherCommand.h"
#include "PlatformOs/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <climits>
#include <thread>

namespace playout {
namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("playout.switcher"));
}

constexpr qsizetype kMaxVersionChars = 199;  // the longest version text the tables have ever carried
constexpr int kMaxChannelCount = 1024;
constexpr int kMaxByteDelayMs = 10000;

// A model name becomes a file name; it must not lead out of the table folder.
bool IsSafeModelName(const QString& model)
{
    if (model.isEmpty() || model == QLatin1String(".") || model == QLatin1String(".."))
        return false;
    return !model.contains(QLatin1Char('/')) && !model.contains(QLatin1Char('\\')) &&
           !model.contains(QChar(u'\0'));
}

// The table file; tables copied from Windows installations may differ from the model in letter case.
QString FindTableFile(const QString& path)
{
    const QFileInfo info(path);
    // The exact spelling is tried first, so it wins over files that differ only in case. Otherwise
    // the first match in the folder listing is taken, and an empty string means there is none.
    if (info.isFile())
        return path;
    const QDir folder = info.dir();
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : files) {
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return folder.filePath(name);
    }
    return {};
}

// Builds a new CIni for each lookup, so the switcher itself holds no command text between
// switches, only the path.
QString ReadTableValue(const QString& path, const QString& section, const QString& key)
{
    CIni ini;
    ini.SetFilePath(path);
    return ini.GetValue(section, key);
}

// A number as the tables have always been read: leading blanks, an optional sign and decimal digits;
// whatever follows the digits is ignored. A missing key or an empty value takes the default.
enum class NumberRead { Value, Default, Malformed };
NumberRead ReadTableNumber(const QString& path, const char* section, const char* key, int fallback, int& value)
{
    const QString text = ReadTableValue(path, QLatin1String(section), QLatin1String(key)).trimmed();
    if (text.isEmpty()) {
        value = fallback;
        return NumberRead::Default;
    }
    // "9600 baud" stops at digitsEnd 4 and gives 9600. "abc" and a lone "-" leave no digits, so
    // toInt fails and the value is malformed, as is a number too large for int.
    qsizetype digitsEnd = (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) ? 1 : 0;
    // isDigit also accepts decimal digits of other scripts; the bound of 128 keeps this to 0 to 9.
    while (digitsEnd < text.size() && text[digitsEnd].isDigit() && text[digitsEnd].unicode() < 128)
        ++digitsEnd;
    bool ok = false;
    const int parsed = text.left(digitsEnd).toInt(&ok);
    // A malformed number leaves value untouched, so the caller has to look at the result before
    // using it.
    if (!ok)
        return NumberRead::Malformed;
    value = parsed;
    return NumberRead::Value;
}

}  // namespace

QString DefaultSwitcherTableFolder()
{
    return platform::JoinPath(platform::ProgramFolder(), QStringLiteral("Switcher"));
}

}  // namespace playout

using playout::NumberRead;

CSwitcher::CSwitcher(playout::SwitcherEnvironment environment) : m_environment(std::move(environment))
{
    // Only members left empty get the real folder, serial port or sleep; a caller that fills them
    // in can run the switcher without hardware or waiting.
    if (m_environment.tableFolder.isEmpty())
        m_environment.tableFolder = playout::DefaultSwitcherTableFolder();
    if (!m_environment.portFactory)
        m_environment.portFactory = [] { return std::make_unique<playout::SerialSwitcherPort>(); };
    if (!m_environment.sleeper)
        m_environment.sleeper = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
}

CSwitcher::~CSwitcher() = default;

QString CSwitcher::LogTag() const
{
    // Both texts go in with one arg call, so a model name that itself contains "%2" is not
    // expanded a second time.
    return QStringLiteral("[switcher %1 %2]").arg(m_strModel, m_strPortName);
}

// Zero counts make IsCrossingInRange false for every pair, which is how a missing or changed table
// stops switching. The line settings and byte delay may stay as they are, since Switch returns
// before it would use them.
void CSwitcher::ForgetTable()
{
    m_nInputCount = 0;
    m_nOutputCount = 0;
    m_nSwitcherType = 0;
    m_strVersion.clear();
}

// Chooses the path but reads nothing: after a change of model, switches are refused until LoadIni
// succeeds.
int CSwitcher::SetModel(const QString& model)
{
    if (model != m_strModel)
        ForgetTable();  // counts of another model's table must not bound this one's switches
    m_strModel = model;
    if (!playout::IsSafeModelName(model)) {
        // With an empty path LoadIni fails and IsCrossingInRange is false, so a refused name
        // cannot go on using the earlier table.
        m_strIniPath.clear();
        LOG4CPLUS_ERROR(playout::Logger(), LogTag().toStdString()
                                               << " refused model name \"" << model.toStdString()
                                               << "\": it cannot name a switcher table");
        return -1;
    }
    m_strIniPath = platform::JoinPath(m_environment.tableFolder, model + QStringLiteral(".ini"));
    return 0;
}

int CSwitcher::SetComNumber(int port)
{
    m_nComNumber = port;
    m_strPortName = QStringLiteral("Com%1").arg(port);  // logs name the port the next command will use
    return 0;
}

int CSwitcher::LoadIni()
{
    // Comes first so that each early return below leaves the counts at zero instead of those of
    // the previous load.
    ForgetTable();
    if (m_strIniPath.isEmpty()) {
        LOG4CPLUS_ERROR(playout::Logger(), LogTag().toStdString() << " has no switcher table: no valid model set");
        return -1;
    }
    const QString path = playout::FindTableFile(m_strIniPath);
    if (path.isEmpty()) {
        LOG4CPLUS_ERROR(playout::Logger(), LogTag().toStdString() << " switcher table "
                                               << m_strIniPath.toStdString()
                                               << " is missing; every switch will be refused");
        return -1;
    }
    // Keeps the spelling found on disk: GetCommand reads this path again for each switch and could
    // miss a file whose letter case differs.
    m_strIniPath = path;

    struct NumberKey {
        const char* section;
        const char* key;
        int fallback;
        int low;
        int high;
        int value;
    };
    // The row order is tied to keys[0] to keys[7] below, so a new row goes at the end or the
    // indexes move with it. After the names come the default, the lowest and highest accepted
    // value, and room for the result. A missing ByteSize becomes 8, while ByteSize=9 fails the
    // whole load; nothing is clamped.
    NumberKey keys[] = {
        {"SerialInfo", "BaudRate", 9600, 1, 4000000, 0},
        {"SerialInfo", "ByteSize", 8, 5, 8, 0},
        {"SerialInfo", "Parity", 0, 0, 4, 0},
        {"SerialInfo", "StopBits", 0, 0, 2, 0},
        {"SerialInfo", "DelayTime", 10, 0, playout::kMaxByteDelayMs, 0},
        {"SwitcherInfo", "SwitcherType", 0, INT_MIN, INT_MAX, 0},
        {"SwitcherInfo", "InputChannelNum", 8, 0, playout::kMaxChannelCount, 0},
        {"SwitcherInfo", "OutputChannelNum", 8, 0, playout::kMaxChannelCount, 0},
    };
    for (NumberKey& k : keys) {
        const NumberRead read = playout::ReadTableNumber(path, k.section, k.key, k.fallback, k.value);
        if (read == NumberRead::Malformed || k.value < k.low || k.value > k.high) {
            // The raw text is read again for the log, because a malformed entry never reaches
            // k.value.
            const QString text = playout::ReadTableValue(path, QLatin1String(k.section), QLatin1String(k.key));
            LOG4CPLUS_ERROR(playout::Logger(), LogTag().toStdString()
                                                   << " switcher table " << path.toStdString() << ": [" << k.section
                                                   << "] " << k.key << "=" << text.toStdString()
                                                   << " is not a number from " << k.low << " to " << k.high
                                                   << "; every switch will be refused");
            return -1;
        }
    }

    // Members are assigned only after all rows have passed, so a bad entry cannot leave a mixture
    // of old and new line settings.
    m_serial.baudRate = keys[0].value;
    m_serial.byteSize = keys[1].value;
    m_serial.parity = keys[2].value;
    m_serial.stopBits = keys[3].value;
    m_byteDelay = std::chrono::milliseconds(keys[4].value);
    m_nSwitcherType = keys[5].value;
    m_nInputCount = keys[6].value;
    m_nOutputCount = keys[7].value;
    m_strVersion = playout::ReadTableValue(path, QStringLiteral("IniVersion"), QStringLiteral("Version"))
                       .left(playout::kMaxVersionChars);
    m_strPortName = QStringLiteral("Com%1").arg(m_nComNumber);
    LOG4CPLUS_INFO(playout::Logger(), LogTag().toStdString()
                                          << " loaded " << path.toStdString() << ": " << m_nInputCount << " inputs, "
                                          << m_nOutputCount << " outputs, " << m_serial.baudRate << " baud");
    return 0;
}

// Channels count from 1 up to and including the table's numbers: with 8 inputs, 1 and 8 pass while
// 0 and 9 fail.
bool CSwitcher::IsCrossingInRange(int input, int output) const
{
    return input > 0 && output > 0 && !m_strIniPath.isEmpty() && input <= m_nInputCount &&
           output <= m_nOutputCount;
}

int CSwitcher::GetCommand(int input, int output, QString& command)
{
    if (!IsCrossingInRange(input, output))
        return -1;
    // Table keys count from zero with at least two digits each, input first: input 1 to output 3
    // is looked up as Cmd0002, input 12 to output 8 as Cmd1107.
    const QString key = QString::asprintf("Cmd%02d%02d", input - 1, output - 1);
    const QString text = playout::ReadTableValue(m_strIniPath, QStringLiteral("Command"), key).trimmed();
    // A missing key and a blank entry are treated alike; in both cases command keeps what the
    // caller had in it.
    if (text.isEmpty())
        return -1;
    command = text;
    return 0;
}

// Returns 0 only when the port has accepted every byte, and -1 otherwise. It says nothing about
// whether the router acted on the command, as no reply is read.
int CSwitcher::Switch(int input, int output)
{
    // Checked here even though GetCommand may check too: the ORTU and RMX drivers compute their
    // commands without looking at the table's channel counts.
    if (!IsCrossingInRange(input, output)) {
        LOG4CPLUS_WARN(playout::Logger(), LogTag().toStdString()
                                              << " refused input " << input << " to output " << output << ": the router has "
                                              << m_nInputCount << " inputs and " << m_nOutputCount
                                              << " outputs" << (m_strIniPath.isEmpty() ? " and no table" : ""));
        return -1;
    }
    QString command;
    if (GetCommand(input, output, command) != 0) {
        LOG4CPLUS_ERROR(playout::Logger(), LogTag().toStdString()
                                               << " has no command for input " << input << " to output " << output
                                               << " in " << m_strIniPath.toStdString() << "; nothing sent");
        return -1;
    }
    // The whole text is converted before the port is opened, so a bad digit near its end cannot
    // leave the router with half a command.
    const auto bytes = playout::SwitcherCommandToBytes(command);
    if (!bytes) {
        LOG4CPLUS_ERROR(playout::Logger(), LogTag().toStdString()
                                               << " command \"" << command.toStdString() << "\" for input " << input
                                               << " to output " << output
                                               << " is not made of hexadecimal digits; nothing sent");
        return -1;
    }
    if (!SendBytes(*bytes))
        return -1;
    LOG4CPLUS_DEBUG(playout::Logger(), LogTag().toStdString() << " input " << input << " to output " << output
                                                              << ": sent "
                                                              << playout::SwitcherBytesToText(*bytes).toStdString());
    return 0;
}

// The port lives only for this call. After a successful Open, each way out closes it, so the line
// is free between commands.
bool CSwitcher::SendBytes(const std::vector<std::uint8_t>& bytes)
{
    // An entry in serialDevices wins over the built-in rule, which maps port 3 to /dev/ttyS2 and
    // has no device for numbers below 1.
    const auto device = playout::SerialDeviceForPort(m_nComNumber, m_environment.serialDevices);
    if (!device) {
        LOG4CPLUS_ERROR(playout::Logger(), LogTag().toStdString()
                                               << " serial port number " << m_nComNumber
                                               << " names no device; switch not sent");
        return false;
    }
    const std::string where = LogTag().toStdString() + " (" + *device + ")";
    const auto port = m_environment.portFactory();
    if (!port) {
        LOG4CPLUS_ERROR(playout::Logger(), where << " no serial port available; switch not sent");
        return false;
    }
    // An error_code tests true when it holds an error, so these branches are the failure paths.
    // Open has to precede Setup, which works on the open line.
    if (const std::error_code ec = port->Open(*device)) {
        LOG4CPLUS_ERROR(playout::Logger(), where << " cannot open the serial port: " << ec.message()
                                                 << "; switch not sent");
        return false;
    }
    if (const std::error_code ec = port->Setup(m_serial)) {
        // ec is a copy of the result, so closing first does not change the message logged below.
        port->Close();
        LOG4CPLUS_ERROR(playout::Logger(), where << " cannot set the line up (" << m_serial.baudRate << " baud, "
                                                 << m_serial.byteSize << " bits, parity " << m_serial.parity
                                                 << ", stop bits " << m_serial.stopBits << "): " << ec.message()
                                                 << "; switch not sent");
        return false;
    }
    // Bytes are written one at a time to make room for the delay: 4 bytes at 10 ms wait three
    // times, about 30 ms in all. A failure stops the loop without a retry, since bytes already
    // written cannot be taken back.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (const std::error_code ec = port->Write(bytes[i])) {
            port->Close();
            LOG4CPLUS_ERROR(playout::Logger(), where << " write of byte " << (i + 1) << " of " << bytes.size()
                                                     << " failed: " << ec.message()
                                                     << "; the router may hold a partial command");
            return false;
        }
        // The routers need the gap between bytes, not after the last one.
        if (i + 1 < bytes.size() && m_byteDelay.count() > 0)
            m_environment.sleeper(m_byteDelay);
    }
    port->Close();
    return true;
}

// Succeeds even when no table is loaded; the text is then empty.
int CSwitcher::GetVersion(QString& version)
{
    version = m_strVersion;
    return 0;
}

// Also returns 0 without a loaded table, so a caller must look at the counts, which are zero after
// a failed load. The model is the name last given to SetModel, even if it was refused.
int CSwitcher::GetSwitcherInfo(SwitcherInfo& info)
{
    info.nInputCount = m_nInputCount;
    info.nOutputCount = m_nOutputCount;
    info.nSwitcherType = m_nSwitcherType;
    info.strModel = m_strModel;
    return 0;
}
