#include "Corestead/switcher/SwitcherPort.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>

namespace playout {
namespace {

std::error_code ToStd(const boost::system::error_code& ec)
{
    if (!ec)
        return {};
    if (ec.category() == boost::system::system_category() || ec.category() == boost::system::generic_category())
        return {ec.value(), std::system_category()};
    return std::make_error_code(std::errc::io_error);
}

std::error_code LastErrno()
{
    return {errno, std::system_category()};
}

}  // namespace

std::optional<std::string> SerialDeviceForPort(int port, const SerialDeviceMap& overrides)
{
    if (const auto it = overrides.find(port); it != overrides.end())
        return it->second;
    if (port < 1)
        return std::nullopt;
    return "/dev/ttyS" + std::to_string(static_cast<long long>(port) - 1);
}

namespace {

struct Speed {
    int rate;
    speed_t code;
};

// The speeds a Linux serial line has a setting for. Rates only Windows knows (14400, 56000, ...) are
// refused rather than rounded: a router at another speed reads garbage.
constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

bool ApplySerialSettings(termios& tio, const SerialSettings& settings)
{
    const Speed* speed = nullptr;
    for (const Speed& s : kSpeeds) {
        if (s.rate == settings.baudRate)
            speed = &s;
    }
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if (!speed || settings.byteSize < 5 || settings.byteSize > 8 || settings.parity < 0 || settings.parity > 4 ||
        settings.stopBits < 0 || settings.stopBits > 2)
        return false;

    termios next = tio;
    next.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                           IXANY | INPCK | IGNPAR);
    next.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    next.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    next.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    next.c_cflag |= kSizes[settings.byteSize - 5] | CREAD | CLOCAL;
    switch (settings.parity) {
    case 1:
        next.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        next.c_cflag |= PARENB;
        break;
    case 3:
        next.c_cflag |= PARENB | PARODD | CMSPAR;  // mark
        break;
    case 4:
        next.c_cflag |= PARENB | CMSPAR;  // space
        break;
    default:
        next.c_iflag |= IGNPAR;
        break;
    }
    if (settings.parity != 0)
        next.c_iflag |= INPCK;
    if (settings.stopBits != 0)
        next.c_cflag |= CSTOPB;
    next.c_cc[VMIN] = 1;
    next.c_cc[VTIME] = 0;
    if (::cfsetispeed(&next, speed->code) != 0 || ::cfsetospeed(&next, speed->code) != 0)
        return false;
    tio = next;
    return true;
}

struct SerialSwitcherPort::Impl {
    explicit Impl(std::chrono::milliseconds timeout) : writeTimeout(timeout) {}
    boost::asio::io_context io;
    boost::asio::serial_port port{io};
    std::chrono::milliseconds writeTimeout;
};

SerialSwitcherPort::SerialSwitcherPort(std::chrono::milliseconds writeTimeout)
    : m_impl(std::make_unique<Impl>(writeTimeout))
{
}

SerialSwitcherPort::~SerialSwitcherPort()
{
    Close();
}

std::error_code SerialSwitcherPort::Open(const std::string& device)
{
    Close();
    boost::system::error_code ec;
    m_impl->port.open(device, ec);  // O_RDWR | O_NOCTTY; Asio also puts the line into raw mode
    if (ec)
        return ToStd(ec);
    // Nobody else may open the line while a command is on it. (The superuser is not kept out by the
    // tty layer; a second playout program on one machine is not a supported set-up anyway.)
    if (::ioctl(m_impl->port.native_handle(), TIOCEXCL) != 0) {
        const std::error_code error = LastErrno();
        Close();
        return error;
    }
    return {};
}

std::error_code SerialSwitcherPort::Setup(const SerialSettings& settings)
{
    auto& port = m_impl->port;
    if (!port.is_open())
        return std::make_error_code(std::errc::bad_file_descriptor);
    const int fd = port.native_handle();
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return LastErrno();
    if (!ApplySerialSettings(tio, settings))
        return std::make_error_code(std::errc::invalid_argument);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return LastErrno();

    // DTR on, RTS off. Devices without modem lines (pseudo-terminals, some adapters) refuse the calls
    // as not applicable; the router then simply sees no handshake lines, which it does not use.
    int dtr = TIOCM_DTR;
    if (::ioctl(fd, TIOCMBIS, &dtr) != 0 && errno != ENOTTY && errno != EINVAL)
        return LastErrno();
    int rts = TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &rts) != 0 && errno != ENOTTY && errno != EINVAL)
        return LastErrno();

    if (::tcflush(fd, TCIOFLUSH) != 0)
        return LastErrno();
    return {};
}

std::error_code SerialSwitcherPort::Write(std::uint8_t byte)
{
    auto& impl = *m_impl;
    if (!impl.port.is_open())
        return std::make_error_code(std::errc::bad_file_descriptor);
    impl.io.restart();
    boost::system::error_code writeError = boost::asio::error::would_block;
    bool timedOut = false;
    boost::asio::steady_timer timer(impl.io, impl.writeTimeout);
    boost::asio::async_write(impl.port, boost::asio::buffer(&byte, 1),
                             [&](const boost::system::error_code& ec, std::size_t) {
                                 writeError = ec;
                                 timer.cancel();
                             });
    timer.async_wait([&](const boost::system::error_code& ec) {
        if (!ec) {
            timedOut = true;
            boost::system::error_code ignored;
            impl.port.cancel(ignored);
        }
    });
    impl.io.run();
    if (writeError && timedOut)  // a byte that left just as the time ran out still counts as sent
        return std::make_error_code(std::errc::timed_out);
    return ToStd(writeError);
}

void SerialSwitcherPort::Close()
{
    auto& port = m_impl->port;
    if (!port.is_open())
        return;
    // The exclusive flag belongs to the tty, not to this descriptor: clear it so the next command
    // (and other tools) can open the line again.
    ::ioctl(port.native_handle(), TIOCNXCL);
    boost::system::error_code ignored;
    port.close(ignored);
}

}  // namespace playout
