#pragma once
// The drawing library of the preview: pictures (YCbCr 4:2:2) and sound levels drawn into the caller's
// widgets. IPaintwell is what the renderer calls (the library's open, draw video, draw audio and close);
// MakePaintwell gives the Qt one, which paints the picture into the video window (and the third
// window), scaled to fit by its aspect on the video background colour, and the sound levels into the
// second window on the audio background colour.
//
// Threads: Open and Close on the GUI thread (they install and remove the painting on the widgets);
// DrawVideo and DrawAudio on any thread, one at a time (the renderer's lock): they convert and keep
// the latest picture and ask the widgets to repaint, never waiting for them.
#include "Reelwick/MediaPreviewTypes.h"

#include <QImage>

#include <cstdint>
#include <memory>

class IPaintwell {
public:
    virtual ~IPaintwell() = default;
    virtual bool Open(const PaintwellOpenParam& param) = 0;  // false: nothing can be drawn
    virtual void DrawVideo(const std::uint8_t* data, std::uint32_t length) = 0;  // a picture of the open size
    virtual void DrawAudio(const std::uint8_t* data, std::uint32_t length, std::uint32_t format1, std::uint32_t format2) = 0;
    virtual void Close() = 0;
};

class CPaintwell final : public IPaintwell {
public:
    CPaintwell();
    ~CPaintwell() override;
    CPaintwell(const CPaintwell&) = delete;
    CPaintwell& operator=(const CPaintwell&) = delete;

    bool Open(const PaintwellOpenParam& param) override;
    void DrawVideo(const std::uint8_t* data, std::uint32_t length) override;
    void DrawAudio(const std::uint8_t* data, std::uint32_t length, std::uint32_t format1, std::uint32_t format2) override;
    void Close() override;

    // Pictures painted into the video window so far, and the sound levels last drawn (0 .. 1).
    std::uint64_t PaintedFrames() const;
    std::uint64_t DrawnFrames() const;
    float Level(int channel) const;

    struct State;

private:
    std::shared_ptr<State> m_state;  // shared with the widgets' painting until Close
    QImage m_spare[2];               // the closed clip's pictures, for the next Open
};

std::unique_ptr<IPaintwell> MakePaintwell();
