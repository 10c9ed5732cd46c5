#include "Figmora/CCgFlyTextObject.h"

#include "Figmora/CgSurface.h"

#include <QPainter>

#include <new>

FIGMORA_IMPLEMENT_DYNCREATE(CCgFlyTextObject, CCgTextObject)

QString figmora::ReverseKeepingPairs(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = text.size(); i > 0;) {
        // A low surrogate with its high one before it goes out as the pair, in order: reversing
        // code units would swap them into two broken characters.
        if (i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate()) {
            out += text[i - 2];
            out += text[i - 1];
            i -= 2;
        } else {
            out += text[i - 1];
            --i;
        }
    }
    return out;
}

CCgFlyTextObject::CCgFlyTextObject(const QString& text)
{
    QString sample;
    for (int i = 1; i <= 5; ++i)
        sample += QStringLiteral("%1%2,").arg(text).arg(i);
    m_strText = sample;
    m_TimeControl.SetSingleItem(m_strText, 0);
}

CCgFlyTextObject::~CCgFlyTextObject() = default;

int CCgFlyTextObject::GetCurContent(QString& /*out*/, int& /*last*/)
{
    return 1;
}

void CCgFlyTextObject::GenerateWord()
{
    std::lock_guard guard(m_mtxSeg);
    if (m_nCurItem != m_nLastShownItem || m_bListWrapped) {
        for (auto& segment : m_segs)
            segment = figmora::FlySegment{};
        m_nLastShownItem = m_nCurItem;
        m_bListWrapped = 0;
    }
    figmora::FlySegment& slot = m_segs[std::size_t(m_nGenSeg)];
    if (slot.nState != figmora::FlySegment::Free)
        return;
    int last = 0;
    if (!GetCurContent(m_strShowText, last))
        return;
    slot.bLast = last;
    if (!CreateBitmapDC())
        return;
    {
        QPainter painter(&m_surface->Image());
        CgDrawContext context(&painter, m_hMeasureDC);
        MakeBitmap(context, 0, 0);
    }
    int w = m_nWidth;
    const int h = m_nHeight;
    if (m_bSmallLan && !m_bUseGdi)
        ToJustify(w);
    try {
        slot.pPixels.assign(std::size_t(w) * std::size_t(h), 0u);
    } catch (const std::bad_alloc&) {
        return;  // the slot stays free and is tried again on the next wake-up
    }
    slot.nWidth = w;
    slot.nHeight = h;
    if (m_surface->ReadBack(slot.pPixels.data(), w, h, slot.pPixels.size())) {
        slot.nState = figmora::FlySegment::Rendered;
        HandleSmallLanByGdi(slot.pPixels.data(), w * h);
        WeakeFlicker(slot.pPixels.data(), w, h);
    }
    m_nGenSeg = (m_nGenSeg + 1) % 3;
}
