#pragma once
// Test support for tests that run the caption render service program.
//
// ServiceProcess: one service the test starts itself, on ports 0 (the program picks free ones and
// names them on its "Glyphhost listening <port1> <port2>" line), with a folder and a name prefix of
// the test's own, so that parallel runs never share a lock file or a shared-memory name.
//
// The free functions serve tests in which the caption plug-in starts the service: the program
// copied into the test's run folder (where the plug-in looks for it), the service's settings in the
// run folder's configuration, and the service found afterwards by the pid in its lock file.
//
// One thread at a time (the test's).
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <string>
#include <vector>

namespace glyphhost_testing {

// The build's service program.
QString ServiceProgram();

class ServiceProcess {
public:
    // What the destructor does with a service that still runs.
    enum class AtEnd {
        Kill,               // SIGKILL at once
        TerminateThenKill,  // SIGTERM; SIGKILL when it has not ended within 10 s
    };

    // Starts the program with --port1 0 --port2 0 --folder <folder> --name-prefix <prefix>.
    explicit ServiceProcess(const QString& folder, std::string prefix,
                            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                            AtEnd atEnd = AtEnd::Kill);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // The first port once the service says it listens; 0 when it ended, or said nothing of the kind
    // within `timeout`.
    int WaitListening(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // SIGTERM; the exit code, or -1 when it did not end normally within 20 s.
    int Terminate();
    QProcess& Process() { return m_process; }
    const std::string& Prefix() const { return m_prefix; }

private:
    std::string m_prefix;
    AtEnd m_atEnd;
    QProcess m_process;
};

// ---- A service the caption plug-in starts -----------------------------------------------------------

// Copies the build's program into <runFolder>/Glyphos/ (made when missing) with owner-only rights,
// and lets the copy find its libraries in the build (LD_LIBRARY_PATH of this process, which the
// plug-in's child inherits). False when the folder or the copy could not be made.
bool InstallServiceProgram(const QString& runFolder);

// `cfg` (a run folder's Airvane.cfg) with the service's two ports and name prefix added before its
// closing tag.
QByteArray WithServiceSettings(QByteArray cfg, int port1, int port2, const QString& namePrefix);

// The pid the service's lock file in <runFolder>/Glyphos/ holds; 0 when there is no lock file or no
// pid in it.
long long ServicePid(const QString& runFolder);

// True once the process `pid` has ended: no such process, or one that is dead or waits to be reaped.
bool ProcessGone(long long pid);

// The shared-memory names (in /dev/shm) that contain `prefix`.
std::vector<std::string> SharedNamesWith(const std::string& prefix);

}  // namespace glyphhost_testing
