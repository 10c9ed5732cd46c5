/*
 * Turns Qt events into the calls a Windows-style page model expects, and the model's answers back
 * into widget updates. The mouse and key handlers convert positions, buttons and keys and call the
 * model directly. The model answers through ShowComposedView and the caret methods, which store
 * state and schedule a repaint; paintEvent then draws the stored picture with the caret on top.
 * OnInitialUpdate has to come first, because the handlers skip the model while Model() is null.
 * The dialog class at the end runs modal Qt dialogs and returns an empty optional when the user
 * cancels a file choice.
 */
#include "Drawdeck/GlyEditWndView.h"

#include "Drawdeck/DrawdeckInput.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace drawdeck {

namespace {

figmora::CPoint ToPoint(const QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    return {p.x(), p.y()};
}

unsigned int FlagsOf(const QMouseEvent* event)
{
    // buttons() is the state after the event: a left press carries the left button flag, a left
    // release no longer does. A left press with Ctrl gives 0x0009.
    return WindowsMouseFlags(event->buttons(), event->modifiers());
}

// "Image Files (*.tga; *.png)|*.tga; *.png|All Files(*.*)|*.*||" as Qt's filters: each pair's
// description with its patterns.
QStringList QtFilters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // The sample above splits into six parts, the last two empty because of the closing bars.
    // Steps 0 and 2 give "Image Files (*.tga *.png)" and "All Files (*)"; step 4 meets the empty
    // description and stops. A description without patterns after it is left out.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString name = parts[i];
        const int paren = name.indexOf(QLatin1Char('('));
        if (paren >= 0)
            name = name.left(paren).trimmed();
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';')))
            if (!p.trimmed().isEmpty())
                patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        out << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
    }
    return out;
}

}  // namespace

GlyEditWndView::GlyEditWndView(IDrawdeckHost& host, IDrawdeckDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_host(host), m_dialogs(dialogs), m_presenter(host, dialogs, *this)
{
    // Without tracking, Qt reports moves only while a button is held, and the model would get no
    // hover moves.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The model's picture covers the whole window: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_caretTimer = new QTimer(this);
    // cursorFlashTime is a whole on-and-off cycle, so 1000 ms gives a toggle every 500 ms; the
    // interval never drops below 100 ms.
    m_caretTimer->setInterval(std::max(QApplication::cursorFlashTime() / 2, 100));
    connect(m_caretTimer, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        update(m_caret);
    });
}

GlyEditWndView::~GlyEditWndView()
{
    CloseContextMenu();
}

void GlyEditWndView::OnInitialUpdate(std::shared_ptr<ICgTextMeasurer> measurer)
{
    m_presenter.CreateModel(this, std::move(measurer));
}

// ---------------------------------------------------------------------------------------------
// What the model asks of its window

void GlyEditWndView::ShowComposedView(const QImage& view)
{
    m_picture = &view;
    // An empty rectangle means a full repaint. That also covers a picture shown while Model() is
    // still null.
    const QRect changed = Model() ? Model()->LastChangedViewRect() : QRect();
    if (changed.isEmpty())
        update();
    else
        update(changed);
}

figmora::CPoint GlyEditWndView::ClientSize() const
{
    return {width(), height()};
}

int GlyEditWndView::ScreenWidth() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1920;
}

void GlyEditWndView::CreateCaret(int width, int height)
{
    // The old rectangle is repainted before its size changes, or a larger caret would leave its
    // edge behind. A size of 0 is raised to 1, since an empty rectangle would never be painted.
    update(m_caret);
    m_caret.setSize(QSize(std::max(width, 1), std::max(height, 1)));
}

void GlyEditWndView::SetCaretPos(figmora::CPoint point)
{
    // Both the place left and the place reached are repainted. The on phase is forced so that the
    // caret stays visible while it moves.
    update(m_caret);
    m_caret.moveTopLeft(QPoint(point.x, point.y));
    m_caretOn = true;
    update(m_caret);
}

void GlyEditWndView::ShowCaret()
{
    m_caretShown = true;
    m_caretOn = true;
    m_caretTimer->start();
    update(m_caret);
}

void GlyEditWndView::HideCaret()
{
    m_caretShown = false;
    m_caretTimer->stop();
    update(m_caret);
}

void GlyEditWndView::SetCursor(Qt::CursorShape shape)
{
    setCursor(shape);
}

std::optional<QString> GlyEditWndView::PickPictureFile(const QString& defaultExtension, const QString& filter)
{
    return m_dialogs.AskPicturePath(defaultExtension, filter);
}

void GlyEditWndView::Repaint()
{
    if (Model())
        Model()->OnPaint();
}

void GlyEditWndView::TakeFocus()
{
    setFocus(Qt::OtherFocusReason);
}

QPoint GlyEditWndView::ClientSizeOf() const
{
    return {width(), height()};
}

QPoint GlyEditWndView::MapFromScreen(QPoint screenPoint) const
{
    return mapFromGlobal(screenPoint);
}

// ---------------------------------------------------------------------------------------------
// Painting

void GlyEditWndView::paintEvent(QPaintEvent* event)
{
    if (!m_picture && Model())
        Model()->OnPaint();  // the first paint composes
    QPainter painter(this);
    // Source and target are the same rectangle, so picture pixel (x, y) lands on window pixel (x,
    // y). The black fill is needed without a picture because Qt does not clear an opaque widget.
    if (m_picture && !m_picture->isNull())
        painter.drawImage(event->rect(), *m_picture, event->rect());
    else
        painter.fillRect(event->rect(), Qt::black);
    if (m_caretShown && m_caretOn && event->rect().intersects(m_caret))
        painter.fillRect(m_caret, QColor(Qt::white));
}

void GlyEditWndView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (Model() && m_picture)
        Model()->OnPaint();  // the view's size is the composed picture's
}

// ---------------------------------------------------------------------------------------------
// Input

bool GlyEditWndView::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride: {
        // Editing keys and typed characters belong to the page; other shortcuts (Ctrl+S) go on.
        auto* key = static_cast<QKeyEvent*>(e);
        // Qt asks this before it looks for a matching shortcut. Accepting makes the key arrive as
        // a normal key press, so Delete reaches the model even when the frame has a Delete
        // shortcut.
        if (KeptFromShortcuts(key->key(), key->modifiers(), key->text())) {
            e->accept();
            return true;
        }
        break;
    }
    case QEvent::WindowActivate:
        if (hasFocus())
            Activated();
        break;
    default: break;
    }
    return QWidget::event(e);
}

void GlyEditWndView::mousePressEvent(QMouseEvent* event)
{
    if (!Model())
        return;
    if (event->button() == Qt::LeftButton) {
        CloseContextMenu();
        Model()->OnLButtonDown(FlagsOf(event), ToPoint(event));
    } else if (event->button() == Qt::RightButton) {
        // The model handles the press first, since it may change the selection that decides
        // whether a menu opens.
        Model()->OnRButtonDown(FlagsOf(event), ToPoint(event));
        if (Model()->IsSelectedSingleObj())
            ShowContextMenu(event->globalPosition().toPoint());
    }
}

void GlyEditWndView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!Model() || event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    Model()->OnLButtonUp(FlagsOf(event), ToPoint(event));
}

void GlyEditWndView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!Model() || event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    // The second press of a double click arrives here and not in mousePressEvent; its release
    // still goes to mouseReleaseEvent.
    Model()->OnLButtonDblClk(FlagsOf(event), ToPoint(event));
}

void GlyEditWndView::mouseMoveEvent(QMouseEvent* event)
{
    if (Model())
        Model()->OnMouseMove(FlagsOf(event), ToPoint(event));
}

void GlyEditWndView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (Model())
        Model()->OnMouseLeave();
}

void GlyEditWndView::keyPressEvent(QKeyEvent* event)
{
    if (!Model())
        return QWidget::keyPressEvent(event);
    const unsigned int repeat = std::max(event->count(), 1);
    // Key code before characters, as Windows orders them. Code 0 means the key has no Windows
    // code: é sends no OnKeyDown, but its text can still reach OnChar. Backspace sends 8 to both.
    if (const unsigned int code = WindowsKeyCode(event->key()))
        Model()->OnKeyDown(code, repeat, 0);
    for (unsigned int c : CharactersOfKey(event->key(), event->text()))
        Model()->OnChar(c, repeat, 0);
    event->accept();
}

void GlyEditWndView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    Activated();
}

void GlyEditWndView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // A menu of ours takes the focus while it is open: it stays.
    if (event->reason() != Qt::PopupFocusReason)
        CloseContextMenu();
}

void GlyEditWndView::Activated()
{
    if (m_onActivated)
        m_onActivated();
}

// ---------------------------------------------------------------------------------------------
// Context menu

void GlyEditWndView::CloseContextMenu()
{
    if (m_menu) {
        QMenu* menu = m_menu.data();
        // Cleared before close(), because closing can move the focus and lead back into this
        // method, which then finds no menu. deleteLater keeps the menu alive until its own event
        // handling has finished.
        m_menu.clear();
        menu->close();
        menu->deleteLater();
    }
}

void GlyEditWndView::ShowContextMenu(QPoint globalPos)
{
    CloseContextMenu();  // one at a time
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Command and text numbers run in step, so both series must keep the same order: the entry
    // with i = 4 gets kMenuToTop + 4 and kFirstMenuText + 4.
    for (int i = 0; i < 5; ++i) {
        const int command = kMenuToTop + i;
        QAction* action = menu->addAction(m_host.LoadText(kFirstMenuText + unsigned(i)));
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { m_presenter.OnMenuCommand(command); });
    }
    m_menu = menu;
    menu->popup(globalPos);
}

// ---------------------------------------------------------------------------------------------
// The real dialogs

namespace {

std::optional<QString> RunFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& folder,
                                     const QStringList& filters, const QString& suffix)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(suffix);  // a name typed without one gets it
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

}  // namespace

std::optional<QString> QtDrawdeckDialogs::AskOpenPath(const QString& folder)
{
    return RunFileDialog(m_parent, QFileDialog::AcceptOpen, folder,
                         {QString::fromLatin1(kCgFileFilter), QString::fromLatin1(kAllFilesFilter)},
                         QString::fromLatin1(kCgDefaultSuffix));
}

std::optional<QString> QtDrawdeckDialogs::AskSavePath(const QString& folder)
{
    return RunFileDialog(m_parent, QFileDialog::AcceptSave, folder,
                         {QString::fromLatin1(kCgFileFilter), QString::fromLatin1(kAllFilesFilter)},
                         QString::fromLatin1(kCgDefaultSuffix));
}

std::optional<QString> QtDrawdeckDialogs::AskPicturePath(const QString& defaultSuffix, const QString& filter)
{
    return RunFileDialog(m_parent, QFileDialog::AcceptOpen, QString(), QtFilters(filter), defaultSuffix);
}

SaveAnswer QtDrawdeckDialogs::AskSave(const QString& caption, const QString& text, bool withCancel)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    switch (QMessageBox::question(m_parent, caption, text, buttons)) {
    case QMessageBox::Yes: return SaveAnswer::Yes;
    case QMessageBox::No: return SaveAnswer::No;
    // Any other result counts as Cancel, even when no Cancel button was offered.
    default: return SaveAnswer::Cancel;
    }
}

}  // namespace drawdeck
