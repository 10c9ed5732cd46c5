/*
 * Looks up the account for one host in an INI-style credential file. The file is opened once, its
 * type, owner, mode and size are checked on that descriptor, and only then is the text read and
 * split into sections. The host's own section is used, or "default" when there is none. The
 * outcome is Missing, Refused with a reason, or Found, and the caller's struct is written only for
 * Found.
 */
#include "PlatformShares/ShareCredentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

namespace platform::shares {
namespace {

std::string Trim(const std::string& s)
{
    // The "\r" lets files with Windows line ends work; a text of nothing but blanks becomes empty.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

constexpr std::size_t kMaxFileBytes = 64 * 1024;

}  // namespace

CredentialRead ReadShareCredentials(const std::string& path, const std::string& host, ShareCredentials& out,
                                    std::string& reason)
{
    // Opened without following a link and checked on the open descriptor: what is checked is what
    // is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // Only an absent file is Missing. A link fails here with another errno, so it is Refused.
    if (fd < 0) {
        if (errno == ENOENT)
            return CredentialRead::Missing;
        reason = std::string("cannot open: ") + std::strerror(errno);
        return CredentialRead::Refused;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reason = "not a regular file";
        return CredentialRead::Refused;
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        reason = "not owned by the program's user";
        return CredentialRead::Refused;
    }
    // Any group or other bit refuses the file: 0640 & 0077 leaves 040, while 0600 leaves 0.
    if ((st.st_mode & 0077) != 0) {
        ::close(fd);
        reason = "others may read or change it (it must be mode 0600)";
        return CredentialRead::Refused;
    }
    if (st.st_size > static_cast<off_t>(kMaxFileBytes)) {
        ::close(fd);
        reason = "too large";
        return CredentialRead::Refused;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        // read gives 0 when the file shrank after fstat; without this exit the loop would never
        // end.
        if (n <= 0) {
            ::close(fd);
            reason = "cannot read";
            return CredentialRead::Refused;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);

    std::map<std::string, std::map<std::string, std::string>> sections;
    std::string section;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Trim(line.substr(1, line.size() - 2));
            // Creates the section even if no key follows, so an empty host section still hides
            // "default".
            sections[section];
            continue;
        }
        // Only the first "=" splits, so a password such as "a=b" stays whole.
        const auto eq = line.find('=');
        if (eq == std::string::npos || section.empty())
            continue;
        sections[section][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
    }
    auto it = sections.find(host);
    if (it == sections.end())
        it = sections.find("default");
    if (it == sections.end())
        return CredentialRead::Missing;
    ShareCredentials found;
    const auto& keys = it->second;
    if (auto k = keys.find("user"); k != keys.end())
        found.user = k->second;
    if (auto k = keys.find("password"); k != keys.end())
        found.password = k->second;
    if (auto k = keys.find("domain"); k != keys.end())
        found.domain = k->second;
    if (auto k = keys.find("port"); k != keys.end()) {
        char* end = nullptr;
        const long port = std::strtol(k->second.c_str(), &end, 10);
        // For "445x" strtol stops at the x, so *end is not the terminator and the port is refused.
        if (k->second.empty() || *end != '\0' || port < 1 || port > 65535) {
            reason = "port is not a number from 1 to 65535";
            return CredentialRead::Refused;
        }
        found.port = static_cast<std::uint16_t>(port);
    }
    out = found;
    return CredentialRead::Found;
}

}  // namespace platform::shares
