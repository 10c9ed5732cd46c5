#pragma once
// The edit view's window: a page of the editor's central tab window that shows what the page
// editor model composed and hands it the designer's mouse and keys. It paints the model's own
// picture (no copy per frame), repaints only what a redraw changed, draws a blinking caret, sets
// cursors and opens the context menu of a single selected object. The presenter it owns decides
// everything else.
//
// GUI thread only.
#include "Drawdeck/DrawdeckPresenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <QMenu>
class QTimer;

namespace drawdeck {

class GlyEditWndView final : public QWidget, public ICgEditView, public IDrawdeckCanvas {
    Q_OBJECT
public:
    GlyEditWndView(IDrawdeckHost& host, IDrawdeckDialogs& dialogs, QWidget* parent = nullptr);
    ~GlyEditWndView() override;

    // The first update: creates the model, measuring with the text layer the render service draws
    // with (a text fits the same box here and on air).
    void OnInitialUpdate(std::shared_ptr<ICgTextMeasurer> measurer);
    DrawdeckPresenter& Presenter() noexcept { return m_presenter; }
    CCGEditManager* Model() const noexcept { return m_presenter.Model(); }
    // Called when the view gets the focus or its window is activated (the host then routes the
    // edit view's codes to this panel).
    void SetActivationHandler(std::function<void()> handler) { m_onActivated = std::move(handler); }
    // The open context menu (null when none).
    QMenu* ContextMenu() const { return m_menu.data(); }
    void CloseContextMenu();
    bool IsCaretShown() const noexcept { return m_caretShown; }
    QRect CaretRect() const { return m_caret; }

    // --- ICgEditView ---
    void ShowComposedView(const QImage& view) override;
    figmora::CPoint ClientSize() const override;
    int ScreenWidth() const override;
    void CreateCaret(int width, int height) override;
    void SetCaretPos(figmora::CPoint point) override;
    void ShowCaret() override;
    void HideCaret() override;
    void SetCursor(Qt::CursorShape shape) override;
    std::optional<QString> PickPictureFile(const QString& defaultExtension, const QString& filter) override;

    // --- IDrawdeckCanvas ---
    void Repaint() override;
    void TakeFocus() override;
    QPoint ClientSizeOf() const override;
    QPoint MapFromScreen(QPoint screen) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowContextMenu(QPoint globalPos);
    void Activated();

    IDrawdeckHost& m_host;
    IDrawdeckDialogs& m_dialogs;
    DrawdeckPresenter m_presenter;
    const QImage* m_picture = nullptr;  // the model's composed view; the model keeps it alive
    QPointer<QMenu> m_menu;
    QTimer* m_caretTimer = nullptr;
    QRect m_caret;
    bool m_caretShown = false;
    bool m_caretOn = false;
    std::function<void()> m_onActivated;
};

// The real dialogs: QFileDialog and QMessageBox over the view.
class QtDrawdeckDialogs final : public IDrawdeckDialogs {
public:
    explicit QtDrawdeckDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    std::optional<QString> AskOpenPath(const QString& folder) override;
    std::optional<QString> AskSavePath(const QString& folder) override;
    std::optional<QString> AskPicturePath(const QString& defaultSuffix, const QString& filter) override;
    SaveAnswer AskSave(const QString& caption, const QString& text, bool withCancel) override;

private:
    QPointer<QWidget> m_parent;
};

}  // namespace drawdeck
