#pragma once
// CCgTextRollObject: a column of characters rolling up (forward) or down through its window.
// Measured and drawn as vertical static text. Declared kind: moving text.
// Threads as CCgFlyTextObject.
#include "Figmora/CCgFlyTextObject.h"

class CCgTextRollObject : public CCgFlyTextObject {
    FIGMORA_DECLARE_DYNCREATE(CCgTextRollObject)
public:
    explicit CCgTextRollObject(const QString& text = QString(), int forward = 1,
                               figmora::Small_Lan_ReadOrder order = figmora::ReadOrderWords, int useGdi = 0);
    ~CCgTextRollObject() override;

    CRect GetBitmapRect() override;
    // The vertical static drawing; always 1.
    int MakeBitmap(CgDrawContext& dc, int x, int y) override;
    void SetFlyRange(int range) override;
    int GetFlyRange(const CRect& rc) override;
    int GetCurContent(QString& out, int& last) override;
    void OnNewItemContent(const QString& text) override;

    // As the crawl's: restarts the segments for a new text (reversed for a down roll).
    void ReInit();
    // Starts the text: StartFly, then the segment thread and the compose thread, which waits for
    // the first segment. 0 when there is no item or no buffer.
    int PreviewDo(int immediate) override;
    // One step of the window by advance pixels (the speed per field), forward or backward.
    int UpRoll(int advance);
    int DownRoll(int advance);
    int GetFlyTextHeight(const QString& text);

protected:
    int ComposeStrip(int advance) override { return m_bForward ? UpRoll(advance) : DownRoll(advance); }
};
