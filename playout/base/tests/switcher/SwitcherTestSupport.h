/*
 * Lets switcher tests run a driver without hardware or real waiting and then look at what it did.
 * FakeEnvironment gives the driver a port factory and a sleeper that both hold the same
 * PortScript, so opens, writes, delays and closes fall into one ordered list. A test sets the
 * failure switches in the script before the driver acts and reads the events and counters
 * afterwards. LogCapture works separately: it attaches an appender to the switcher logger for its
 * own lifetime and stores the messages for searching.
 */
#pragma once
// Fakes shared by the switcher tests: a scripted serial port, a recording sleeper and a log capture.
#include "Corestead/switcher/CSwitcher.h"

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace switcher_test {

// One timeline of port calls and sleeps, so tests see the order of bytes and delays.
struct PortScript {
    std::vector<std::string> events;
    std::vector<std::string> devices;
    std::vector<playout::SerialSettings> settings;
    bool failOpen = false;
    bool failSetup = false;
    // The default never matches, since the count is already 1 at the first write.
    int failWriteAt = -1;  // 1-based index of the write (counted over the whole script) that fails
    // Counts attempts, including the one that fails, and carries on across ports that share the
    // script.
    int writes = 0;
    int opens = 0;
    int closes = 0;
    // Returns to 0 once every opened port has closed, so a leaked port leaves it above 0 and
    // overlapping ones raise it above 1.
    int openNow = 0;

    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> bytes;
        for (const std::string& e : events) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. "W 0A" gives 10, while "S 3" and "open" are passed over.
            if (e.rfind("W ", 0) == 0)
                bytes.push_back(static_cast<std::uint8_t>(std::stoul(e.substr(2), nullptr, 16)));
        }
        return bytes;
    }
};

class FakePort final : public playout::ISwitcherPort {
public:
    explicit FakePort(std::shared_ptr<PortScript> script) : m_script(std::move(script)) {}
    // A port dropped without an explicit Close still records one, so the open count stays
    // balanced.
    ~FakePort() override { Close(); }
    std::error_code Open(const std::string& device) override
    {
        // The attempt and its device are noted before the failure switch is tested. A refused open
        // therefore appears in both lists but leaves the open counters alone.
        m_script->events.push_back("open");
        m_script->devices.push_back(device);
        if (m_script->failOpen)
            return std::make_error_code(std::errc::no_such_file_or_directory);
        ++m_script->opens;
        ++m_script->openNow;
        m_open = true;
        return {};
    }
    std::error_code Setup(const playout::SerialSettings& settings) override
    {
        m_script->events.push_back("setup");
        m_script->settings.push_back(settings);
        return m_script->failSetup ? std::make_error_code(std::errc::invalid_argument) : std::error_code{};
    }
    std::error_code Write(std::uint8_t byte) override
    {
        // Counting comes before the comparison, so 3 makes the third write fail. That byte gets no
        // event, and Bytes() returns just the two before it.
        if (++m_script->writes == m_script->failWriteAt)
            return std::make_error_code(std::errc::io_error);
        char text[8];
        std::snprintf(text, sizeof text, "W %02X", static_cast<unsigned>(byte));
        m_script->events.emplace_back(text);
        return {};
    }
    void Close() override
    {
        // Repeated calls, or a Close followed by destruction, count as one close; a port whose
        // open failed records none.
        if (!m_open)
            return;
        m_open = false;
        ++m_script->closes;
        --m_script->openNow;
        m_script->events.push_back("close");
    }

private:
    std::shared_ptr<PortScript> m_script;
    bool m_open = false;
};

// An environment whose port and sleeper write into `script`.
inline playout::SwitcherEnvironment FakeEnvironment(const std::shared_ptr<PortScript>& script, const QString& tableFolder)
{
    playout::SwitcherEnvironment env;
    env.tableFolder = tableFolder;
    // Captured by value, the pointer keeps the script alive as long as the environment or a port
    // needs it. Every call makes a new port on the same script.
    env.portFactory = [script] { return std::make_unique<FakePort>(script); };
    env.sleeper = [script](std::chrono::milliseconds delay) {
        script->events.push_back("S " + std::to_string(delay.count()));
    };
    return env;
}

// Collects the switcher logger's lines while alive (and keeps them off the console).
class LogCapture {
public:
    LogCapture() : m_logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("playout.switcher")))
    {
        m_appender = log4cplus::SharedAppenderPtr(new Appender(m_lines));
        m_logger.addAppender(m_appender);
        // Without this the messages would also travel up to the appenders of the parent loggers.
        m_logger.setAdditivity(false);
    }
    ~LogCapture()
    {
        // The logger outlives this object, so an appender left attached would go on collecting
        // messages from later tests.
        m_logger.removeAppender(m_appender);
        m_logger.setAdditivity(true);
    }
    // A copy's destructor would detach the appender while the first capture was still in use.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Contains(const std::string& part) const
    {
        std::lock_guard lock(m_lines->mutex);
        for (const std::string& line : m_lines->lines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    std::size_t ErrorCount() const
    {
        std::lock_guard lock(m_lines->mutex);
        return m_lines->errors;
    }

private:
    // Shared by the capture and its appender, so the storage stays valid for whichever lives
    // longer. The mutex covers messages logged from another thread while a test is searching.
    struct Lines {
        mutable std::mutex mutex;
        std::vector<std::string> lines;
        std::size_t errors = 0;
    };
    class Appender final : public log4cplus::Appender {
    public:
        explicit Appender(std::shared_ptr<Lines> lines) : m_lines(std::move(lines)) {}
        // log4cplus expects this call in the most derived destructor: it invokes the virtual
        // close(), which the base destructor could no longer dispatch to this class.
        ~Appender() override { destructorImpl(); }
        void close() override {}

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent& event) override
        {
            std::lock_guard lock(m_lines->mutex);
            // Stores the bare message without a layout, so Contains searches the logged text and
            // not the level or time.
            m_lines->lines.push_back(event.getMessage());
            // Levels are ordered by severity, so fatal messages count as errors too.
            if (event.getLogLevel() >= log4cplus::ERROR_LOG_LEVEL)
                ++m_lines->errors;
        }

    private:
        std::shared_ptr<Lines> m_lines;
    };

    log4cplus::Logger m_logger;
    std::shared_ptr<Lines> m_lines = std::make_shared<Lines>();
    log4cplus::SharedAppenderPtr m_appender;
};

}  // namespace switcher_test
