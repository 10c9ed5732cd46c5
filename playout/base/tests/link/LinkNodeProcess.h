/*
 * Starts a link node as a child process and talks to it through two pipes, one command line out
 * and one reply line back. The constructor waits for the node's first line, so Ready can be asked
 * as soon as the object exists. Role, Heartbeat and Life send their command through Ask and pick
 * the numbers out of the reply; Ask relies on ReadLine, which keeps surplus bytes for the next
 * call. Since replies carry no identification, commands must be sent one at a time, from one
 * thread.
 */
#pragma once
// A link node process (tests/link/LinkNodeMain.cpp) for tests that need a partner machine.
#include "link/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. Passing it on gives the node this process's
// environment, including CORESTEAD_NODE_DEBUG.
extern char** environ;

namespace link_test {

// One link node process (LinkNodeMain.cpp), driven line by line. Killed on destruction if
// it still runs.
class NodeProcess {
public:
    NodeProcess(const char* local, const char* peer, unsigned short port)
    {
        int in[2], out[2];
        // Close-on-exec keeps these ends out of other nodes started later; a stray copy would hold
        // a pipe open and hide its end of file. The copies made as descriptors 0 and 1 do not
        // carry the flag, so the node keeps those.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string portText = std::to_string(port);
        std::vector<std::string> args = {CORESTEAD_LINK_NODE, "--local", local, "--peer", peer, "--port", portText};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change or go away before the
        // spawn.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, CORESTEAD_LINK_NODE, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // The parent has just closed the node's two ends. If it kept the write end, reading would
        // never report end of file after the node dies.
        m_in = in[1];
        m_out = out[0];
        m_first = ReadLine(kSoon).value_or("(nothing)");
    }
    ~NodeProcess()
    {
        // A process that was already waited for must not be signalled again, as its id may belong
        // to another process by then.
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        ::close(m_in);
        ::close(m_out);
    }
    NodeProcess(const NodeProcess&) = delete;
    NodeProcess& operator=(const NodeProcess&) = delete;

    bool Ready() const { return m_first == "ready"; }
    const std::string& FirstLine() const { return m_first; }

    // One command and its reply ("(no reply)" when the node does not answer in time).
    std::string Ask(const std::string& command)
    {
        const std::string line = command + "\n";
        if (::write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "(not sent)";
        return ReadLine(kSoon).value_or("(no reply)");
    }
    int Role()
    {
        std::istringstream reply(Ask("role"));
        std::string word;
        int role = -1;
        reply >> word >> role;
        return role;
    }
    // The role, and how often the heartbeat has declared the partner dead, read in that order.
    struct HeartbeatView {
        int role = -1;
        int timeouts = -1;
    };
    HeartbeatView Heartbeat()
    {
        std::istringstream reply(Ask("heartbeat"));
        std::string word;
        HeartbeatView view;
        reply >> word >> view.role >> view.timeouts;
        return view;
    }
    std::uint64_t Life()
    {
        std::istringstream reply(Ask("life"));
        std::string word;
        std::uint64_t life = 0;
        reply >> word >> life;
        return life;
    }

    void Signal(int signal) { ::kill(m_pid, signal); }
    void Kill()
    {
        Signal(SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // Tells the destructor that the process has been collected.
        m_exited = true;
    }
    // Asks the node to stop and returns its exit status: 0 when everything it started stopped and
    // nothing leaked; -1 when it did not end in time (it is then killed).
    int Quit()
    {
        const std::string reply = Ask("quit");
        EXPECT_EQ(reply, "bye");
        const auto deadline = std::chrono::steady_clock::now() + kSoon;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // WNOHANG returns at once while the node still runs, so the deadline holds. An exit
            // status is passed on as it is, for example 3; death by signal 9 gives 128 + 9 = 137,
            // which keeps the two apart.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        // m_exited stays false, which leaves the kill to the destructor.
        return -1;
    }

private:
    // Returns the next line without its newline, or nothing on timeout, end of file or a read
    // error. The deadline covers the whole line, so a node that sends it in small pieces gains no
    // extra time.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                // Bytes behind the newline stay buffered: with "ok 1\nby" in the buffer this call
                // returns "ok 1" and the next one starts with "by".
                m_buffer.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // A remainder below one millisecond counts as zero and ends the wait. poll must not
            // see a negative timeout, which would make it wait without limit.
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_exited = false;
    std::string m_buffer;
    std::string m_first;
};

}  // namespace link_test
