#pragma once
// CCgTextCrawlObject: a ticker moving left (forward) or right across its window. Declared kind:
// moving text. Threads as CCgFlyTextObject.
#include "Figmora/CCgFlyTextObject.h"

class CCgTextCrawlObject : public CCgFlyTextObject {
    FIGMORA_DECLARE_DYNCREATE(CCgTextCrawlObject)
public:
    explicit CCgTextCrawlObject(const QString& text = QString(), int forward = 1,
                                figmora::Small_Lan_ReadOrder order = figmora::ReadOrderWords, int useGdi = 0);
    ~CCgTextCrawlObject() override;

    void SetMaxPageSize(int width, int height) override;
    CRect GetBitmapRect() override;
    // m_nGdiSegLen by the font height, the horizontal fit, and for a right crawl of ordinary text
    // the shown text reversed as it runs on air.
    void SetFont(LOGFONTW& lf) override;
    void SetFlyRange(int range) override;
    int GetFlyRange(const CRect& rc) override;
    void ToJustify(int& width) override;
    int GetCurContent(QString& out, int& last) override;
    void OnNewItemContent(const QString& text) override;

    // Restarts the segments for a new text; a right crawl gets its reversed text. From the owner
    // it refits the font and restarts the ring; when the compose thread switches items it keeps
    // the object's size and font and the frames already composed.
    void ReInit();
    // Starts the text: StartFly, then the segment thread and the compose thread, which waits for
    // the first segment. 0 when there is no item or no buffer.
    int PreviewDo(int immediate) override;
    // One step of the window by advance pixels (the speed per field), forward or backward.
    int LeftCrawl(int advance);
    int RightCrawl(int advance);
    int GetFlyTextWidth(const QString& text);
    void calculateConnectBufLen(int height) { m_nGdiSegLen = height <= 50 ? 1600 : 600; }

    int m_nGdiSegLen = 1600;

protected:
    int ComposeStrip(int advance) override { return m_bForward ? LeftCrawl(advance) : RightCrawl(advance); }
};
