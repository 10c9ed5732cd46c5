#pragma once
// A real SMB server for tests: smbd on a loopback address of its own (127.0.0.2, 127.0.0.3, ...)
// and a free port, configured entirely inside a temporary folder (smb.conf, passdb, state, logs),
// sharing the folders the test names. It needs root: only root may add an SMB account
// (smbpasswd -a); without it Start fails and says so, and the test skips.
//
// smbd runs in a process group of its own (with the helpers it starts), and the destructor kills
// the group, so no server outlives its test even when the test fails half-way.
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

namespace shares_testing {

class SambaServer {
public:
    struct Share {
        std::string name;
        std::string folder;
    };
    SambaServer(std::string address, std::vector<Share> shares);
    ~SambaServer();
    SambaServer(const SambaServer&) = delete;
    SambaServer& operator=(const SambaServer&) = delete;

    // Writes the configuration, adds the account and starts smbd; true once it answers. False with
    // the reason (for GTEST_SKIP or a failure message).
    bool Start(std::string& whyNot);
    void Stop();

    const std::string& Address() const { return m_address; }
    std::uint16_t Port() const { return m_port; }
    const std::string& User() const { return m_user; }
    const std::string& Password() const { return m_password; }
    // A "Dupliq.cred" section for this server (host, user, password, port).
    std::string CredentialSection() const;
    // smbd's own log, for a failure message.
    std::string Log() const;

private:
    std::string m_address;
    std::vector<Share> m_shares;
    QTemporaryDir m_dir;
    std::uint16_t m_port = 0;
    std::string m_user;
    std::string m_password;
    long m_pid = 0;  // smbd, leader of its process group
};

// True when the Samba tests can run here; otherwise why not.
bool SambaTestsCanRun(std::string& whyNot);

}  // namespace shares_testing
