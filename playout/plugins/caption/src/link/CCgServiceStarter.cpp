#include "Capsway/link/CCgServiceStarter.h"

#include "Glyphhost/CgObjectNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
    // Everything the children need is made before fork: after it, only async-signal-safe calls.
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
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        Log(LinkLogLevel::Error, QStringLiteral("字幕服务启动不成功：pipe: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigset_t none;
    sigemptyset(&none);

    const pid_t child = ::fork();
    if (child < 0) {
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        Log(LinkLogLevel::Error, QStringLiteral("字幕服务启动不成功：fork: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t service = ::fork();
        if (service == 0) {
            // Nothing of ours reaches the service: not our sockets (it would keep our ports), not
            // our signal mask or handlers.
            ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
            ::sigaction(SIGTERM, &defaults, nullptr);
            ::sigaction(SIGINT, &defaults, nullptr);
            ::sigaction(SIGPIPE, &defaults, nullptr);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execv(argv[0], argv.data());
            const int error = errno;
            [[maybe_unused]] const auto written = ::write(errorPipe[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(service < 0 ? 1 : 0);
    }
    ::close(errorPipe[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t got;
    while ((got = ::read(errorPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    ::close(errorPipe[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got == ssize_t(sizeof execError)) {
        Log(LinkLogLevel::Error, QStringLiteral("字幕服务启动不成功：%1 %2")
                                     .arg(m_options.program, QString::fromLocal8Bit(std::strerror(execError))));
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
