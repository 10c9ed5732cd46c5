#pragma once
// The playlist's Enter key: a Return or Enter key press starts the selected row, and the program
// does not see the key, only while a playlist frame exists, the host frame is known and the host's
// bEnableShortcutKey is set. Otherwise the key reaches the focused control as usual.
//
// GUI thread only (the host's event pre-translation).
#include <functional>

class CDCBaseOutFrame;
class QEvent;

namespace playout {

// True when the event is a Return or Enter key press.
bool IsStartPlayKey(const QEvent* event);
// Runs startPlay and answers true (consumed) when the rule above holds; false, with nothing run,
// otherwise. The host's flag is read under its configuration lock.
bool HandleStartPlayKey(const QEvent* event, bool frameExists, CDCBaseOutFrame* host,
                        const std::function<void()>& startPlay);

}  // namespace playout
