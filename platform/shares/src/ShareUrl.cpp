#include "PlatformShares/ShareUrl.h"

#include <QByteArray>

#include <cctype>

namespace platform::shares {
namespace {

constexpr char kScheme[] = "smb://";

bool IsIPv4(const std::string& host)
{
    int parts = 0;
    std::size_t i = 0;
    while (i <= host.size()) {
        std::size_t start = i;
        int value = 0;
        while (i < host.size() && std::isdigit(static_cast<unsigned char>(host[i]))) {
            value = value * 10 + (host[i] - '0');
            // Stops at a fourth digit or a value over 255, so value cannot overflow; "256" fails
            // at its last digit.
            if (value > 255 || i - start >= 3)
                return false;
            ++i;
        }
        // No digits here, as after the dot that ends "1.2.3.", means an empty part.
        if (i == start)
            return false;
        ++parts;
        if (i == host.size())
            break;
        if (host[i] != '.')
            return false;
        ++i;
    }
    return parts == 4;
}

bool UsableComponent(const std::string& c)
{
    return !c.empty() && c != "." && c != ".." && c.find('/') == std::string::npos &&
           c.find('\0') == std::string::npos;
}

std::string Encode(const std::string& c)
{
    return QByteArray::fromStdString(c).toPercentEncoding().toStdString();
}

}  // namespace

bool IsValidHostText(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    bool allDigitsAndDots = true;
    for (char ch : host)
        if (!std::isdigit(static_cast<unsigned char>(ch)) && ch != '.')
            allDigitsAndDots = false;
    if (allDigitsAndDots)
        return IsIPv4(host);
    std::size_t labelStart = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        // The loop runs one step past the end so that the last label is checked too. The
        // zero-length test comes first, which keeps host[i - 1] inside the text.
        if (i == host.size() || host[i] == '.') {
            const std::size_t length = i - labelStart;
            if (length == 0 || length > 63 || host[labelStart] == '-' || host[i - 1] == '-')
                return false;
            labelStart = i + 1;
            continue;
        }
        const unsigned char ch = static_cast<unsigned char>(host[i]);
        if (!std::isalnum(ch) && ch != '-')
            return false;
    }
    return true;
}

std::string MakeShareUrl(const std::string& host, const std::string& share, const std::vector<std::string>& components)
{
    if (!IsValidHostText(host))
        return {};
    std::string url = kScheme + host + "/";
    if (share.empty())
        return components.empty() ? url : std::string();
    if (!UsableComponent(share))
        return {};
    url += Encode(share);
    for (const std::string& c : components) {
        if (!UsableComponent(c))
            return {};
        url += "/" + Encode(c);
    }
    return url;
}

bool ParseShareUrl(const std::string& url, ParsedShareUrl& out)
{
    // Clears old results, but a later refusal can leave the host filled in, so callers must go by
    // the return value.
    out = {};
    if (url.rfind(kScheme, 0) != 0)
        return false;
    std::string rest = url.substr(sizeof(kScheme) - 1);
    const auto slash = rest.find('/');
    if (slash == std::string::npos)
        return false;
    out.host = rest.substr(0, slash);
    if (!IsValidHostText(out.host))
        return false;
    rest = rest.substr(slash + 1);
    out.folder = rest.empty() || rest.back() == '/';
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < rest.size()) {
        auto end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string raw = rest.substr(start, end - start);
        const std::string decoded = QByteArray::fromPercentEncoding(QByteArray::fromStdString(raw)).toStdString();
        // Checked after decoding: "%2E%2E" turns into ".." and is refused, and "%00" or an empty
        // part between two slashes fails as well.
        if (!UsableComponent(decoded))
            return false;
        parts.push_back(decoded);
        start = end + 1;
    }
    if (!parts.empty()) {
        out.share = parts.front();
        out.components.assign(parts.begin() + 1, parts.end());
    }
    return true;
}

std::string UrlFolder(const std::string& url)
{
    const auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(0, slash + 1);
}

std::string UrlFileName(const std::string& url)
{
    const auto slash = url.rfind('/');
    const std::string raw = slash == std::string::npos ? url : url.substr(slash + 1);
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(raw)).toStdString();
}

}  // namespace platform::shares
