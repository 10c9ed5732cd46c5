// The main frame's menu bar, shortcut, tool palette and commands.
#include "Glyphos/CMainFrame.h"

#include "Glyphos/CGlyphosView.h"
#include "Glyphos/DefaultLayout.h"
#include "Glyphos/GlyphosAbout.h"
#include "Glyphos/PanelRegistry.h"
#include "Glyphos/SystemSetDialog.h"
#include "Glyphos/ToolPalette.h"
#include "Lexicon/Lexicon.h"
#include "NorvaleLook/LayoutSaving.h"
#include "Glyphos/GlyphosOwnTexts.h"
#include "Panes/CCommandEvent.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/MessageBox.h"

#include <QFont>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <functional>

namespace glyphos {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("caption.app");
}

constexpr unsigned int kMenuBarId = 102;
// The number of the save case in OnCommand; the two must stay equal for Ctrl+S to save.
constexpr unsigned int kSaveCommand = 40013;

}  // namespace

// Sends the command as an event instead of calling OnCommand, so that CGlyphosApp's filter can
// offer it to the panels first; if one takes it, OnCommand is not reached. sendEvent returns only
// after handling, which is why the event can live on the stack.
void CMainFrame::DispatchCommand(unsigned int id)
{
    CCommandEvent command(id);
    QCoreApplication::sendEvent(this, &command);
}

// A command event ends here even when OnCommand does not know its number; the base class sees only
// other events.
bool CMainFrame::event(QEvent* event)
{
    if (event->type() == CCommandEvent::EventType()) {
        OnCommand(static_cast<CCommandEvent*>(event)->CommandId());
        return true;
    }
    return CDCBaseOutFrame::event(event);
}

// Call it once for a frame: clear empties the bar, but the shortcut made at the end belongs to the
// frame and would be added again, and Qt treats two equal shortcuts as ambiguous. If no menu is
// found, the early return skips the shortcut as well.
void CMainFrame::BuildMenuBar()
{
    // Menu 102 of the language table, else the program's own; a saved menu state is never loaded.
    const platform::LexiconMenu* menu = nullptr;
    // Held until the method ends, because menu may point into this table.
    std::shared_ptr<const platform::Lexicon> own = GlyphosOwnTexts();
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("GlyphosMenuBar"));
    bar->clear();
    QFont font(QString::fromUtf8("微软雅黑"));  // the face table maps it to an installed CJK face
    font.setPixelSize(19);
    font.setWeight(QFont::Normal);
    bar->setFont(font);
    if (HasLanguageTable())
        menu = LanguageTable()->Menu(kMenuBarId);
    if (menu == nullptr)
        menu = own->Menu(kMenuBarId);
    if (menu == nullptr) {
        LOG4CPLUS_WARN(Logger(), "no menu " << kMenuBarId << " in the language table or the program; the menu bar is empty");
        return;
    }
    // A std::function because the lambda calls itself for nested popups and needs a name to do so.
    // It works depth first: for a popup holding a command, a separator and another popup, the
    // inner popup is filled completely before the next entry of the outer one. Entries of an
    // unknown kind are skipped.
    const std::function<void(QMenu*, const std::vector<platform::LexiconMenuEntry>&)> fill =
        [&](QMenu* target, const std::vector<platform::LexiconMenuEntry>& entries) {
            for (const platform::LexiconMenuEntry& entry : entries) {
                switch (entry.kind) {
                case platform::LexiconMenuEntry::Kind::Popup:
                    fill(target->addMenu(entry.text), entry.children);
                    break;
                case platform::LexiconMenuEntry::Kind::Separator:
                    target->addSeparator();
                    break;
                case platform::LexiconMenuEntry::Kind::Command: {
                    QAction* action = target->addAction(entry.text);
                    // Copied out of the entry because the connected lambda runs long after this
                    // loop and its reference are gone.
                    const unsigned int id = entry.commandId;
                    action->setData(id);
                    action->setObjectName(QStringLiteral("Command_%1").arg(id));
                    connect(action, &QAction::triggered, this, [this, id] { DispatchCommand(id); });
                    break;
                }
                default:
                    break;
                }
            }
        };
    // On the bar itself only popups and commands count; a separator at this level is ignored.
    for (const platform::LexiconMenuEntry& entry : menu->entries) {
        if (entry.kind == platform::LexiconMenuEntry::Kind::Popup) {
            fill(bar->addMenu(entry.text), entry.children);
        } else if (entry.kind == platform::LexiconMenuEntry::Kind::Command) {
            QAction* action = bar->addAction(entry.text);
            const unsigned int id = entry.commandId;
            connect(action, &QAction::triggered, this, [this, id] { DispatchCommand(id); });
        }
    }
    // Accelerator table 103: Ctrl+S saves the page.
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    save->setObjectName(QStringLiteral("Accelerator_%1").arg(kSaveCommand));
    connect(save, &QShortcut::activated, this, [this] { DispatchCommand(kSaveCommand); });
}

// The palette must exist before ApplyDefaultLayout, which positions it. Its object name is also
// what Qt's saveState and restoreState know it by, so a changed name loses its saved place.
void CMainFrame::BuildToolPalette()
{
    m_pToolPalette = new QToolBar(this);
    m_pToolPalette->setObjectName(QStringLiteral("ToolPalette"));
    m_pToolPalette->setIconSize(QSize(32, 32));
    m_pToolPalette->setAllowedAreas(Qt::AllToolBarAreas);
    m_pToolPalette->setMovable(true);
    const std::shared_ptr<const platform::Lexicon> own = GlyphosOwnTexts();
    for (const ToolButtonInfo& info : ToolButtons()) {
        QAction* action = m_pToolPalette->addAction(ToolIcon(info.command), QString());
        action->setObjectName(QStringLiteral("Tool_%1").arg(info.command));
        action->setData(info.command);
        // The tip comes from the program's own texts whatever the language, while the label below
        // goes through LoadStringW.
        action->setToolTip(ToolTipOf(own->Text(info.tipText)));
        if (info.labelText != 0) {
            action->setText(LoadStringW(info.labelText));
            // The toolbar makes the button for an action itself, so it has to be fetched back to
            // put the text under the picture. Buttons without a label keep the toolbar's style.
            if (auto* button = qobject_cast<QToolButton*>(m_pToolPalette->widgetForAction(action)))
                button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        }
        const unsigned int id = info.command;
        connect(action, &QAction::triggered, this, [this, id] { DispatchCommand(id); });
    }
    addToolBar(Qt::TopToolBarArea, m_pToolPalette);
}

// Returns whether the number is known, not whether anything was done. Menu, shortcut and palette
// all end here by way of DispatchCommand.
bool CMainFrame::OnCommand(unsigned int id)
{
    switch (id) {
    case 40011:
        SendMsg(DOC_EDIT_NEW_FILE, 0);
        return true;
    case 40012:
        SendMsg(DOC_EDIT_OPEN_FILE, 0);  // the edit view asks for the file
        return true;
    case 40013:
        SendMsg(DOC_EDIT_SAVE, 0);
        return true;
    case 40014:
        SendMsg(DOC_EDIT_SAVE_AS, 0);
        return true;
    case 40015:
        SaveLayout();
        return true;
    case 40016:
        ApplyDefaultLayout();
        return true;
    case 40017:
        ShowAbout();
        return true;
    case 40018:
        ShowSettings();
        return true;
    default:
        break;
    }
    // Tool 32795, for example, becomes DOC_EDIT_SET_TOOL with the value 3. 32792 has no message,
    // yet it counts as handled.
    if (id >= 32790 && id <= 32803) {
        if (const auto message = CGlyphosView::ToolMessageOf(id))
            SendMsg(static_cast<short>(message->code), message->value);
        return true;
    }
    return false;
}

// Runs at start-up, on command 40016 and after a change of screen format, and each time replaces
// the user's own arrangement. The plan is worked out from plain values first and only then applied
// to the window.
void CMainFrame::ApplyDefaultLayout()
{
    std::map<GlyphosPane, QDockWidget*> panes;
    for (const auto& [pane, fileName] : PaneFileNames()) {
        CDCBaseInFrame* target = m_registry.Target(QString::fromLatin1(fileName));
        // A pane whose panel did not start, or has no dock, is left out, so the plan shares the
        // space among those present.
        if (target != nullptr && target->m_pDockTabBar != nullptr)
            panes[pane] = target->m_pDockTabBar;
    }
    DefaultLayoutInput input;
    for (const auto& [pane, dock] : panes)
        input.present.insert(pane);
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    // Without any screen a size of 1920 x 1080 is assumed, so the plan never starts from an empty
    // one.
    const QSize screenSize = screen != nullptr ? screen->geometry().size() : QSize(1920, 1080);
    input.screenWidth = screenSize.width();
    input.screenHeight = screenSize.height();
    input.format = GetScreenFmt();
    input.client = rect();
    ApplyDefaultLayoutPlan(*this, m_pToolPalette, PlanDefaultLayout(input), panes);
}

// Stores the state at once instead of waiting for the close, which later writes the same two keys
// again. The message and the result depend on SaveWorkspaceLayout alone: text 1041 when it reports
// Saved, 1042 otherwise.
bool CMainFrame::SaveLayout()
{
    QSettings settings;
    settings.setValue(QStringLiteral("MainFrame/WindowState"), saveState());
    settings.setValue(QStringLiteral("MainFrame/Geometry"), saveGeometry());
    settings.sync();
    const look::SaveStyleResult result =
        look::SaveWorkspaceLayout(settings, QStringLiteral("MainFrame"), ProgramFolder(), saveGeometry(), saveState());
    const bool saved = result == look::SaveStyleResult::Saved;
    OnMessageBox(QString(), LoadStringW(saved ? 1041 : 1042), MB_OK);
    return saved;
}

// exec blocks until the dialog closes. OK calls this frame's setters from inside it, so changes
// are already in force when it returns.
void CMainFrame::ShowSettings()
{
    SystemSetDialog dialog(*this, this);
    dialog.exec();
}

void CMainFrame::ShowAbout()
{
    CAboutDlg dialog(*this);
    dialog.exec();
}

}  // namespace glyphos
