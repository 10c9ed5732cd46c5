/*
 * Packs a message into a frame on the stack and passes the finished bytes to Write, whose result
 * becomes the result of Send.
 */
#include "Corestead/link/CNorvaleSender.h"

#include "Corestead/link/CPacketDealer.h"
#include "Corestead/link/NorvaleAddress.h"
#include "LinkLog.h"

#include <array>

CNorvaleSender::~CNorvaleSender() = default;

bool CNorvaleSender::Send(int type, const void* payload, int length)
{
    // Sized for the largest frame, so a Pack failure here comes from the payload length, and
    // nothing reaches Write.
    std::array<std::uint8_t, playout::kMaxFrameSize> frame;
    int frameLength = 0;
    if (!CPacketDealer::Pack(frame.data(), frame.size(), type, payload, length, frameLength)) {
        LOG4CPLUS_WARN(playout::link::Log(), "link message of type " << type << " with " << length
                                                                     << " payload bytes not sent: a message carries at most "
                                                                     << playout::kNorvaleMaxPayload);
        return false;
    }
    return Write(frame.data(), frameLength);
}

std::string CNorvaleSender::GetLocalAddress()
{
    return playout::LookUpLocalAddress();
}
