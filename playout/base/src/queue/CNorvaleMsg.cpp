/*
 * Fills a queued message from a caller's buffer: Set copies at most kNorvaleMaxQueuedPayload bytes
 * and returns false when the arguments are unusable or the payload was cut.
 */
#include "Corestead/queue/CNorvaleMsg.h"

#include <algorithm>
#include <cstring>

CNorvaleMsg::~CNorvaleMsg()
{
    m_nLength = 0;
}

bool CNorvaleMsg::Set(int type, const void* payload, int length)
{
    m_nType = type;
    if (length < 0 || (length > 0 && payload == nullptr)) {
        m_nLength = 0;
        return false;
    }
    const int kept = std::min(length, playout::kNorvaleMaxQueuedPayload);
    if (kept > 0)
        std::memcpy(m_data.data(), payload, static_cast<std::size_t>(kept));
    m_nLength = kept;
    return kept == length;
}
