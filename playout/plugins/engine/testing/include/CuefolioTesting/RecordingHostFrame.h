#pragma once
// A host frame for engine tests: a real CDCBaseOutFrame (its card wrapper, configuration mirror and
// play-control notifications) that records what the engine tells it instead of passing it on. Each
// message to a plug-in becomes one line ("Clockrun.dll 1004 number=3 name=clip3.mxf"), each log line
// "tag|text"; message boxes answer from a queue (IDOK when empty); ShutDown is counted. While it
// lives it is the plug-in's host frame (playout::SetHostFrame).
//
// Threads: construction and destruction on the GUI thread; the recorded calls from any thread.
#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <mutex>

namespace engine_test {

class RecordingHostFrame final : public CDCBaseOutFrame {
public:
    explicit RecordingHostFrame(const QString& programFolder);
    ~RecordingHostFrame() override;

    // Opens the card's program channel (the software card; stepped when the test set that clock
    // mode before). True on success.
    bool OpenProgramChannel();

    QStringList Messages() const;
    QStringList MessagesTo(const QString& target, short id) const;
    QStringList Logs() const;
    // Log lines whose text contains `part`.
    QStringList LogsContaining(const QString& part) const;
    // Messages and logs, in the order they came ("msg ..." / "log ...").
    QStringList Events() const;
    void ClearRecords();
    int ShutDownCount() const;
    void QueueBoxAnswer(long answer);
    // Called on the asking thread before the box answers (a test may block here).
    void SetBoxHook(std::function<void()> hook);
    // Called when ShutDown is asked for (to see what happened before it).
    void SetShutDownHook(std::function<void()> hook);

    short SendMsg(const QString& target, short id, long wParam, long lParam) override;
    int LogWriteInfoW(std::uint32_t number, const QString& tag, const QString& text) override;
    long OnMessageBox(const QString& caption, const QString& text, unsigned int type) override;
    bool ShutDown() override;
    void WriteTheNotifyinfo(const QString& text) override;

private:
    mutable std::mutex m_lock;
    QStringList m_messages;
    QStringList m_logs;
    QStringList m_events;
    std::deque<long> m_answers;
    std::function<void()> m_boxHook;
    std::function<void()> m_shutDownHook;
    int m_shutDowns = 0;
};

}  // namespace engine_test
