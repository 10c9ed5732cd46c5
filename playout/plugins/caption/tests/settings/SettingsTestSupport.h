#pragma once
// Test support for anything that reads or writes caption layer settings: a configuration file in a
// temporary folder served through the real store, a recording store that logs every call in order,
// and a capture of one logger's lines.
#include "Capsway/settings/ConfigDocumentSettingsStore.h"
#include "Capsway/settings/ILayerSettingsStore.h"
#include "Corestead/config/CConfigDocument.h"

#include "AirvaneTest/TempDir.h"

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace capsway_test {

// "Airvane.cfg" in its own temporary folder, loaded into a CConfigDocument.
class TempSettingsFile {
public:
    explicit TempSettingsFile(const std::string& xml = "<Config/>", int videoMode = 31)
        : m_store(m_document, videoMode)
    {
        std::filesystem::create_directories(Folder());
        airvane_test::WriteFileBytes(File(), xml);
        EXPECT_TRUE(m_document.Load(QString::fromStdString(File().string())));
    }
    capsway::ConfigDocumentSettingsStore& Store() { return m_store; }
    CConfigDocument& Document() { return m_document; }
    std::filesystem::path Folder() const { return m_dir / "cfg"; }
    std::filesystem::path File() const { return Folder() / "Airvane.cfg"; }
    std::string Text() const { return airvane_test::ReadFileBytes(File()); }
    // Drops the document in memory and reads the file again, as a restart does.
    void Reload() { EXPECT_TRUE(m_document.Load(QString::fromStdString(File().string()))); }
    // Removes the file's folder, so the next save cannot be written.
    void MakeUnwritable() { std::filesystem::remove_all(Folder()); }

private:
    airvane_test::TempDir m_dir;
    CConfigDocument m_document;
    capsway::ConfigDocumentSettingsStore m_store;
};

// Passes every call to another store and records it as "<call> <key>" in call order.
class RecordingSettingsStore final : public capsway::ILayerSettingsStore {
public:
    explicit RecordingSettingsStore(capsway::ILayerSettingsStore& inner) : m_inner(inner) {}

    mutable std::vector<std::string> calls;  // reads are recorded too
    void Clear() { calls.clear(); }
    // The keys of the calls named `call`, in order.
    std::vector<std::string> KeysOf(const std::string& call) const
    {
        std::vector<std::string> keys;
        for (const std::string& entry : calls) {
            if (entry.rfind(call + " ", 0) == 0)
                keys.push_back(entry.substr(call.size() + 1));
        }
        return keys;
    }

    bool HasKey(const QString& key) const override { return Note("HasKey", key), m_inner.HasKey(key); }
    long GetLongValue(const QString& key) const override { return Note("GetLongValue", key), m_inner.GetLongValue(key); }
    QString GetStringValue(const QString& key) const override
    {
        return Note("GetStringValue", key), m_inner.GetStringValue(key);
    }
    int SetLongValue(const QString& key, long value) override
    {
        return Note("SetLongValue", key), m_inner.SetLongValue(key, value);
    }
    int SetStringValue(const QString& key, const QString& value) override
    {
        return Note("SetStringValue", key), m_inner.SetStringValue(key, value);
    }
    void GetChildStringValue(const QString& key, const QString& a1, QStringList& o1, const QString& a2,
                             QStringList& o2, const QString& a3, QStringList& o3) const override
    {
        Note("GetChildStringValue", key);
        m_inner.GetChildStringValue(key, a1, o1, a2, o2, a3, o3);
    }
    int AddChildStringValue(const QString& key, const QString& tag, const QString& a1, const QString& v1,
                            const QString& a2, const QString& v2, const QString& a3, const QString& v3) override
    {
        return Note("AddChildStringValue", key), m_inner.AddChildStringValue(key, tag, a1, v1, a2, v2, a3, v3);
    }
    int DelChildStringValue(const QString& key, const QString& tag, const QString& attribute,
                            const QString& value) override
    {
        return Note("DelChildStringValue", key), m_inner.DelChildStringValue(key, tag, attribute, value);
    }
    int SaveCfg() override { return Note("SaveCfg", QString()), m_inner.SaveCfg(); }
    int VideoMode() const override { return m_inner.VideoMode(); }
    QString CfgPath() const override { return m_inner.CfgPath(); }

private:
    void Note(const char* call, const QString& key) const
    {
        calls.push_back(key.isEmpty() ? std::string(call) : std::string(call) + " " + key.toStdString());
    }
    capsway::ILayerSettingsStore& m_inner;
};

// Captures the lines of one logger (and its children) while alive.
class LogCapture {
public:
    explicit LogCapture(const char* loggerName) : m_logger(log4cplus::Logger::getInstance(loggerName))
    {
        m_appender = log4cplus::SharedAppenderPtr(new Appender(m_lines));
        m_logger.addAppender(m_appender);
        m_logger.setAdditivity(false);
    }
    ~LogCapture()
    {
        m_logger.removeAppender(m_appender);
        m_logger.setAdditivity(true);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Lines at ERROR or above that contain every part.
    int ErrorsWith(const std::vector<std::string>& parts) const
    {
        std::lock_guard lock(m_lines->mutex);
        int count = 0;
        for (const Line& line : m_lines->lines) {
            if (!line.error)
                continue;
            bool all = true;
            for (const std::string& part : parts)
                all = all && line.text.find(part) != std::string::npos;
            count += all ? 1 : 0;
        }
        return count;
    }

private:
    struct Line {
        std::string text;
        bool error;
    };
    struct Lines {
        mutable std::mutex mutex;
        std::vector<Line> lines;
    };
    class Appender final : public log4cplus::Appender {
    public:
        explicit Appender(std::shared_ptr<Lines> lines) : m_lines(std::move(lines)) {}
        ~Appender() override { destructorImpl(); }
        void close() override {}

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent& event) override
        {
            std::lock_guard lock(m_lines->mutex);
            m_lines->lines.push_back({event.getMessage(), event.getLogLevel() >= log4cplus::ERROR_LOG_LEVEL});
        }

    private:
        std::shared_ptr<Lines> m_lines;
    };

    log4cplus::Logger m_logger;
    std::shared_ptr<Lines> m_lines = std::make_shared<Lines>();
    log4cplus::SharedAppenderPtr m_appender;
};

}  // namespace capsway_test
