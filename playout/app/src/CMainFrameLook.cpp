// The main frame's look, default layouts, layout saving, crash dumps and list conversion: kept apart
// from CMainFrame.cpp so the frame's core stays small.
#include "Airvane/CMainFrame.h"

#include "Airvane/AirvaneStart.h"
#include "Airvane/CXDialogCuefolioConvert.h"
#include "Airvane/CrashDump.h"
#include "Airvane/DockLayoutPlan.h"
#include "Airvane/LayoutSaving.h"
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Corestead/frame/CUIDockingTabBar.h"
#include "Corestead/frame/MessageBox.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "NorvaleLook/CMenuCheckList.h"
#include "NorvaleLook/CNorvaleUIDarkStyle.h"
#include "NorvaleLook/CStartDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {
log4cplus::Logger LookLogger();

// Once the event loop runs (the plug-ins loaded, playout started): a line in the diagnostic log,
// the status bar's notice and a box that stays until it is closed but stops nothing.
void ShowDumpNotice(CMainFrame* frame, const QString& text)
{
    LOG4CPLUS_WARN(LookLogger(), "the last run ended in a crash: " << text.toStdString());
    QTimer::singleShot(0, frame, [frame, text] {
        frame->WriteTheNotifyinfo(text.section(QLatin1Char('\n'), 0, 0));
        auto* box = new QMessageBox(QMessageBox::Warning, frame->windowTitle(), text, QMessageBox::Ok, frame);
        box->setObjectName(QStringLiteral("CrashDumpNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    });
}

log4cplus::Logger LookLogger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("playout.frame"));
}

// The command entry `id` anywhere in the menu tree below `menu`.
QAction* FindCommand(QMenu* menu, unsigned int id)
{
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindCommand(sub, id))
                return found;
        } else if (action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}
}  // namespace

std::unique_ptr<QWidget> CMainFrame::ShowSplash()
{
    auto splash = std::make_unique<CStartDialog>(GetProgramFolder());
    splash->SetTextPosition(QPoint(65, 200));
    splash->SetProgressText(QString());
    splash->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return splash;
}

void CMainFrame::ApplyLook()
{
    CNorvaleUIDarkStyle look;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (!look.ApplyDarkStyle(*app))
            LOG4CPLUS_INFO(LookLogger(), "a display of 8 bits of colour or fewer keeps the plain look");
        else
            m_gridColors = look.MakeGridPalette();
    }

    // The lock entry: a check list inside its menu in place of the plain command.
    for (QAction* top : menuBar()->actions()) {
        QMenu* menu = top->menu();
        QAction* plain = menu ? FindCommand(menu, CMenuCheckList::kCommandId) : nullptr;
        if (plain == nullptr)
            continue;
        // The entry's own menu is the one that lists it.
        std::function<QMenu*(QMenu*)> holder = [&](QMenu* m) -> QMenu* {
            if (m->actions().contains(plain))
                return m;
            for (QAction* a : m->actions())
                if (a->menu())
                    if (QMenu* found = holder(a->menu()))
                        return found;
            return nullptr;
        };
        QMenu* owner = holder(menu);
        if (owner == nullptr)
            continue;
        auto* lock = new CMenuCheckList(owner, {plain->text()}, {m_bListLocked ? 1 : 0});
        owner->insertAction(plain, lock);
        owner->removeAction(plain);
        plain->deleteLater();
        connect(lock, &CMenuCheckList::CheckChanged, this, [this, lock] {
            lock->GetCheckStates(m_arrLockState);
            m_bListLocked = m_arrLockState.value(0) != 0;
            LOG4CPLUS_INFO(LookLogger(), "list lock " << (m_bListLocked ? "on" : "off"));
        });
        break;
    }
}

void CMainFrame::StartCrashDumps()
{
    if (!m_dumpInfo) {
        const QString root = m_strRootDir.isEmpty() ? GetProgramFolder() : m_strRootDir;
        m_dumpInfo = std::make_unique<airvane::DumpInfo>(root);
    }
    // The last run's dumps: decoded now that it is safe, and named to the operator once each -
    // after start-up and without waiting for an answer: a restart after a crash must put the
    // channel back on air unattended, not behind a box nobody is there to click.
    for (const airvane::DumpReport& report :
         airvane::DecodeNewDumps(QString::fromStdString(m_dumpInfo->Folder())))
        ShowDumpNotice(this, airvane::DumpMessage(report));
}

std::map<airvane::PaneRole, QDockWidget*> CMainFrame::LayoutPanes() const
{
    std::map<airvane::PaneRole, QDockWidget*> panes;
    for (CDCBaseInFrame* plugin : m_mapPlugIn.Registered()) {
        if (plugin == nullptr || plugin->m_pDockTabBar == nullptr)
            continue;
        const airvane::PaneRole role = airvane::ClassifyPane(plugin->m_strCaption, m_strText);
        if (role == airvane::PaneRole::Invalid || panes.count(role) != 0)
            continue;
        panes[role] = plugin->m_pDockTabBar;
    }
    return panes;
}

void CMainFrame::RunDefaultLayout(int layout)
{
    const std::map<airvane::PaneRole, QDockWidget*> panes = LayoutPanes();
    airvane::LayoutInput input;
    for (const auto& [role, dock] : panes)
        input.present.insert(role);
    const QScreen* shown = screen();
    const QRect area = shown ? shown->geometry() : QRect(0, 0, 1920, 1080);
    input.screenWidth = area.width();
    input.screenHeight = area.height();
    input.clientHeight = height() - (menuBar() ? menuBar()->height() : 0);
    input.h0 = m_layoutH0;
    const airvane::LayoutPlan plan = airvane::PlanDockLayout(layout, input);
    m_layoutH0 = plan.h0;
    airvane::ApplyLayoutPlan(*this, plan, panes);
    LOG4CPLUS_INFO(LookLogger(), "default layout " << layout << " over " << panes.size() << " panes");
}

airvane::SaveStyleResult CMainFrame::OnMenuSaveStyle()
{
    QSettings* settings = Settings();
    const airvane::SaveStyleResult result = airvane::SaveWorkspaceLayout(
        *settings, airvane::RegistryBase(m_nRunMode), GetProgramFolder(), saveGeometry(), saveState());
    QString text;
    if (result == airvane::SaveStyleResult::RemoveFailed)
        text = QString::fromUtf8("删除界面布局文件失败!");
    else if (result == airvane::SaveStyleResult::SaveFailed)
        text = QString::fromUtf8("保存界面布局失败!");
    if (!text.isEmpty()) {
        OnMessageBox(QString(), text, MB_OK);
        LogWriteInfoW(1, QStringLiteral("CMainFrame::OnMenuSaveStyle()"), text);
    }
    return result;
}

void CMainFrame::ShowConvertDialog()
{
    std::unique_ptr<airvane::StorageConversionAdapter> store;
    if (m_pStorage)
        store = std::make_unique<airvane::StorageConversionAdapter>(*m_pStorage);
    CXDialogCuefolioConvert dialog(
        store.get(), [this](const QString& caption, const QString& text) { OnMessageBox(caption, text, MB_OK); }, {},
        this);
    dialog.exec();
}
