#pragma once
// One end of a master/backup link connection: the connection this machine opened (CTcpClient) or
// the one the partner opened to it (CClientDealer). Any thread may call Send, Write and Cancel;
// the socket work itself runs on the owner's I/O thread.
#include <string>

class CNorvaleSender {
public:
    virtual ~CNorvaleSender();

    // Builds a frame of `type` around the payload and hands it to Write. false, with a log line,
    // when the payload is longer than the link carries (playout::kNorvaleMaxPayload) or Write refuses.
    virtual bool Send(int type, const void* payload, int length);
    // Queues one complete frame for the socket; frames of one connection go out one after the
    // other, in the order written. false (logged) for a frame longer than playout::kMaxFrameSize or
    // a negative length, when the connection is down, or when too many frames are already waiting
    // (a partner that stopped reading). A zero length writes nothing and succeeds.
    virtual bool Write(const void* frame, int length) = 0;
    // Cancels the pending operations on the socket: a pending read or connect ends with an error,
    // which closes the connection (the client then connects again, the server serves the next one).
    virtual void Cancel() = 0;

    // This machine's address from a host-name lookup, "127.0.0.1" when the lookup fails.
    static std::string GetLocalAddress();
};
