#pragma once
// CCgFlyTextObject: the base of moving text (crawls and rolls). A text can be far longer than a
// picture should be, so it is rendered in segments of a few tens of characters, measured against
// the window (the fly range), into three segment slots.
//
// Built so far: segmentation and segment rendering (GenerateWord, callable synchronously), the
// window geometry and the reversal for right crawls and down rolls. The composition of strips,
// the frame ring and the two worker threads are not built yet: Doit shows nothing.
//
// Threads: GenerateWord takes m_mtxSeg itself; everything else as CCgTextObject.
#include "Figmora/CCgStaticTextObject.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace figmora {

// A rendered piece of the text.
struct FlySegment {
    enum State : int { InUse = 1, Rendered = 2, Free = 3 };
    int nState = Free;
    int nWidth = 0;
    int nHeight = 0;
    int bLast = 0;  // the segment ends the text
    std::vector<std::uint32_t> pPixels;  // top-down rows of nWidth straight BGRA pixels
};

// Reverses the characters of text, keeping each surrogate pair whole and in order.
QString ReverseKeepingPairs(const QString& text);

}  // namespace figmora

class CCgFlyTextObject : public CCgStaticTextObject {
    FIGMORA_DECLARE_DYNCREATE(CCgFlyTextObject)
public:
    // The text becomes "<text>1,<text>2,...<text>5," as the editor's sample shows it.
    explicit CCgFlyTextObject(const QString& text = QString());
    ~CCgFlyTextObject() override;

    int Doit() override { return 0; }

    virtual void SetFlyRange(int /*range*/) {}
    virtual int GetFlyRange(const CRect& /*rc*/) { return 0; }
    virtual void ToJustify(int& /*width*/) {}
    // Renders the next piece of text into the slot m_nGenSeg when it is free.
    virtual void GenerateWord();
    // The next piece of text into out; last := 1 when it ends the text. 1 when out was set.
    virtual int GetCurContent(QString& out, int& last);
    virtual void OnNewItemContent(const QString& /*text*/) {}

    int m_nSpeed = 1;  // whole pixels per field, 1 to 15
    std::array<figmora::FlySegment, 3> m_segs;
    int m_nShowSeg = 0;
    int m_nSegOffset = 0;
    int m_nTextPos = 0;
    int m_nGenSeg = 0;
    QString m_strReversed;
    int m_bForward = 1;
    int m_nFlyRange = 0;

protected:
    figmora::TextKind GetTextKind() const override { return figmora::TextKind::Moving; }
    std::mutex m_mtxSeg;
};
