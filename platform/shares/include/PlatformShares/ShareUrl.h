#pragma once
// Share URLs: "smb://host/share/dir/file". Host texts come from the configuration and are the only
// part taken as it is, so they are checked first: a dotted IPv4 address or a host name, nothing that
// could carry a user, a port, a path or another scheme into the URL. Share and path components are
// percent-encoded (a "#", "?" or "%" in a clip name stays part of the name).
#include <string>
#include <vector>

namespace platform::shares {

// True for "192.168.1.20" (four numbers 0 to 255) or a host name of letters, digits, "-" and ".",
// labels not starting or ending with "-", at most 253 characters.
bool IsValidHostText(const std::string& host);

// "smb://host/" or "smb://host/share/c1/c2" (components percent-encoded; none empty, "." or "..").
// Empty when the host is invalid or a component is unusable.
std::string MakeShareUrl(const std::string& host, const std::string& share = {},
                         const std::vector<std::string>& components = {});

struct ParsedShareUrl {
    std::string host;
    std::string share;                    // empty for "smb://host/"
    std::vector<std::string> components;  // decoded, below the share
    bool folder = false;                  // the URL ended in "/"
};
// False for anything MakeShareUrl would not make.
bool ParseShareUrl(const std::string& url, ParsedShareUrl& out);

// The URL's folder: everything up to and including its last "/".
std::string UrlFolder(const std::string& url);
// The decoded last component ("" for a folder URL).
std::string UrlFileName(const std::string& url);

}  // namespace platform::shares
