// The preview stand-in on a recording host: the panel contract (a pane, codes of its range), an
// object handed over by the edit view shows as it will air at its place, a reset empties the page,
// a new page size moves the frame, and the unload stops the renderer.
#include "Peekglyph/PeekglyphWnd.h"

#include "Figmora/CCGPageSever.h"
#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgPreviewWidget.h"
#include "PanekitTesting/RecordingHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using peekglyph::PeekglyphWnd;

namespace {

// Waits (up to 5 s) until the widget's picture satisfies `ready`; the last grab.
QImage GrabUntil(CCgPreviewWidget& widget, const std::function<bool(const QImage&)>& ready)
{
    QElapsedTimer timer;
    timer.start();
    QImage image;
    while (timer.elapsed() < 5000) {
        QCoreApplication::processEvents();
        image = widget.grab().toImage();
        if (ready(image))
            break;
        QTest::qWait(10);
    }
    return image;
}

TEST(Peekglyph, ShowsTheEditViewsObjectsAsTheyWillAir)
{
    panekit_testing::RecordingHost host;
    host.resize(900, 700);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    PanelExitEvent exit(QStringLiteral("Preview_ExitEvent_0x00000000"));
    auto* panel = new PeekglyphWnd;  // the host never deletes panel frames; this test does
    panel->SetInfo(0, QStringLiteral("Peekglyph.dll"), QStringLiteral("Preview"), nullptr, &exit);
    ASSERT_EQ(panel->Load(&host), 1);
    ASSERT_NE(panel->Widget(), nullptr);
    EXPECT_EQ(host.GetBarCount(), 1);
    CCgPreviewWidget& widget = *panel->Widget();
    widget.resize(500, 400);
    const int n = panel->Renderer()->GetViewDivisor();
    ASSERT_GE(n, 1);

    // A red filled rectangle at page (40, 20), 100 x 60, as the edit view hands it over.
    CCgFillRectObject fill;
    fill.SetPosition({40, 20});
    fill.SetWidth(100);
    fill.SetHeight(60);
    fill.m_clrFill = 0xFF0000FFu;
    fill.m_clrChecker = fill.m_clrFill;
    fill.SetGlobalID(7);
    EXPECT_EQ(panel->_DocProc(DOC_PREVIEW_BEGIN, 0), 0);
    EXPECT_EQ(panel->_DocProc(DOC_PREVIEW_RESET, 0), 0);
    EXPECT_EQ(panel->_DocProc(DOC_PREVIEW_UPDATE, reinterpret_cast<long>(&fill)), 0);
    const QPoint inside(peekglyph::kPreviewOriginX + (40 + 50) / n, peekglyph::kPreviewOriginY + (20 + 30) / n);
    const QPoint outside(peekglyph::kPreviewOriginX + (40 + 150) / n, peekglyph::kPreviewOriginY + (20 + 30) / n);
    const QRgb red = qRgb(255, 0, 0);
    QImage shown = GrabUntil(widget, [&](const QImage& i) { return i.pixel(inside) == red; });
    EXPECT_EQ(shown.pixel(inside), red);
    EXPECT_EQ(shown.pixel(outside), qRgb(0, 0, 0)) << "the page around it is empty";

    // A reset takes every logo away.
    panel->_DocProc(DOC_PREVIEW_RESET, 0);
    shown = GrabUntil(widget, [&](const QImage& i) { return i.pixel(inside) == qRgb(0, 0, 0); });
    EXPECT_EQ(shown.pixel(inside), qRgb(0, 0, 0));

    // A new page size: the page's frame follows it.
    host.SetVideoSolutionType(SCREEN_FMT_NTSC);
    panel->_DocProc(DOC_PREVIEW_SCREEN_FORMAT, 0);
    const int m = panel->Renderer()->GetViewDivisor();
    const QPoint farCorner(peekglyph::kPreviewOriginX + 720 / m, peekglyph::kPreviewOriginY + 480 / m);
    shown = GrabUntil(widget, [&](const QImage& i) { return i.pixel(farCorner) == qRgb(255, 255, 255); });
    EXPECT_EQ(shown.pixel(farCorner), qRgb(255, 255, 255));

    // Codes of other ranges do nothing; the unload stops the renderer and signals the exit event.
    EXPECT_EQ(panel->_DocProc(DOC_EDIT_SAVE, 0), 0);
    EXPECT_EQ(panel->UnLoad(), 1);
    EXPECT_FALSE(panel->Renderer()->IsThreadRunning());
    EXPECT_TRUE(exit.event.Wait(std::chrono::milliseconds(0)));
    EXPECT_EQ(panel->_DocProc(DOC_PREVIEW_UPDATE, reinterpret_cast<long>(&fill)), 0);
    EXPECT_FALSE(panel->Renderer()->IsThreadRunning());
    delete panel;
}

}  // namespace
