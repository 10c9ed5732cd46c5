#pragma once
// A full disk for the tests of savers: while it lives, the process may write no file beyond `bytes`
// (a write there fails as a full disk would, also for root, whom permissions do not stop). The
// signal such a write raises is ignored meanwhile, so the write returns its error instead.
#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace airvane_test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes)
    {
        m_set = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        m_set = m_set && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set (the test cannot simulate the full disk then).
    bool Set() const noexcept { return m_set; }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_set = false;
};

}  // namespace airvane_test
