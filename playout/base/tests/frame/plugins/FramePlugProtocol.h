#pragma once
// What the test plug-ins and the frame tests share: message ids, payloads, and the state each plug-in
// library exports (extern "C" FramePlugState* FramePlugGetState()) so a test can look inside.
#include <atomic>

class CDCBaseInFrame;
class CDCBaseOutFrame;
class CUIDockingTabBar;
class QWidget;

namespace frame_test {

inline constexpr int kMsgPing = 1;   // wParam: Ping*. The receiver marks it and passes it to its peer.
inline constexpr int kMsgPong = 2;   // wParam: Ping*. The receiver marks it.
inline constexpr int kMsgSlow = 3;   // wParam: milliseconds to stay inside _DocProc.
inline constexpr int kMsgForward = 4;  // like kMsgSlow, then sends kMsgSlow with the same time to the peer.

struct Ping {
    int seenByPing = 0;
    int seenByPong = 0;
    int pongResult = -1;  // what the plug-in's SendMsg to its peer returned
};

struct FramePlugState {
    std::atomic<int> constructed{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> loads{0};
    std::atomic<int> unloads{0};
    std::atomic<int> docProcs{0};
    std::atomic<int> callsAfterUnload{0};  // _DocProc running at or after the start of UnLoad
    std::atomic<bool> unloaded{false};
    std::atomic<int> lastId{0};
    std::atomic<long> lastWParam{0};
    std::atomic<long> lastLParam{0};
    std::atomic<int> offers{0};           // DllPreTranslateMessage calls
    std::atomic<int> buttonOffers{0};     // of those, mouse button presses and releases
    std::atomic<int> consumeKey{0};       // a key code DllPreTranslateMessage consumes (0: none)
    std::atomic<unsigned int> consumeCommand{0};  // a command it consumes (0: none)
    std::atomic<unsigned int> lastCommand{0};
    std::atomic<bool> createPane{false};  // Load builds a pane with a view
    std::atomic<int> unloadDelayMs{0};    // UnLoad waits this long before it returns
    CDCBaseInFrame* self = nullptr;
    CDCBaseOutFrame* host = nullptr;
    CUIDockingTabBar* pane = nullptr;
    QWidget* view = nullptr;
    const char* peer = "";  // SendMsg target of kMsgPing and kMsgForward
};

using FramePlugGetStateFn = FramePlugState* (*)();

}  // namespace frame_test
