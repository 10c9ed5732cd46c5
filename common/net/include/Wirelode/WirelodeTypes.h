#pragma once
// The event record, event numbers, connection states and callback types of CWirelode. Kept apart
// from CWirelode.h so that code handling events needs neither Qt nor the class.

// A connection event. Passed by value.
struct sException {
    void* handle = nullptr;  // the peer's handle for events 1, 2 and 6; null otherwise
    int source = 0;          // 1 for every event this library raises; ignore other sources
    int type = 0;            // one of NETEXC_*
};

// Event numbers.
inline constexpr int NETEXC_LINKER_ACCEPTED = 1;   // server: a peer was accepted; handle = the peer
inline constexpr int NETEXC_LINKER_GONE = 2;       // server: a peer's connection ended (closed, write error, bad data)
inline constexpr int NETEXC_SERVER_STOPPED = 3;    // handled, but raised by nothing in this library
inline constexpr int NETEXC_DISCONNECTED = 4;      // client: the connection ended (closed, write error, bad data)
inline constexpr int NETEXC_IMPULSE_EXPIRED = 5;   // internal: a heartbeat passed its limit; never reaches a user
inline constexpr int NETEXC_RESERVED_6 = 6;        // server: a peer's heartbeat expired; the peer is dropped
inline constexpr int NETEXC_IMPULSE_TIMEOUT = 7;   // client: the server's heartbeat expired; the connection is closed
inline constexpr int NETEXC_CONNECTED = 8;         // client: connected
inline constexpr int NETEXC_CONNECT_FAILED = 9;    // client: the connection attempt failed
inline constexpr int NETEXC_CONNECT_TIMEOUT = 10;  // client: no connection in time; 9 follows

// Connection states (GetState).
inline constexpr int NETSTATE_SERVER_RUNNING = 0;  // listening; messages are delivered from the peers
inline constexpr int NETSTATE_SERVER_STOPPED = 1;  // a server exists but does not listen
inline constexpr int NETSTATE_CONNECTING = 2;      // a client's connection attempt runs
inline constexpr int NETSTATE_CONNECTED = 3;       // connected; messages are delivered from the server
inline constexpr int NETSTATE_DISCONNECTED = 4;    // a client exists without a connection
inline constexpr int NETSTATE_IDLE = 5;            // neither a server nor a client

// Called once per received message, on the object's message thread, one message at a time.
// `linker` is the sending peer's handle on a server and null on a client. `data` (null when
// `length` is 0) is valid only during the call.
typedef void (*RecvDataCallBack)(int type, char* data, int length, void* const linker, void* user);
// Called for connection events (NETEXC_*), on the thread that noticed the event: an I/O thread for
// 1, 4, 6, 7, 8, 9 and 10, the destroyer thread for 2. Two events may run at once, but never two
// of one peer: its event 2 or 6 comes once, after its event 1 has returned, however early the
// connection ends (a greeting sent from inside event 1 that fails included).
typedef void (*ExceptionCallBack)(int type, void* const handle, void* user);

