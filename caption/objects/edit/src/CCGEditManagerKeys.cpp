// Editing the rows of a multi-line text with the keyboard, and the caret.
#include "Figmora/CCGEditManager.h"

#include "Figmora/CCgTextObjectEx.h"

#include <algorithm>

void CCGEditManager::CreateGrayCaret(CPoint point, int charHeight)
{
    if (!m_pView)
        return;
    // The height is divided by the scale to match the view: 48 at scale 2 gives 24. The max keeps
    // a scale of 0 from dividing by zero.
    m_pView->CreateCaret(2, charHeight / std::max(m_nScale, 1));
    m_pView->SetCaretPos(point);
    m_pView->ShowCaret();
    m_bCaretShown = 1;
}

void CCGEditManager::ShowGrayCaret(CPoint point)
{
    if (!m_pView)
        return;
    m_pView->SetCaretPos(point);
    m_pView->ShowCaret();
    m_bCaretShown = 1;
}

void CCGEditManager::UpdateGrayCaretPos()
{
    // The flag keeps a hidden caret hidden: this moves a caret that is already showing and never
    // brings one back.
    if (m_bCaretShown && m_pEditText && m_pView) {
        m_pView->SetCaretPos(m_pEditText->GetCaretPos(m_nScale));
        m_pView->ShowCaret();
    }
}

// Without a text being edited, only Delete acts, on the selected objects. Otherwise the key moves
// the insert position or changes rows, and the caret is placed again at the end.
void CCGEditManager::OnKeyDown(unsigned key, unsigned /*repeat*/, unsigned /*flags*/)
{
    CCgTextObjectEx* t = m_pEditText;
    if (!t) {
        if (key == 46)
            DeleteAllSelectedObject();
        return;
    }
    // Row, position, content and row count are taken before anything changes. The cases below rely
    // on these old values even after they have altered the text.
    const int r = t->m_nCurRow;
    const int p = t->m_nInsertPos;
    const QString R = t->GetContent(r);
    const int L = int(R.size());
    const int N = t->GetRowCount();
    bool content = false;
    auto rowLength = [t](int row) { return int(t->GetContent(row).size()); };
    // The four moves are named for horizontal text; left and right cross into the neighbouring row
    // at a row's end.
    auto left = [&] {
        if (t->m_nInsertPos > 0) {
            --t->m_nInsertPos;
        } else if (r > 0) {
            t->m_nCurRow = r - 1;
            t->m_nInsertPos = rowLength(r - 1);
        }
    };
    auto up = [&] {
        if (r > 0) {
            t->m_nCurRow = r - 1;
            t->m_nInsertPos = std::min(p, rowLength(r - 1));
        }
    };
    auto right = [&] {
        if (p < L) {
            ++t->m_nInsertPos;
        } else if (r < N - 1) {
            t->SetCurRow(r + 1, 0);
            t->m_nInsertPos = 0;
            content = true;
        }
    };
    auto down = [&] {
        if (r < N - 1) {
            t->SetCurRow(r + 1, 0);
            // The position is kept where the new row is long enough: from 12 into a row of 5 it
            // becomes 5.
            t->m_nInsertPos = std::min(p, rowLength(r + 1));
            content = true;
        }
    };
    const bool vertical = t->m_bVertical != 0;
    switch (key) {
    case 8:
        if (p > 0) {
            t->UpdateRow(r, QString(R).remove(p - 1, 1));
            t->m_nInsertPos = p - 1;
            content = true;
        } else if (r > 0) {
            // Backspace at a row start joins the row to the one above: "ab" and "cd" become "abcd"
            // with the insert position at 2. The upper row's length must be read before it is
            // rewritten.
            const QString above = t->GetContent(r - 1);
            t->m_nInsertPos = int(above.size());
            t->SetCurRow(r - 1, 1);
            t->UpdateRow(r - 1, above + R);
            t->deleteRow(r);
            content = true;
        }
        break;
    case 13:
        if (p == L) {
            t->InsertRow(r + 1, QString());
        } else {
            // Enter inside a row splits it: "abcd" at position 2 leaves "ab" and inserts "cd"
            // below.
            t->UpdateRow(r, R.left(p));
            t->InsertRow(r + 1, R.mid(p));
        }
        t->SetCurRow(r + 1, 0);
        t->m_nInsertPos = 0;
        content = true;
        break;
    case 35: t->m_nInsertPos = L; break;
    case 36: t->m_nInsertPos = 0; break;
    case 37:
        if (vertical) {
            // The previous column; a column before the first counts as empty.
            t->m_nCurRow = std::max(r - 1, 0);
            t->m_nInsertPos = std::min(p, r > 0 ? rowLength(r - 1) : 0);
        } else {
            left();
        }
        break;
    // In vertical text the rows stand as columns, so up and down step through characters while
    // left and right change the column.
    case 38: vertical ? left() : up(); break;
    case 39: vertical ? down() : right(); break;
    case 40: vertical ? right() : down(); break;
    case 46:
        if (p < L) {
            t->UpdateRow(r, QString(R).remove(p, 1));
            content = true;
        } else if (r < N - 1) {
            // Delete at the end of a row pulls the next row up; the insert position stays at the
            // seam.
            t->UpdateRow(r, R + t->GetContent(r + 1));
            t->deleteRow(r + 1);
            content = true;
        }
        break;
    default:
        // Other keys leave here without touching the caret; printable characters arrive through
        // OnChar.
        return;
    }
    if (content) {
        m_bEdited = 1;  // typing is work to save like any other change
        // Size comes first, then the background, then the drawing with the caret hidden, so that
        // the caret returns at a position taken from the new layout.
        t->CalSize(t->m_nDragSize);
        t->AdjustObjBk();
        HideGrayCaret();
        MemDCDraw();
    }
    ShowGrayCaret(t->GetCaretPos(m_nScale));
}

void CCGEditManager::OnChar(unsigned character, unsigned /*repeat*/, unsigned /*flags*/)
{
    CCgTextObjectEx* t = m_pEditText;
    // Control codes are dropped because OnKeyDown already handles Backspace (8) and Enter (13);
    // they would otherwise be inserted as text too. Values above 0xFFFF do not fit one QChar.
    if (!t || character <= 31 || character > 0xFFFF)
        return;
    const int r = t->m_nCurRow, p = t->m_nInsertPos;
    t->UpdateRow(r, QString(t->GetContent(r)).insert(p, QChar(char16_t(character))));
    t->m_nInsertPos = p + 1;
    m_bEdited = 1;
    t->CalSize(t->m_nDragSize);
    t->AdjustObjBk();
    HideGrayCaret();
    MemDCDraw();
    ShowGrayCaret(t->GetCaretPos(m_nScale));
}
