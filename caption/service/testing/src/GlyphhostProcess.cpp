/*
 * Runs the service program as a child process for tests and inspects what it leaves behind. A
 * ServiceProcess starts its child on construction, WaitListening then reads a port from its
 * output, and Terminate or the destructor ends it. The free functions serve a copy placed in a run
 * folder, tracing it through its lock file, /proc and /dev/shm.
 */
#include "GlyphhostTesting/GlyphhostProcess.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace glyphhost_testing {

QString ServiceProgram()
{
    return QStringLiteral(GLYPHHOST_PROGRAM);
}

ServiceProcess::ServiceProcess(const QString& folder, std::string prefix, const QProcessEnvironment& environment,
                               AtEnd atEnd)
    : m_prefix(std::move(prefix)), m_atEnd(atEnd)
{
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(ServiceProgram());
    m_process.setArguments({QStringLiteral("--port1"), QStringLiteral("0"), QStringLiteral("--port2"),
                            QStringLiteral("0"), QStringLiteral("--folder"), folder,
                            QStringLiteral("--name-prefix"), QString::fromStdString(m_prefix)});
    // Keeps stderr out of the stream that WaitListening parses.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
}

ServiceProcess::~ServiceProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // With TerminateThenKill the child gets 10 s to exit by itself; otherwise it is killed at
    // once.
    if (m_atEnd == AtEnd::TerminateThenKill) {
        m_process.terminate();
        if (m_process.waitForFinished(10000))
            return;
    }
    m_process.kill();
    m_process.waitForFinished(10000);
}

// Returns the third word of the announcement: "Glyphhost listening 4100 4101" gives 4100. 0 means
// timeout, child ended or no number there.
int ServiceProcess::WaitListening(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // The 200 ms slices let the loop notice a dead child well before the deadline.
        if (m_process.canReadLine() || m_process.waitForReadyRead(200)) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("Glyphhost listening "))
                return line.split(' ').value(2).toInt();
        }
        if (m_process.state() == QProcess::NotRunning)
            return 0;
    }
    return 0;
}

int ServiceProcess::Terminate()
{
    m_process.terminate();
    // waitForFinished is also false for a child that had already ended, so that gives -1 too, like
    // a crash or timeout.
    if (!m_process.waitForFinished(20000) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

bool InstallServiceProgram(const QString& runFolder)
{
    const QDir folder(runFolder);
    if (!folder.mkpath(QStringLiteral("Glyphos")))
        return false;
    const QString copy = folder.filePath(QStringLiteral("Glyphos/Glyphhost"));
    // QFile::copy never overwrites, so a second install into the same folder fails.
    if (!QFile::copy(ServiceProgram(), copy))
        return false;
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The copy's libraries stay in the build.
    ::setenv("LD_LIBRARY_PATH", GLYPHHOST_LIBRARY_DIR, 1);
    return true;
}

QByteArray WithServiceSettings(QByteArray cfg, int port1, int port2, const QString& namePrefix)
{
    // The prefix is filled in last, so a "%1" inside it stays literal. Without a closing Airvane
    // tag, cfg comes back unchanged.
    return cfg.replace("</Airvane>", QStringLiteral("<GlyphhostPort1 value=\"%1\"/><GlyphhostPort2 value=\"%2\"/>"
                                                    "<GlyphhostNamePrefix value=\"%3\"/></Airvane>")
                                         .arg(port1)
                                         .arg(port2)
                                         .arg(namePrefix)
                                         .toUtf8());
}

long long ServicePid(const QString& runFolder)
{
    QFile lock(QDir(runFolder).filePath(QStringLiteral("Glyphos/Glyphhost.lock")));
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    const long long pid = lock.readLine().trimmed().toLongLong();
    // Missing file, unparsable text and negative numbers all become 0.
    return pid > 0 ? pid : 0;
}

bool ProcessGone(long long pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state follows the command name, which is in parentheses and may hold any character.
    const qsizetype close = line.lastIndexOf(')');
    // For "42 (a) b) Z 1" the last parenthesis is at 8 and the state at 10. A zombie (Z) has
    // exited and only awaits reaping, so it counts as gone.
    return close > 0 && close + 2 < line.size() && (line.at(close + 2) == 'Z' || line.at(close + 2) == 'X');
}

std::vector<std::string> SharedNamesWith(const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().find(prefix) != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace glyphhost_testing
