// libFuzzer target: the bytes a client writes to the load-list socket (a 4-byte little-endian
// length, then a UTF-8 path), read as the server reads them: after every byte that arrives. A
// request is taken only whole, only once, and only as the path its bytes spell; anything else is
// refused or waited for, and once refused stays refused.
#include "Corestead/frame/CLoadListServer.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using playout::LoadListRequestState;
    const QByteArray all(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    bool refused = false;
    bool complete = false;
    // Every prefix as a client's writes could cut it; past the longest request nothing changes.
    const std::size_t last = std::min<std::size_t>(size, 4 + playout::kMaxLoadListPathBytes + 1);
    for (std::size_t n = 0; n <= last; ++n) {
        QString path;
        std::string reason;
        const LoadListRequestState state = playout::ParseLoadListRequest(all.left(static_cast<qsizetype>(n)), &path, &reason);
        if (refused && state != LoadListRequestState::kRefused)
            std::abort();  // a refused request came back to life with more bytes
        if (complete && state != LoadListRequestState::kRefused)
            std::abort();  // bytes after a whole request must be refused
        switch (state) {
        case LoadListRequestState::kIncomplete:
            if (!reason.empty())
                std::abort();
            break;
        case LoadListRequestState::kRefused:
            if (reason.empty())
                std::abort();  // every refusal says why
            if (!complete)
                refused = true;
            break;
        case LoadListRequestState::kComplete: {
            std::uint32_t length = 0;
            std::memcpy(&length, data, 4);  // the tests run on little-endian machines only
            if (n != 4 + static_cast<std::size_t>(length) || length == 0 || length > playout::kMaxLoadListPathBytes)
                std::abort();
            if (path.toUtf8() != all.mid(4, static_cast<qsizetype>(length)) || path.contains(QChar(0)))
                std::abort();  // the path handed on is not the one sent
            complete = true;
            break;
        }
        }
    }
    return 0;
}
