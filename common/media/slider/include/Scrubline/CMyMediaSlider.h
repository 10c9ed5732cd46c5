#pragma once
// CMyMediaSlider: the preview panels' time slider - an in-point handle, an out-point handle and a
// play-position handle over a time scale. Positions are logic units of the parent's choosing (frames
// of the media); the slider maps them to pixels through a ratio (logic units per pixel) and labels
// the scale as time through a zoom (100-ns units per logic unit).
//
// GUI thread only. A drag sends scrubSeek after every move that changed a position and scrubDrag
// when the button is released; the parent reads the positions back with the getters.
#include "Scrubline/ScrubMessages.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class QFont;

// Premultiplies a 32-bit picture's colours by its alpha (channel x alpha / 255, truncated) and
// returns it as premultiplied ARGB32; other formats are converted to ARGB32 first.
QImage PremultiplyAlpha(const QImage& image);

class CMyMediaSlider : public QWidget {
    Q_OBJECT
public:
    enum Handle { kInHandle = 0, kOutHandle = 1, kPlayHandle = 2, kNoHandle = 3 };

    explicit CMyMediaSlider(QWidget* parent = nullptr);
    ~CMyMediaSlider() override;

    // Makes the slider a child of `parent` at `rect`, shown; false (nothing done) without a parent.
    bool CreateWnd(QWidget* parent, const QRect& rect, unsigned id);
    unsigned Id() const { return m_id; }

    void SetInPos(unsigned pos);
    void SetOutPos(unsigned pos);
    void SetPlayPos(unsigned pos);
    unsigned GetInpos() const { return m_pos[kInHandle]; }
    unsigned GetOutpos() const { return m_pos[kOutHandle]; }
    unsigned GetPlayPos() const { return m_pos[kPlayHandle]; }

    // The scale's width in pixels (0 is taken as 1).
    void SetRealRange(unsigned pixels);
    // The scale's length in logic units. Positions beyond the new range are brought onto it, so no
    // handle is drawn off the scale.
    void SetLogicRange(unsigned range);
    unsigned GetLogicRange() const { return m_logicRange; }
    unsigned GetRealRange() const { return m_realRange; }
    float GetRatio() const { return m_ratio; }

    // 100-ns units per logic unit. 0 (the start) draws no labels.
    void SetZoom(std::int64_t zoom);
    std::int64_t GetZoom() const { return m_zoom; }
    void SetFont(int height, const QString& faceName);
    void DrawTextW(bool show);
    void DrawInOutSlider(bool show);
    bool IsInOutShown() const { return m_inOutShown; }
    // Replaces handle picture `index` (0 in, 1 out, 2 play) by resource `id` of `type` ("png", "bmp")
    // from the library's resources; a missing picture leaves the handle empty.
    void LoadSliderImage(unsigned id, int index, const QString& type);
    const QImage& HandleImage(int index) const { return m_images.at(static_cast<std::size_t>(index)); }

    // "hh:mm:ss:ff" of a logic position at the zoom; empty while the zoom is 0.
    QString GetMediaTimeStr(unsigned pos) const;

    // The mapping and hit test the mouse uses, for the parent and for tests.
    int PixelOf(unsigned pos) const;
    unsigned PositionOf(int x) const;
    int HitTest(int x) const;
    int DraggedHandle() const { return m_dragged; }
    // True when the in/out band and handles are drawn now.
    bool ShowsInOutBand() const;

signals:
    void scrubSeek(int handle);  // WM_SCRUB_SEEK
    void scrubDrag();            // WM_SCRUB_DRAG

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Recompute();

    std::array<unsigned, 3> m_pos{0, 3000, 1000};
    unsigned m_logicRange = 3000;
    int m_inOutHit = 4;
    int m_playHit = 8;
    unsigned m_realRange = 1;
    float m_ratio = 1.0f;
    int m_dragged = kNoHandle;
    std::array<QImage, 3> m_images;
    int m_tickStep = 7;
    bool m_inOutShown = false;
    std::int64_t m_zoom = 0;
    bool m_labelsShown = true;
    std::unique_ptr<QFont> m_font;
    unsigned m_id = 0;
};
