#include "Typeplan/FakeTextLayer.h"
#include "Figmora/CCgPreviewWidget.h"
#include <Typeplan/FakeTextLayer.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Measurer : typeplan::FakeTextLayer {};

QImage GrabWhenPainted(CCgPreviewWidget& widget)
{
    QElapsedTimer timer;
    timer.start();
    QImage image;
    while (timer.elapsed() < 3000) {
        QCoreApplication::processEvents();
        image = widget.grab().toImage();
        if (image.pixel(0, 0) == CCgPreviewWidget::kBackground)
            break;
    }
    return image;
}

// A renderer in run mode 1 hands its frames to the widget from its own thread; the widget shows
// them at their place inside a white frame on grey.
TEST(CCgPreviewWidget, ShowsTheRenderersFrameAtItsPlaceInsideAWhiteFrame)
{
    CCgPreviewWidget widget;
    widget.resize(64, 48);
    CCGPageSever page;
    page.SetScreenWidth(1920);
    ASSERT_EQ(page.Init(std::make_shared<Measurer>(), 16, 8, PAGERUNMODE_PREVIEW, {10, 12}, &CCGPageSever::DealPixData,
                        1.0f),
              1);
    page.SetMaxPageSize(16, 8);
    page.SetPreviewSink(&widget);
    EXPECT_EQ(page.GetViewDivisor(), 1);
    std::thread generator([&] { EXPECT_EQ(page.GeneratePage(), 1); });
    generator.join();  // the renderer never waited for the window

    const QImage image = GrabWhenPainted(widget);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), CCgPreviewWidget::kBackground);
    EXPECT_EQ(image.pixel(9, 11), qRgb(255, 255, 255)) << "the frame's corner";
    EXPECT_EQ(image.pixel(8, 10), CCgPreviewWidget::kBackground);
    EXPECT_EQ(image.pixel(10, 12), qRgb(0, 0, 0)) << "an empty page is opaque black in run mode 1";
    EXPECT_EQ(image.pixel(24, 18), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(25, 19), CCgPreviewWidget::kBackground) << "the picture is one pixel short of its frame";
    EXPECT_EQ(image.pixel(26, 20), qRgb(255, 255, 255)) << "the far corner";
    EXPECT_EQ(image.pixel(40, 40), CCgPreviewWidget::kBackground);
}

// The frame stands before the first picture: the page's place is framed as soon as the renderer
// knows its window, and moves when the canvas changes size.
TEST(CCgPreviewWidget, FramesThePageBeforeAnyPictureAndFollowsItsSize)
{
    CCgPreviewWidget widget;
    widget.resize(64, 48);
    CCGPageSever page;
    page.SetScreenWidth(1920);
    ASSERT_EQ(page.Init(std::make_shared<Measurer>(), 16, 8, PAGERUNMODE_PREVIEW, {10, 12}, &CCGPageSever::DealPixData,
                        1.0f),
              1);
    page.SetPreviewSink(&widget);
    QImage image = GrabWhenPainted(widget);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(9, 11), qRgb(255, 255, 255)) << "the frame's corner";
    EXPECT_EQ(image.pixel(26, 20), qRgb(255, 255, 255)) << "the far corner";
    EXPECT_EQ(image.pixel(12, 14), CCgPreviewWidget::kBackground) << "no picture yet";

    page.OnScreenViewSizeChanged(20, 10);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        QCoreApplication::processEvents();
        image = widget.grab().toImage();
        if (image.pixel(30, 22) == qRgb(255, 255, 255))
            break;
    }
    EXPECT_EQ(image.pixel(30, 22), qRgb(255, 255, 255)) << "the new far corner";
    EXPECT_EQ(image.pixel(26, 20), CCgPreviewWidget::kBackground) << "the old one is gone";
}

}  // namespace
