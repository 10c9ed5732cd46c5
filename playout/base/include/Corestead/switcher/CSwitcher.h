#pragma once
// Switcher (video router) drivers. A driver reads the line settings, the router's size and, for
// routers without an arithmetic command form, the command of every crossing from the model's table
// "<table folder>/<model>.ini", and sends one command per switch over a serial port that it opens
// and closes around each command.
//
// Threads: a driver has no lock of its own. Its owner (the host frame) serialises every call, and
// Switch blocks the caller for the whole send (port set-up, every byte and the delays between them).
#include "Corestead/switcher/SwitcherInfo.h"
#include "Corestead/switcher/SwitcherPort.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace playout {

// Sleeps between two command bytes; tests inject one that only records.
using SwitcherSleeper = std::function<void(std::chrono::milliseconds)>;

// What a driver needs from its surroundings. Every member has a working default.
struct SwitcherEnvironment {
    QString tableFolder;             // folder of the model tables; empty: "Switcher" beside the program
    SerialDeviceMap serialDevices;   // per-port device overrides; others are /dev/ttyS<n-1>
    SwitcherPortFactory portFactory; // empty: SerialSwitcherPort
    SwitcherSleeper sleeper;         // empty: std::this_thread::sleep_for
};

// The default table folder: "Switcher" in the program folder.
QString DefaultSwitcherTableFolder();

}  // namespace playout

// The table-driven driver, and the base of the drivers that compute their commands.
// Inputs and outputs count from 1. Results: 0 success, -1 failure (the reason is logged).
class CSwitcher {
public:
    explicit CSwitcher(playout::SwitcherEnvironment environment = {});
    virtual ~CSwitcher();
    CSwitcher(const CSwitcher&) = delete;
    CSwitcher& operator=(const CSwitcher&) = delete;

    // Stores the model and the path of its table. A model that could name a file outside the table
    // folder (a path separator, "." or "..", a zero character) or an empty one is refused with -1 and
    // leaves the driver without a table, so every Switch is refused.
    virtual int SetModel(const QString& model);

    // Stores the serial port number as given (port names and devices use it whole).
    virtual int SetComNumber(int port);

    // Reads the model's table: version, line settings, byte delay and the router's size. -1 without a
    // model, when the table file is missing or unreadable, or when a setting is not a number or is
    // out of range; the driver then keeps no counts, so every Switch is refused.
    virtual int LoadIni();

    // The command text of one crossing; -1 when refused (command untouched).
    virtual int GetCommand(int input, int output, QString& command);

    // Connects input to output. -1, with nothing sent, when the numbers are out of the router's range,
    // no table is loaded, or the crossing has no valid command; -1 when the port cannot be opened or
    // set up or a byte cannot be written (the command is then not, or not completely, sent). 0 once
    // every byte was written.
    virtual int Switch(int input, int output);

    virtual int GetVersion(QString& version);
    virtual int GetSwitcherInfo(SwitcherInfo& info);

    // The port number given to SetComNumber, so that the owner can tell whether a changed setting needs
    // a new driver.
    int GetComNumber() const noexcept { return m_nComNumber; }
    // "Com<n>" after LoadIni ("Com1" before), as logs and the operator name the port.
    const QString& GetPortName() const noexcept { return m_strPortName; }
    // Path of the model's table; empty without a valid model.
    const QString& GetIniPath() const noexcept { return m_strIniPath; }
    const playout::SerialSettings& GetSerialSettings() const noexcept { return m_serial; }
    std::chrono::milliseconds GetByteDelay() const noexcept { return m_byteDelay; }

protected:
    // Both numbers from 1 up to the loaded counts, and a table loaded.
    bool IsCrossingInRange(int input, int output) const;
    // "[switcher <model> Com<n>]" for log lines.
    QString LogTag() const;

private:
    bool SendBytes(const std::vector<std::uint8_t>& bytes);
    void ForgetTable();

    playout::SwitcherEnvironment m_environment;
    int m_nInputCount = 0;
    int m_nOutputCount = 0;
    int m_nSwitcherType = 0;
    QString m_strModel;
    QString m_strIniPath;
    QString m_strVersion;
    QString m_strPortName = QStringLiteral("Com1");
    std::chrono::milliseconds m_byteDelay{0};
    playout::SerialSettings m_serial;
    int m_nComNumber = 1;
};
