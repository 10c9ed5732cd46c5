/*
 * Turns each call the engine makes on its host into text kept in memory, under one lock. Message
 * parameters are formatted at once, so no record holds a pointer into the caller's data. Messages
 * and logs go to their own list and to the shared event list, which also takes boxes, notices and
 * shutdowns. Test hooks are copied under the lock and run outside it, so a hook may block or read
 * the records.
 */
#include "CuefolioTesting/RecordingHostFrame.h"

#include "Corestead/control/PlayControlRecords.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "Cuefolio/helpers/ListHelpers.h"
#include "Vexmira/Vexmira.h"

namespace engine_test {
namespace {

QString Describe(short id, long wParam)
{
    // Zero is handled before the switch, so the cases below never read through a null pointer.
    if (wParam == 0)
        return QStringLiteral("0");
    switch (id) {
    case CUEFOLIO_ONAIR_INFO:
    case CUEFOLIO_WAITING_INFO:
    case CUEFOLIO_TIMED_ITEM_INFO: {
        const auto* info = reinterpret_cast<const ProgramInfo*>(wParam);
        // Time codes are shown as eight hex digits padded with zeros: a value of 0x1500 reads
        // 00001500.
        return QStringLiteral("number=%1 name=%2 tc=%3 length=%4 mode=%5")
            .arg(info->number)
            .arg(info->name)
            .arg(info->timeCode, 8, 16, QLatin1Char('0'))
            .arg(info->length, 8, 16, QLatin1Char('0'))
            .arg(info->playMode);
    }
    case CUEFOLIO_PLAY_TIMECODE: {
        const auto* pos = reinterpret_cast<const PlayPositionInfo*>(wParam);
        return QStringLiteral("played=%1 remaining=%2")
            .arg(pos->position, 8, 16, QLatin1Char('0'))
            .arg(pos->remaining, 8, 16, QLatin1Char('0'));
    }
    case CUEFOLIO_COUNTDOWN_START:
        return QStringLiteral("seconds=%1").arg(*reinterpret_cast<const int*>(wParam));
    default:
        // For other ids wParam is taken as a plain number and never followed as a pointer.
        return QStringLiteral("%1").arg(wParam);
    }
}

}  // namespace

RecordingHostFrame::RecordingHostFrame(const QString& programFolder) : CDCBaseOutFrame(programFolder)
{
    playout::SetHostFrame(this);
}

RecordingHostFrame::~RecordingHostFrame()
{
    // Unregistered first, so the frame can no longer be looked up as host while its channel
    // closes. The card wrapper belongs to the base class and is still alive here.
    playout::SetHostFrame(nullptr);
    if (m_card.GetProgramChannelHandle() != nullptr)
        m_card.CloseProgramChannel(m_card.GetProgramChannelHandle());
}

bool RecordingHostFrame::OpenProgramChannel()
{
    MEIDA_PROGRAM_INFO info{};
    info.nVideoMode = NV_MODE_1080I50;
    info.nVideoChannel = 3;
    info.nAudioChannel = 2;
    void* handle = nullptr;
    // Success needs both a zero result and a handle that was filled in.
    return m_card.OpenProgramChannel(info, handle) == 0 && handle != nullptr;
}

QStringList RecordingHostFrame::Messages() const
{
    std::lock_guard lock(m_lock);
    return m_messages;
}

QStringList RecordingHostFrame::MessagesTo(const QString& target, short id) const
{
    std::lock_guard lock(m_lock);
    QStringList out;
    // The trailing space ends the id, so asking for 100 does not match 1004. The prefix is cut
    // from the results: "Clockrun.dll 1004 0" comes back as "0".
    const QString prefix = QStringLiteral("%1 %2 ").arg(target).arg(id);
    for (const QString& m : m_messages)
        if (m.startsWith(prefix))
            out << m.mid(prefix.size());
    return out;
}

QStringList RecordingHostFrame::Logs() const
{
    std::lock_guard lock(m_lock);
    return m_logs;
}

QStringList RecordingHostFrame::LogsContaining(const QString& part) const
{
    std::lock_guard lock(m_lock);
    QStringList out;
    for (const QString& l : m_logs)
        if (l.contains(part))
            out << l;
    return out;
}

QStringList RecordingHostFrame::Events() const
{
    std::lock_guard lock(m_lock);
    return m_events;
}

void RecordingHostFrame::ClearRecords()
{
    // Queued answers, both hooks and the shutdown count survive a clear.
    std::lock_guard lock(m_lock);
    m_messages.clear();
    m_logs.clear();
    m_events.clear();
}

int RecordingHostFrame::ShutDownCount() const
{
    std::lock_guard lock(m_lock);
    return m_shutDowns;
}

void RecordingHostFrame::QueueBoxAnswer(long answer)
{
    std::lock_guard lock(m_lock);
    m_answers.push_back(answer);
}

void RecordingHostFrame::SetBoxHook(std::function<void()> hook)
{
    std::lock_guard lock(m_lock);
    m_boxHook = std::move(hook);
}

short RecordingHostFrame::SendMsg(const QString& target, short id, long wParam, long lParam)
{
    // Formatted before the lock is taken, while the caller's record is still valid for the length
    // of this call.
    const QString line = QStringLiteral("%1 %2 %3").arg(target).arg(id).arg(Describe(id, wParam));
    std::lock_guard lock(m_lock);
    m_messages << line;
    m_events << QStringLiteral("msg ") + line;
    (void)lParam;
    return 1;
}

int RecordingHostFrame::LogWriteInfoW(std::uint32_t, const QString& tag, const QString& text)
{
    std::lock_guard lock(m_lock);
    m_logs << tag + QLatin1Char('|') + text;
    m_events << QStringLiteral("log ") + tag + QLatin1Char('|') + text;
    return 1;
}

long RecordingHostFrame::OnMessageBox(const QString& caption, const QString& text, unsigned int type)
{
    // m_lock is not recursive: a hook that called Messages() or QueueBoxAnswer() with it held
    // would deadlock. The event is added before the hook runs, so another thread can see the box
    // while the hook blocks.
    std::function<void()> hook;
    {
        std::lock_guard lock(m_lock);
        m_events << QStringLiteral("box %1|%2|%3").arg(caption, text).arg(type);
        hook = m_boxHook;
    }
    if (hook)
        hook();
    // Answers are taken only after the hook, oldest first, so the hook itself can queue the one
    // returned here.
    std::lock_guard lock(m_lock);
    if (m_answers.empty())
        return 1;  // IDOK
    const long answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void RecordingHostFrame::SetShutDownHook(std::function<void()> hook)
{
    std::lock_guard lock(m_lock);
    m_shutDownHook = std::move(hook);
}

bool RecordingHostFrame::ShutDown()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_lock);
        hook = m_shutDownHook;
    }
    // Runs before the count and the event are updated: during the first shutdown the hook still
    // reads ShutDownCount() as 0.
    if (hook)
        hook();
    std::lock_guard lock(m_lock);
    ++m_shutDowns;
    m_events << QStringLiteral("ShutDown");
    return true;
}

void RecordingHostFrame::WriteTheNotifyinfo(const QString& text)
{
    std::lock_guard lock(m_lock);
    // Notices appear only in Events(), not in Logs().
    m_events << QStringLiteral("notice ") + text;
}

}  // namespace engine_test
