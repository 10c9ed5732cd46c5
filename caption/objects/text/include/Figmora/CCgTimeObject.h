#pragma once
// CCgTimeObject: the on-air clock. Shows the local time of the wall clock (the one tests set) in
// one of five formats, always as wide as the widest value of its format, and only during the
// minutes its show mode allows. Declared kind: the text object.
//
// It draws, reads back and filters only when the shown string changed; otherwise Doit hands out
// the same pixels again. Threads as CCgTextObject.
#include "Figmora/CCgTextObject.h"

class CCgTimeObject : public CCgTextObject {
    FIGMORA_DECLARE_DYNCREATE(CCgTimeObject)
public:
    CCgTimeObject();
    ~CCgTimeObject() override;

    void SetTimeFormat(const QString& format);
    void SetTimeFormat(int index);
    // Exact, case-sensitive match of a format text; 2 for anything else.
    static int AdjTimeFormat(const QString& format);
    // The format text of an index; "hh:MM:ss" for anything else.
    static QString AdjTimeFormat(int index);
    // out := the local time in the format of index, 1; 0 and out unchanged outside the show
    // mode's minutes.
    int GetCurrentLocalTime(int index, QString& out);
    static QString GetMaxFormatString(int index);

    // Sizes the object for its format's widest sample, then shows the current time.
    void SetFont(LOGFONTW& lf) override;
    // The record is taken as a copy: format index and current time first, then as the text
    // object's SetAtr. (Callers of either form get this behaviour.)
    void SetAtr(FontAtrribute& attr) override;
    int PreviewDo(int immediate) override;
    int Doit() override;

    QString m_strTimeFormat = QStringLiteral("hh:MM:ss");
    int m_nTimeFormat = 2;
    int m_nShowMode = 1;

protected:
    // The copy an update in place is prepared on, and its hand-over (CgStagedUpdate).
    CCgTimeObject(const CCgTimeObject& live) = default;
    CCgTimeObject& operator=(CCgTimeObject&& staged) = default;
    template <class>
    friend struct CgStagedUpdate;

private:
    // Draws m_strShowText afresh into the surface, reads it back and filters it.
    int RenderShownText();
    QString m_strDrawnText;  // what the ready pixel array shows
};
