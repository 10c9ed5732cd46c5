#pragma once
// The serial line to a switcher: line settings, the port-number-to-device rule, and the port itself.
// A port object is used by one thread at a time (the switcher driver opens one per command).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

struct termios;

namespace playout {

// Line settings as the switcher tables store them: the numeric codes of the Windows serial
// configuration record, so that the operators' existing tables keep their meaning.
struct SerialSettings {
    int baudRate = 9600;
    int byteSize = 8;  // data bits, 5 to 8
    int parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int stopBits = 0;  // 0 one, 1 one and a half, 2 two
};

// Sets `tio` (the line's current settings) for a switcher from the table's codes: the speed, data bits,
// parity and stop bits; raw 8-bit input and output with no character processing; no hardware or
// software flow control; receiver on, modem status ignored. One and a half stop bits become the
// two-stop-bit setting (UARTs send 1.5 for 5-bit characters). false, with `tio` unchanged, for a code
// out of range or a speed the line has no setting for.
bool ApplySerialSettings(::termios& tio, const SerialSettings& settings);

// Port number n (as the configuration and the settings page count it, from 1) to a device path: the
// caller's override for n when there is one, otherwise "/dev/ttyS<n-1>". The number is used whole,
// never cut to a byte. nullopt for a number below 1 without an override.
using SerialDeviceMap = std::map<int, std::string>;
std::optional<std::string> SerialDeviceForPort(int port, const SerialDeviceMap& overrides);

// One serial port, opened for one command at a time.
class ISwitcherPort {
public:
    virtual ~ISwitcherPort() = default;
    // Opens an existing device for writing, not shared with other processes.
    virtual std::error_code Open(const std::string& device) = 0;
    // Raw 8-bit line with the given settings, no hardware or software flow control, DTR on and
    // RTS off where the device has modem lines, both buffers purged.
    virtual std::error_code Setup(const SerialSettings& settings) = 0;
    // Writes one byte; fails when the device refuses it or does not take it within the write time-out.
    virtual std::error_code Write(std::uint8_t byte) = 0;
    virtual void Close() = 0;
};

// Makes a fresh, closed port; the driver calls it once per command.
using SwitcherPortFactory = std::function<std::unique_ptr<ISwitcherPort>()>;

// The real port: a Boost.Asio serial_port opens the device and writes with a time limit; the line is
// set up through termios in one step (ApplySerialSettings: Asio has no mark or space parity), and
// DTR/RTS, purging and exclusive use through the tty calls Asio does not offer.
class SerialSwitcherPort final : public ISwitcherPort {
public:
    // A single byte must leave within this time: the 50 ms per byte plus 500 ms that routers' drivers
    // have always been given.
    static constexpr std::chrono::milliseconds kDefaultWriteTimeout{550};

    explicit SerialSwitcherPort(std::chrono::milliseconds writeTimeout = kDefaultWriteTimeout);
    ~SerialSwitcherPort() override;
    SerialSwitcherPort(const SerialSwitcherPort&) = delete;
    SerialSwitcherPort& operator=(const SerialSwitcherPort&) = delete;

    std::error_code Open(const std::string& device) override;
    std::error_code Setup(const SerialSettings& settings) override;
    std::error_code Write(std::uint8_t byte) override;
    void Close() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace playout
