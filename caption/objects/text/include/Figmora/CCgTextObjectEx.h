#pragma once
// CCgTextObjectEx: multi-line caption text, held as rows, with the caret the editor places in it.
// Rows are drawn one below the other (columns left to right for vertical text); only the rows that
// fit the drag size are drawn. Declared kind: the text object.
// Threads as CCgTextObject.
#include "Figmora/CCgStaticTextObject.h"

#include <vector>

class CCgTextObjectEx : public CCgStaticTextObject {
    FIGMORA_DECLARE_DYNCREATE(CCgTextObjectEx)
public:
    explicit CCgTextObjectEx(figmora::Small_Lan_ReadOrder order = figmora::ReadOrderWords, int useGdi = 0);
    ~CCgTextObjectEx() override;

    int PreviewDo(int immediate) override;
    // Scales the font by rows (height never above -10, width at least 5); the drag size stays.
    int SetRectangle(const CRect& rect, int handle) override;
    // Rows (or columns) within the visible rows; 0 without rows. Never more rows than there are
    // rows and measured steps.
    int MakeBitmap(CgDrawContext& dc, int x, int y) override;
    // The object base's only: the width is not restored.
    void Uninit() override;
    void SetFont(LOGFONTW& lf) override;
    void OnTimeCtrlListRow(int index) override;

    void initMutiline(const QString& text, int fromFile);
    // Rows := the lines of text: an empty line is a row holding "\n", carriage returns stay, a text
    // ending in "\n" gives no empty last row.
    void GetSplitMutiLineString(const QString& text);
    // The rows joined with "\n"; a "\n" row adds only its separator.
    void OutputMutiLineString(QString& out) const;
    void DuplicateContentRow(const std::vector<QString>& rows) { m_vecRows = rows; }
    int GetRowCount() const { return static_cast<int>(m_vecRows.size()); }
    QString GetContent(int row) const;
    QString GetTotalContent() const { return {}; }
    int UpdateRow(int row, const QString& text);
    int InsertRow(int row, const QString& text);
    int deleteRow(int row);
    void SetInsertPos(int pos) { m_nInsertPos = pos; }
    int GetInsertPos() const { return m_nInsertPos; }
    void SetCurRow(int row, int mode);
    int GetCurRow() const { return m_nCurRow; }
    // The caret in view pixels (divided by the editor's zoom divisor; below 1 counts as 1).
    CPoint GetCaretPos(int divisor);
    int GetCharHeight();
    // Measures the rows in order while they fit maxExtent: steps, visible rows and the size.
    void CalSize(int maxExtent);
    void UpdateStringDragSize(const QString& row, int add);
    int ShouldHideCaret(int handle) const;

    std::vector<int> m_vecRowStep;
    std::vector<QString> m_vecRows;
    int m_nInsertPos = 0;
    CPoint m_ptCaret;
    int m_nVisibleRows = 10;
    int m_nDefRowSize = 0;
    int m_nCurRow = 0;

protected:
    figmora::TextKind GetTextKind() const override { return figmora::TextKind::MultiLine; }

    // The copy an update in place is prepared on, and its hand-over (CgStagedUpdate).
    CCgTextObjectEx(const CCgTextObjectEx& live) = default;
    CCgTextObjectEx& operator=(CCgTextObjectEx&& staged) = default;
    template <class>
    friend struct CgStagedUpdate;

private:
    // The rows MakeBitmap may draw: never more than there are rows or measured steps.
    int DrawableRows() const;
};
