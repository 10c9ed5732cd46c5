#pragma once
// The account the editing station uses on the playout servers' shares, from "Dupliq.cred" beside
// "Airvane.cfg". The file is INI-like:
//     [default]
//     user = copy
//     password = secret
//     domain = WORKGROUP
//     port = 445
//     [192.168.1.20]
//     user = ...
// A section named after the host wins over "[default]" as a whole. The password lives only there:
// never in "Airvane.cfg", a log line, a trace or a URL. The file is read only when the program's
// own user owns it and nobody else may read or write it (mode 0600 or stricter); otherwise it is
// refused, and the reason (never the content) is given for the log.
#include <cstdint>
#include <string>

namespace platform::shares {

inline constexpr char kCredentialFileName[] = "Dupliq.cred";
inline constexpr std::uint16_t kSmbPort = 445;

struct ShareCredentials {
    std::string user;      // empty: anonymous
    std::string password;
    std::string domain;
    std::uint16_t port = kSmbPort;
};

enum class CredentialRead { Found, Missing, Refused };

// Reads the section of `host` (else "[default]") of the file. Missing: no file, or no section that
// applies (the defaults stay in `out`). Refused: a file that is not a regular file of this user
// readable by this user only, an unreadable file, or a bad port; `reason` says which.
CredentialRead ReadShareCredentials(const std::string& path, const std::string& host, ShareCredentials& out,
                                    std::string& reason);

}  // namespace platform::shares
