/*
 * Runs one table of key events against the handler that starts playback. A press of Return or
 * keypad Enter is consumed only when a playlist frame, a host and the shortcut flag are all there;
 * each other row takes away one condition.
 */
#include "Cuefolio/entry/StartPlayKey.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(StartPlayKey, ConsumedOnlyWithAFrameAHostAndTheFlag)
{
    QTemporaryDir dir;
    CDCBaseOutFrame host(dir.path());
    const QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Qt reports the keypad's Enter as a key of its own with its own modifier, so both need a row.
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    const QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);

    struct Case { const QEvent* event; bool frame; bool withHost; bool flag; bool consumed; };
    const Case cases[] = {
        {&ret, true, true, true, true},
        {&enter, true, true, true, true},
        {&ret, true, true, false, false},   // the operator turned shortcuts off: Enter reaches the control
        {&ret, false, true, true, false},   // no playlist frame yet
        {&ret, true, false, true, false},   // before Load
        {&space, true, true, true, false},
        {&release, true, true, true, false},
        {nullptr, true, true, true, false},
    };
    for (const Case& c : cases) {
        // One host serves all rows, so the flag is set anew each round.
        host.m_bEnableShortcutKey = c.flag;
        int starts = 0;
        const bool consumed = playout::HandleStartPlayKey(c.event, c.frame, c.withHost ? &host : nullptr,
                                                          [&starts] { ++starts; });
        EXPECT_EQ(consumed, c.consumed);
        // The callback must run exactly once for a consumed key and not at all otherwise.
        EXPECT_EQ(starts, c.consumed ? 1 : 0);
    }
}

}  // namespace
