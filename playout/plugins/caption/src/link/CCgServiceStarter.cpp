#include "Capsway/link/CCgServiceStarter.h"

#include "Glyphhost/CgObjectNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;  // the process's environment, which the service inherits

namespace capsway {

namespace {

constexpr std::chrono::milliseconds kPortPoll{50};

// The service's state letter and name from /proc/<pid>/stat: "pid (comm) S ...".
bool IsLiveService(long long pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open || close + 2 >= line.size())
        return false;
    const QByteArray comm = line.mid(open + 1, close - open - 1);
    const char state = line.at(close + 2);
    // A process id the system gave to another program since, or a dead one not yet reaped, is no
    // service: the lock is then stale.
    return comm == "Glyphhost" && state != 'Z' && state != 'X';
}

}  // namespace

QString ServiceProgramFor(const QString& pluginFile)
{
    const QDir pluginFolder = QFileInfo(pluginFile).absoluteDir();
    QDir root = pluginFolder;
    root.cdUp();
    return root.filePath(QStringLiteral("Glyphos/Glyphhost"));
}

CCgServiceStarter::CCgServiceStarter(CgServiceOptions options, LinkLogFn log)
    : m_options(std::move(options)), m_log(std::move(log))
{
    if (m_options.port1 < 1 || m_options.port1 > 65535)
        m_options.port1 = 11016;
    if (m_options.port2 < 1 || m_options.port2 > 65535)
        m_options.port2 = 11018;
    if (!glyphhost::IsValidNamePrefix(m_options.namePrefix)) {
        Log(LinkLogLevel::Warning, QStringLiteral("GlyphhostNamePrefix \"%1\" refused: letters, digits and _ only")
                                       .arg(m_options.namePrefix));
        m_options.namePrefix.clear();
    }
}

void CCgServiceStarter::Log(LinkLogLevel level, const QString& text) const
{
    if (m_log)
        m_log(level, text);
}

std::optional<long long> CCgServiceStarter::LockHolder() const
{
    const QString lockPath = QFileInfo(m_options.program).absoluteDir().filePath(QStringLiteral("Glyphhost.lock"));
    QFile lock(lockPath);
    if (!lock.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const long long pid = lock.readLine(32).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0 || !IsLiveService(pid))
        return std::nullopt;
    return pid;
}

bool CCgServiceStarter::StartDetached()
{
    const QByteArray program = QFile::encodeName(m_options.program);
    if (::access(program.constData(), X_OK) != 0) {
        Log(LinkLogLevel::Error, QStringLiteral("字幕服务启动不成功：") + m_options.program);
        return false;
    }
    // Everything the child needs is made before it starts: it runs on our memory.
    std::vector<QByteArray> args{program, "--port1", QByteArray::number(m_options.port1), "--port2",
                                 QByteArray::number(m_options.port2)};
    if (!m_options.namePrefix.isEmpty()) {
        args.emplace_back("--name-prefix");
        args.push_back(m_options.namePrefix.toLatin1());
    }
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Nothing of ours reaches the service: not our descriptors (it would keep our ports), not our
    // signal mask or handlers; and it leads a session of its own.
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    char** const environment = environ;

    // The service is started by a short-lived child that is reaped here at once: the service is
    // then nobody's child of ours (no zombie while we run) and outlives us. Neither step copies
    // the program: the child shares our memory until it is gone (vfork), and the service is
    // spawned straight into its own program. A fork of the whole program (hundreds of megabytes
    // of mappings, twice) was most of the start's cost. Signals stay blocked in the child, which
    // runs on our memory; posix_spawn gives the service an empty mask.
    sigset_t previous;
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t child = ::vfork();
    if (child == 0) {
        pid_t service = 0;
        const int spawned = ::posix_spawn(&service, argv[0], &files, &attributes, argv.data(), environment);
        ::_exit(spawned);  // 0, or the reason the service's program did not start
    }
    const int forkError = child < 0 ? errno : 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (child < 0) {
        Log(LinkLogLevel::Error, QStringLiteral("字幕服务启动不成功：fork: ") + QString::fromLocal8Bit(std::strerror(forkError)));
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const int spawnError = WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
        Log(LinkLogLevel::Error, QStringLiteral("字幕服务启动不成功：%1 %2")
                                     .arg(m_options.program, QString::fromLocal8Bit(std::strerror(spawnError))));
        return false;
    }
    Log(LinkLogLevel::Info, QStringLiteral("字幕服务已启动：") + m_options.program);
    return true;
}

bool CCgServiceStarter::PortAnswers(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

bool CCgServiceStarter::EnsureRunning(std::chrono::milliseconds wait)
{
    if (IsRunning())
        return true;
    if (!StartDetached()) {
        Log(LinkLogLevel::Error, QStringLiteral("字幕服务启动不成功"));
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (IsRunning() && PortAnswers(m_options.port2))
            return true;
        std::this_thread::sleep_for(kPortPoll);
    }
    Log(LinkLogLevel::Error, QStringLiteral("字幕服务启动不成功"));
    return false;
}

}  // namespace capsway
