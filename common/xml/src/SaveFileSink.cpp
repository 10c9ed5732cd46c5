// The atomic save of every XML file: the writers' pieces straight into a temporary file.
#include "SaveFileSink.h"

#include "HandleAccess.h"
#include "PlatformOs/Paths.h"

#include <log4cplus/loggingmacros.h>

namespace gearbin {

SaveFileSink::SaveFileSink(const QString& path) : m_path(path), m_file(path)
{
    // A save killed before its rename left its temporary beside the file (Airvane.cfg, a day file
    // of the play log, a list): the next save of that file clears what nothing writes any more.
    for (const QString& stale : platform::RemoveStaleSaveTemporaries(path))
        LOG4CPLUS_INFO(Logger(), "removed \"" << stale.toStdString() << "\", left by a save that did not finish");
    // Unbuffered: the writers hand over pieces of their own fixed buffer, which a second buffer
    // would only copy once more.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Fail(m_file.errorString());
}

void SaveFileSink::Fail(const QString& reason)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("cannot save \"%1\": %2").arg(m_path, reason);
}

bool SaveFileSink::Write(std::string_view bytes)
{
    if (!Ok())
        return false;
    if (bytes.empty())
        return true;
    // A short write is written on from where it stopped: the next attempt fails with the reason
    // (a full disk), which the short one does not tell.
    const char* data = bytes.data();
    auto left = static_cast<qint64>(bytes.size());
    while (left > 0) {
        const qint64 written = m_file.write(data, left);
        if (written <= 0) {
            Fail(m_file.errorString());
            Cancel();
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool SaveFileSink::Commit()
{
    if (Ok() && !m_file.commit())
        Fail(m_file.errorString());
    if (!Ok()) {
        Cancel();
        LOG4CPLUS_ERROR(Logger(), m_error.toStdString());
        return false;
    }
    return true;
}

void SaveFileSink::Cancel()
{
    if (!m_file.isOpen())
        return;
    // A commit after cancelling removes the temporary now rather than when the sink goes.
    m_file.cancelWriting();
    m_file.commit();
}

}  // namespace gearbin
