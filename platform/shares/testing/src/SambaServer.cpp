/*
 * Runs a private smbd for one test. Start picks a free port, writes smb.conf into the temporary
 * folder, registers the current user with a random password, spawns smbd and polls until the port
 * answers. m_pid is the state shared with Stop: nonzero means a process group that still has to be
 * ended and reaped. Stop ends the separate RPC helper first, then smbd, each with SIGTERM and a
 * bounded wait before SIGKILL. The destructor calls Stop while the temporary folder still exists,
 * since members are destroyed after its body.
 */
#include "SharesTesting/SambaServer.h"

#include "PlatformShares/HostReach.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace shares_testing {
namespace {

constexpr char kSmbd[] = "/usr/sbin/smbd";
constexpr char kSmbPasswd[] = "/usr/bin/smbpasswd";
// Bounds for a server that does not come up or go down: a failing test, never a hanging run.
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(10);

std::uint16_t FreePort(const std::string& address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    // Port 0 from the zeroed struct asks the kernel for a free port, and getsockname reads which
    // one it chose. The socket is closed before returning so that smbd can bind the number. The
    // result is 0 when socket, bind or getsockname fails.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t length = sizeof a;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// smbpasswd -a needs an account the system already knows, so the process's own is used.
std::string CurrentUser()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw != nullptr ? pw->pw_name : std::string();
}

}  // namespace

bool SambaTestsCanRun(std::string& whyNot)
{
    if (::access(kSmbd, X_OK) != 0 || ::access(kSmbPasswd, X_OK) != 0) {
        whyNot = "samba is not installed (scripts/install-deps.sh installs it)";
        return false;
    }
    if (::geteuid() != 0) {
        whyNot = "the Samba tests need root: only root may add an SMB account (smbpasswd -a); "
                 "the local-folder fake covers the copy logic";
        return false;
    }
    return true;
}

SambaServer::SambaServer(std::string address, std::vector<Share> shares)
    : m_address(std::move(address)), m_shares(std::move(shares))
{
}

SambaServer::~SambaServer()
{
    Stop();
}

// Written in the layout ReadShareCredentials parses. Useful only after Start: before it the port
// is 0, which that reader refuses.
std::string SambaServer::CredentialSection() const
{
    std::ostringstream s;
    s << "[" << m_address << "]\nuser = " << m_user << "\npassword = " << m_password << "\nport = " << m_port << "\n";
    return s.str();
}

std::string SambaServer::Log() const
{
    std::ifstream in(m_dir.path().toStdString() + "/smbd.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool SambaServer::Start(std::string& whyNot)
{
    if (!SambaTestsCanRun(whyNot))
        return false;
    if (!m_dir.isValid()) {
        whyNot = "no temporary folder";
        return false;
    }
    m_port = FreePort(m_address);
    if (m_port == 0) {
        whyNot = "no free port on " + m_address;
        return false;
    }
    m_user = CurrentUser();
    m_password = "Pw" + std::to_string(QRandomGenerator::global()->generate());
    const std::string root = m_dir.path().toStdString();
    for (const char* sub : {"/private", "/lock", "/state", "/cache", "/pid", "/ncalrpc"})
        ::mkdir((root + sub).c_str(), 0700);
    std::ofstream conf(root + "/smb.conf");
    // The netbios name has at most 11 characters (6 letters and a port of up to 5 digits), within
    // the 15 NetBIOS allows. The working folders lie under root, apart from those of a Samba
    // already set up on the machine.
    conf << "[global]\n"
         << "  netbios name = DUPLIQ" << m_port << "\n"
         << "  server role = standalone server\n"
         << "  interfaces = " << m_address << "/8\n"
         << "  bind interfaces only = yes\n"
         << "  smb ports = " << m_port << "\n"
         << "  disable netbios = yes\n"
         << "  passdb backend = tdbsam:" << root << "/private/passdb.tdb\n"
         << "  private dir = " << root << "/private\n"
         << "  lock directory = " << root << "/lock\n"
         << "  state directory = " << root << "/state\n"
         << "  cache directory = " << root << "/cache\n"
         << "  pid directory = " << root << "/pid\n"
         << "  ncalrpc dir = " << root << "/ncalrpc\n"
         << "  log file = " << root << "/smbd.%m.log\n"
         << "  load printers = no\n  printing = bsd\n  printcap name = /dev/null\n  disable spoolss = yes\n"
         << "  wide links = no\n  map to guest = never\n  server min protocol = SMB2\n";
    for (const Share& share : m_shares)
        conf << "[" << share.name << "]\n  path = " << share.folder << "\n  read only = no\n";
    // smbpasswd and smbd read this file as separate processes, so the buffered text must be
    // written out first.
    conf.close();
    const QString confPath = QString::fromStdString(root + "/smb.conf");

    QProcess passwd;
    passwd.setProcessChannelMode(QProcess::MergedChannels);
    passwd.start(QString::fromLatin1(kSmbPasswd),
                 {QStringLiteral("-c"), confPath, QStringLiteral("-a"), QStringLiteral("-s"),
                  QString::fromStdString(m_user)});
    if (!passwd.waitForStarted(10000)) {
        whyNot = "smbpasswd does not start";
        return false;
    }
    // With -s the password comes from standard input, and a new account wants it twice. Closing
    // the channel marks the end of input.
    passwd.write(QByteArray::fromStdString(m_password + "\n" + m_password + "\n"));
    passwd.closeWriteChannel();
    // After a timeout the process is still running, so it is killed and reaped before its output
    // is read for the reason.
    if (!passwd.waitForFinished(20000) || passwd.exitCode() != 0) {
        passwd.kill();
        passwd.waitForFinished(2000);
        whyNot = "smbpasswd -a failed: " + passwd.readAll().toStdString();
        return false;
    }

    // posix_spawn with a process group of its own: the destructor kills the group, helpers included.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid; that is why Stop can signal -pid.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = root + "/smbd.log";
    // Order matters: standard output must be the log before standard error is duplicated from it.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string confArg = "--configfile=" + root + "/smb.conf";
    // --foreground keeps smbd our direct child, so waitpid can watch it, and --no-process-group
    // keeps it in the group set above. --debug-stdout sends its messages to smbd.log, which Log
    // reads.
    std::vector<std::string> args = {kSmbd, "--foreground", "--no-process-group", confArg, "--debug-stdout"};
    // The pointers refer into args, which must stay unchanged until posix_spawn has returned.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, kSmbd, &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        whyNot = "smbd does not start";
        return false;
    }
    // From here on Stop has a group to end.
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (platform::shares::TcpAnswers(m_address, m_port, std::chrono::milliseconds(200)))
            return true;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // waitpid has reaped it, so its number may be reused; clearing m_pid keeps Stop from
            // signalling a stranger.
            m_pid = 0;
            whyNot = "smbd ended at once: " + Log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    whyNot = "smbd does not answer on " + m_address + ":" + std::to_string(m_port) + ": " + Log();
    Stop();
    return false;
}

// smbd starts its RPC helper (samba-dcerpcd) on demand, and the helper makes a session of its own:
// killing smbd's group leaves it running. Its pid file in the server's pid folder names it; it is
// ended as a group (its rpcd workers with it), with a bound, before the folder goes.
static bool Alive(pid_t pid)
{
    // A zombie is gone for our purpose (its reaper may be an init that is slow to reap).
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The command name may itself hold ")" or blanks, so the last ")" is the mark: in "812 (smbd)
    // Z 1" it is at index 9 and the state at 11.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

static void StopRpcHelper(const std::string& pidFile)
{
    std::ifstream in(pidFile);
    long value = 0;
    // Used in kill(-pid), 1 would signal nearly every process and 0 our own group.
    if (!(in >> value) || value <= 1)
        return;
    const pid_t pid = static_cast<pid_t>(value);
    if (::getpgid(pid) != pid)
        return;  // not (or no longer) the helper's group
    ::kill(-pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The helper is not our direct child, so waitpid cannot wait for it and /proc is asked
        // instead.
        if (!Alive(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
}

void SambaServer::Stop()
{
    if (m_pid == 0)
        return;
    const pid_t pid = static_cast<pid_t>(m_pid);
    // Cleared first, so a second call, such as the destructor's after a failed Start, does
    // nothing.
    m_pid = 0;
    StopRpcHelper(m_dir.path().toStdString() + "/pid/samba-dcerpcd.pid");
    ::kill(-pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ::kill(-pid, SIGKILL);  // helpers that outlived their parent
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

}  // namespace shares_testing
