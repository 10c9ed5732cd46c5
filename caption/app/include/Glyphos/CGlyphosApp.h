#pragma once
// The caption editor's application-wide hook fan-out: installed on the application, it offers every
// key press and release, mouse move, press, release and wheel, and every command, to the panel
// libraries' hooks once, in registry order, before the program acts on it. The first hook that
// consumes the event ends it there: no later hook, no widget, and no shortcut of the frame sees it.
//
// Keys and mouse are offered where they enter the program, at the window (a widget receives them
// after its window, and its parents after it). Double-clicks and keys pressed with Alt (the system's
// keys) are never offered. Shortcuts are resolved before a key press is delivered, so a key press is
// offered when its shortcut check arrives, and not a second time when the press itself follows.
//
// GUI thread only.
#include <QObject>

namespace glyphos {

class PanelRegistry;

class CGlyphosApp : public QObject {
    Q_OBJECT
public:
    explicit CGlyphosApp(PanelRegistry& registry, QObject* parent = nullptr);

    // True when a panel hook consumed the event.
    bool PreTranslateMessage(QObject* receiver, QEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Whether an event of this kind is offered at all (its type and, for keys, its modifiers).
    static bool IsOffered(const QEvent* event);

private:
    PanelRegistry& m_registry;
    // The key press last offered through its shortcut check (which travels from the focus widget up
    // to its window): neither the rest of that check nor the press's delivery is offered again, and
    // the delivery is dropped when a hook consumed it. Cleared by the delivery or by the shortcut.
    int m_offeredKey = 0;
    bool m_offeredKeyConsumed = false;
};

}  // namespace glyphos
