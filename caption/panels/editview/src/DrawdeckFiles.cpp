// The file actions of the edit view: open, save, save as, new, the closing question and drops.
#include "Drawdeck/DrawdeckPresenter.h"

namespace drawdeck {

void DrawdeckPresenter::Notice(unsigned int caption, unsigned int text)
{
    m_host.MessageBox(m_host.LoadText(caption), m_host.LoadText(text));
}

bool DrawdeckPresenter::SaveBeforeLeaving(bool withCancel)
{
    if (!m_model->IsEdited())
        return true;
    switch (m_dialogs.AskSave(m_host.LoadText(kTextNotice), m_host.LoadText(kTextSaveQuestion), withCancel)) {
    case SaveAnswer::No: return true;
    case SaveAnswer::Yes: return Save();
    default: return false;  // Cancel, or the question closed
    }
}

void DrawdeckPresenter::Open(const QString& requested)
{
    if (!m_model)
        return;
    if (!m_currentFile.isEmpty() && m_currentFile == requested) {
        Notice(kTextNotice, kTextAlreadyOpen);
        return;
    }
    if (!SaveBeforeLeaving(false))
        return;  // the page stays: its save failed or was cancelled
    QString path = requested;
    if (path.isEmpty()) {
        const std::optional<QString> chosen = m_dialogs.AskOpenPath(CgDialogFolder(m_host.CgFilesPath()));
        if (!chosen || chosen->isEmpty())
            return;
        path = *chosen;
    }
    if (path == m_currentFile) {
        Notice(kTextNotice, kTextAlreadyOpen);
        return;
    }
    Send(DOC_PREVIEW_RESET, 0);
    if (!m_model->OpenCgFile(path)) {
        Notice(kTextWarning, kTextOpenFailed);
        return;
    }
    m_canvas.Repaint();
    m_previewing = false;
    m_currentFile = path;
}

bool DrawdeckPresenter::Save()
{
    if (!m_model || !m_model->IsEdited())
        return true;
    if (!m_currentFile.isEmpty() && m_model->SaveToCgFile(m_currentFile))
        return true;
    const std::optional<QString> chosen = m_dialogs.AskSavePath(CgDialogFolder(m_host.CgFilesPath()));
    if (!chosen || chosen->isEmpty())
        return false;
    if (!m_model->SaveToCgFile(*chosen)) {
        Notice(kTextError, kTextSaveFailed);
        return false;
    }
    m_currentFile = *chosen;
    return true;
}

void DrawdeckPresenter::SaveAs()
{
    if (!m_model || !m_model->IsContainObj())
        return;
    const std::optional<QString> chosen = m_dialogs.AskSavePath(QString());
    if (!chosen || chosen->isEmpty())
        return;
    // The current file stays: a later Save writes the file the page came from.
    if (!m_model->SaveToCgFile(*chosen))
        Notice(kTextError, kTextSaveFailed);
}

void DrawdeckPresenter::NewFile()
{
    if (!m_model)
        return;
    if (!SaveBeforeLeaving(false))
        return;
    m_currentFile.clear();
    m_model->ReInit();
    Send(DOC_TREE_CLEAR, 0);
}

int DrawdeckPresenter::Closing()
{
    if (!m_model || !m_model->IsEdited())
        return kEditCloseAllowed;
    m_host.FocusFrame();
    return SaveBeforeLeaving(true) ? kEditCloseAllowed : kEditCloseRefused;
}

void DrawdeckPresenter::Drop(const CgDropInfo& drop)
{
    if (!m_model)
        return;
    m_host.FocusFrame();
    const QPoint p = m_canvas.MapFromScreen({drop.x, drop.y});
    const QPoint size = m_canvas.ClientSizeOf();
    // Only a point well inside the view is taken: not on its first row or column, nor within five
    // pixels of its right or bottom edge.
    if (!(p.x() > 0 && p.y() > 0 && p.x() < size.x() - 5 && p.y() < size.y() - 5))
        return;
    const QString path = DropPath(drop);
    if (drop.kind == 0) {
        m_host.RequestOpen(path);
    } else if (drop.kind == 3) {
        figmora::CPoint at{p.x(), p.y()};
        m_model->ClientToDoc(at);
        m_host.RequestInsertImage(path, at.x, at.y);
    }
}

}  // namespace drawdeck
