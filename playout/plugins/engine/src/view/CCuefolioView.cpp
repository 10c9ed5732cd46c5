/*
 * Builds the band of buttons and list labels above the playlist grid and turns clicks into calls
 * on the grid, the controller or a hook. Attach hands in those targets and must come before
 * OnInitialUpdate, which reads them while it creates the widgets. Handlers that go to the grid or
 * the controller first ask Refused, which stops them on a locked screen and, except for the font
 * size, on a backup machine. The file handlers then check a newly chosen path against the list
 * folder. The current list path sits behind a mutex, and the handlers change it only after a load,
 * save or new list has succeeded.
 */
#include "Cuefolio/view/CCuefolioView.h"

#include "Corestead/frame/MessageBox.h"
#include "Cuefolio/edit/CFaceObj.h"
#include "Cuefolio/grid/QXCuefolioCtrl.h"
#include "Cuefolio/view/CScreenLock.h"
#include "Cuefolio/view/PasswordDlg.h"
#include "Cuefolio/view/ViewRules.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>

// The pictures live in the static core library, whose resource is registered only when called for.
// Outside any namespace, as the resource's registration function is.
static void InitCuefolioViewPictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(CuefolioView);
        return true;
    }();
    (void)registered;
}

namespace {

// Names the view built last; null before the first view and after the named one is destroyed.
// Atomic, so GetCuefolioView can read it without a lock.
std::atomic<CCuefolioView*> g_view{nullptr};

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio.view");
}

// Height of the band in pixels; LayoutBand gives the grid what remains below it.
constexpr int kBand = 60;

// The lock button's pairs: unlocked (the band shows it first) and locked.
constexpr int kUnlockedNormal = 16031;
constexpr int kUnlockedHot = 16032;
constexpr int kLockedNormal = 16033;
constexpr int kLockedHot = 16034;

// Buttons of the band: id, x, pictures (normal, hot) and tooltip text.
struct ButtonSpec {
    int id;
    int x;
    int normal;
    int hot;
    int tooltip;
};
// Buttons are 56 pixels wide and mostly 60 apart, so neighbours leave a gap of 4. The step from
// 260 to 372 sets the play button off by 372 - 316 = 56 pixels. The ids must match those in the
// handler table of OnInitialUpdate.
constexpr ButtonSpec kButtons[] = {
    {16000, 20, 16007, 16008, 17000},  {16001, 80, 16005, 16006, 17001},  {16002, 140, 16016, 16019, 17002},
    {16003, 200, 16017, 16018, 17003}, {16004, 260, 16009, 16010, 17004}, {16005, 372, 16012, 16013, 17005},
    {16014, 432, 16024, 16025, 17056}, {16006, 492, 16003, 16004, 17006}, {16007, 552, 16001, 16002, 17007},
    {16008, 612, 16014, 16015, 17008}, {16015, 672, kUnlockedNormal, kUnlockedHot, 17070},
    {16016, 732, 16035, 16036, 17119}, {16017, 792, 16037, 16038, 17120}, {16018, 852, 16039, 16040, 17121},
};

// The normal picture, and the hot one while the pointer is over the button: an auto-raised tool
// button paints its icon's Active mode on hover. Empty when the resource lacks the pictures.
QIcon ButtonIcon(int normal, int hot)
{
    const QPixmap plain(QStringLiteral(":/cuefolio/%1.png").arg(normal));
    const QPixmap lit(QStringLiteral(":/cuefolio/%1.png").arg(hot));
    // A pair counts as missing when either picture fails to load; AddButton then falls back to
    // text.
    if (plain.isNull() || lit.isNull())
        return {};
    QIcon icon;
    icon.addPixmap(plain, QIcon::Normal);
    icon.addPixmap(lit, QIcon::Active);
    return icon;
}

}  // namespace

AIRVANE_IMPLEMENT_DYNCREATE(CCuefolioView, CRuntimeObject)

CCuefolioView* GetCuefolioView() noexcept
{
    return g_view.load();
}

CCuefolioView::CCuefolioView()
{
    InitCuefolioViewPictures();
    setObjectName(QStringLiteral("CuefolioView"));
    g_view.store(this);
}

CCuefolioView::~CCuefolioView()
{
    // compare_exchange_strong writes to its first argument on failure, hence the local copy of
    // this. The pointer is cleared only while it still names this view, so destroying an older
    // view leaves a newer one in place.
    CCuefolioView* self = this;
    g_view.compare_exchange_strong(self, nullptr);
}

// Replaces the whole set of targets. OnInitialUpdate reads the run mode, the tooltips and the grid
// just once, so a call after it does not rebuild the band or adopt another grid.
void CCuefolioView::Attach(Targets targets)
{
    m_t = std::move(targets);
}

QString CCuefolioView::Text(unsigned int id) const
{
    return m_t.text ? m_t.text(id) : QString();
}

// Without a message box hook the answer is IDCANCEL, so a question compared with IDYES counts as
// refused and nothing is cleared or overwritten.
long CCuefolioView::Box(const QString& caption, const QString& text, unsigned int type) const
{
    return m_t.messageBox ? m_t.messageBox(caption, text, type) : IDCANCEL;
}

void CCuefolioView::Log(std::uint32_t number, const QString& tag, const QString& text) const
{
    if (m_t.log)
        m_t.log(number, tag, text);
}

void CCuefolioView::AddButton(int id, int x, int normal, int hot, int tooltip)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QString::number(id));
    button->setAutoRaise(true);  // drawn without borders
    button->setGeometry(x, 0, 56, 56);
    button->setIconSize(QSize(48, 48));
    button->setToolTip(Text(static_cast<unsigned>(tooltip)));
    // Without its pictures the button shows its tooltip text, so no button is ever blank.
    if (const QIcon icon = ButtonIcon(normal, hot); !icon.isNull()) {
        button->setIcon(icon);
    } else {
        LOG4CPLUS_ERROR(Logger(), "[view] pictures " << normal << "/" << hot << " of button " << id << " missing");
        button->setText(button->toolTip());
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    m_buttons[id] = button;
}

void CCuefolioView::OnInitialUpdate()
{
    // A second call would build a second set of buttons over the first.
    if (!m_buttons.empty())
        return;
    const bool editMode = m_t.runMode == 0 || m_t.runMode == 2;
    for (const ButtonSpec& spec : kButtons)
        AddButton(spec.id, spec.x, spec.normal, spec.hot, spec.tooltip);
    // These two are hidden rather than left out, because the handler table below connects every id
    // it lists and needs a button for each.
    m_buttons[16017]->setVisible(editMode);
    m_buttons[16018]->setVisible(editMode);
    // Undo stays grey until EnableUndo(true) runs.
    m_buttons[16016]->setEnabled(false);
    // The font buttons have no pictures and no fixed x, so they are not in kButtons; LayoutBand
    // places them from the view's width.
    for (auto [id, tip] : {std::pair{16009, 17010}, std::pair{16011, 17011}}) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::number(id));
        button->setText(id == 16009 ? QStringLiteral("-") : QStringLiteral("+"));
        button->setToolTip(Text(static_cast<unsigned>(tip)));
        button->resize(25, 18);
        m_buttons[id] = button;
    }
    // The labels start 80 pixels right of the last visible button's x: 852 + 80 = 932 in the edit
    // modes, 732 + 80 = 812 when the last two buttons are hidden.
    const int labelX = (editMode ? 852 : 732) + 80;
    m_listLabel = new QLabel(this);
    m_listLabel->setObjectName(QStringLiteral("16012"));
    m_listLabel->setGeometry(labelX, 11, 360, 18);
    m_nextLabel = new QLabel(this);
    m_nextLabel->setObjectName(QStringLiteral("16013"));
    m_nextLabel->setGeometry(labelX, 11 + 18 + 14, 360, 18);

    const std::map<int, void (CCuefolioView::*)()> handlers{
        {16000, &CCuefolioView::OnBnClickedButtonLoad},      {16001, &CCuefolioView::OnBnClickedButtonNew},
        {16002, &CCuefolioView::OnBnClickedButtonSave},      {16003, &CCuefolioView::OnBnClickedButtonSaveas},
        {16004, &CCuefolioView::OnBnClickedButtonCuefolio},  {16005, &CCuefolioView::OnBnClickedButtonStartplay},
        {16014, &CCuefolioView::OnBnClickedButtonBest},      {16006, &CCuefolioView::OnBnClickedButtonUp},
        {16007, &CCuefolioView::OnBnClickedButtonDown},      {16008, &CCuefolioView::OnBnClickedButtonDelete},
        {16015, &CCuefolioView::OnBnClickedButtonLock},      {16016, &CCuefolioView::OnBnClickedButtonUndo},
        {16017, &CCuefolioView::OnBnClickedButtonFetch},     {16018, &CCuefolioView::OnBnClickedButtonSend},
        {16009, &CCuefolioView::OnBnClickedButtonFontDown},  {16011, &CCuefolioView::OnBnClickedButtonFontUp},
    };
    for (auto [id, handler] : handlers)
        connect(m_buttons[id], &QToolButton::clicked, this, handler);

    // The lock is told its own button so that a left press on it still passes while the screen is
    // locked; other left or right presses bring up text 17072.
    m_lock = new playout::view::CScreenLock(m_buttons[16015], [this] { Box(QString(), Text(17072), MB_OK); }, this);
    if (m_t.grid != nullptr) {
        // The view becomes the grid's parent and so its owner. Reparenting hides a widget in Qt,
        // hence the show() after it.
        m_t.grid->setParent(this);
        m_t.grid->show();
        // A font button starts grey when no step is left in its direction: minus at the first
        // size, plus at the last.
        const int size = m_t.grid->GetFontSize();
        m_buttons[16009]->setEnabled(size > playout::grid::kFontSteps.front());
        m_buttons[16011]->setEnabled(size < playout::grid::kFontSteps.back());
    }
    UpdateListNameText();
    LayoutBand();
}

void CCuefolioView::LayoutBand()
{
    if (m_t.grid != nullptr)
        m_t.grid->setGeometry(0, kBand, width(), std::max(0, height() - kBand));
    // A resize can come before OnInitialUpdate. The label stands for the whole band here: without
    // it the font buttons do not exist either, and indexing the map would add null entries.
    if (m_listLabel == nullptr)
        return;
    // The font buttons follow the right edge but never slide over the labels. In the edit modes
    // the label's right() is 932 + 360 - 1 = 1291, so a view 1400 wide gives max(1296, 1320) =
    // 1320; below a width of 1376 the label decides.
    const int x = std::max(m_listLabel->geometry().right() + 5, width() - 80);
    m_buttons[16009]->move(x, 10);
    m_buttons[16011]->move(x + 30, 10);
}

void CCuefolioView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutBand();
}

void CCuefolioView::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    QWidget::mousePressEvent(event);
}

QToolButton* CCuefolioView::Button(int id) const
{
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

bool CCuefolioView::IsLocked() const
{
    return m_lock != nullptr && m_lock->IsLocked();
}

bool CCuefolioView::IsBackup() const
{
    return m_t.engine != nullptr && m_t.engine->GetConsultState() == playout::kConsultBackup;
}

// Handlers that change, save or play the list pass true. The font buttons pass false and so work
// on a backup machine too.
bool CCuefolioView::Refused(bool alsoOnBackup) const
{
    return IsLocked() || (alsoOnBackup && IsBackup());
}

// ---- list names ---------------------------------------------------------------------------------

QString CCuefolioView::GetCurrentListPath() const
{
    std::lock_guard lock(m_lockPath);
    return m_strCurrentListPath;
}

void CCuefolioView::SetCurrentListPath(const QString& path)
{
    {
        std::lock_guard lock(m_lockPath);
        m_strCurrentListPath = path;
    }
    // Queued, so a caller on another thread does not touch the label itself. UpdateListNameText
    // reads the path again under the lock when it runs, so after several quick calls the label
    // ends with the newest path.
    QMetaObject::invokeMethod(this, &CCuefolioView::UpdateListNameText, Qt::QueuedConnection);
}

// Unlike the current path, this name has no lock and the label is set at once, so calls belong on
// the GUI thread.
void CCuefolioView::SetNextListName(const QString& name)
{
    m_strNextListName = name;
    UpdateListNameText();
}

void CCuefolioView::UpdateListNameText()
{
    if (m_listLabel == nullptr)
        return;
    const QString path = GetCurrentListPath();
    QString name = QDir::fromNativeSeparators(path);
    // Keeps what follows the last slash: lists/day.ply shows as day.ply. An empty path shows text
    // 17047 instead.
    name = name.section(QLatin1Char('/'), -1);
    m_listLabel->setText(Text(17048) + (path.isEmpty() ? Text(17047) : name));
    m_nextLabel->setText(m_strNextListName.isEmpty() ? QString() : Text(17046) + m_strNextListName);
}

void CCuefolioView::EnableUndo(bool enable)
{
    // The button is looked up when the queued call runs, not when it is posted, so a call that
    // runs before the band is built does nothing.
    QMetaObject::invokeMethod(this, [this, enable] {
        if (QToolButton* undo = Button(16016))
            undo->setEnabled(enable);
    }, Qt::QueuedConnection);
}

// ---- buttons ------------------------------------------------------------------------------------

QString CCuefolioView::FolderRefusal(unsigned int secondText) const
{
    return Text(17049) + (m_t.listFolder ? m_t.listFolder() : QString()) + Text(secondText);
}

void CCuefolioView::OnBnClickedButtonLoad()
{
    if (Refused(true) || m_t.grid == nullptr)
        return;
    const QString folder = m_t.listFolder ? m_t.listFolder() : QString();
    const QString tag = QStringLiteral("CuefolioView::OnBnClickedButtonLoad()");
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        Log(0, tag, QStringLiteral("播表路径不存在") + folder);
        return;
    }
    Log(0, tag, QStringLiteral("播表路径") + folder);
    QString path;
    // The list chooser goes before the plain file dialog. With neither hook the path stays empty
    // and the load ends as if cancelled.
    if (m_t.chooseListFile)
        path = m_t.chooseListFile(folder);
    else if (m_t.chooseOpen)
        path = m_t.chooseOpen(folder, Text(17000));
    Log(0, tag, QStringLiteral("播表路径框架") + folder + QStringLiteral(",定制对话框") + path);
    if (path.isEmpty())
        return;
    if (!playout::view::IsInListFolder(folder, path)) {
        LOG4CPLUS_WARN(Logger(), "[view] list file " << path.toStdString() << " is outside the list folder; not loaded");
        Box(QString(), FolderRefusal(17050), MB_OK);
        return;
    }
    // The path follows only a successful load, so after a failed one the label keeps the old name.
    if (m_t.grid->LoadListFile(path, 0))
        SetCurrentListPath(path);
}

void CCuefolioView::OnBnClickedButtonNew()
{
    if (Refused(true) || m_t.grid == nullptr)
        return;
    if (m_t.grid->Rows().Count() == 0)
        return;
    if (Box(QStringLiteral("Cuefolio"), Text(17042), MB_YESNO) != IDYES)
        return;
    if (!m_t.grid->NewList())
        return;
    SetCurrentListPath(QString());
    SetNextListName(QString());
}

bool CCuefolioView::SaveTo(const QString& path)
{
    return m_t.face != nullptr && m_t.face->SaveListFile(path);
}

void CCuefolioView::OnBnClickedButtonSave()
{
    if (Refused(true) || m_t.face == nullptr)
        return;
    if (m_t.face->GetRowCount() == 0) {
        Box(QString(), Text(17043), MB_OK);
        return;
    }
    const QString current = GetCurrentListPath();
    // A list that has a file goes back to that file after one question. Answering no ends the
    // save; it does not lead on to the chooser.
    if (!current.isEmpty()) {
        if (Box(QStringLiteral("Cuefolio"), Text(17044), MB_YESNO) == IDYES)
            SaveTo(current);
        return;
    }
    const QString folder = m_t.listFolder ? m_t.listFolder() : QString();
    QString path = m_t.chooseSave ? m_t.chooseSave(folder, Text(17060), QString()) : QString();
    if (path.isEmpty())
        return;
    // The extension is added before the folder and overwrite checks, so both judge the name that
    // will be written.
    path = playout::view::WithPlyExtension(path);
    // Lists outside the list folder are where neither the playout machines nor the link look.
    if (!playout::view::IsInListFolder(folder, path)) {
        Log(1, QStringLiteral("CuefolioView::OnBnClickedButtonSave()"), QStringLiteral("保存路径不对!") + path);
        Box(QString(), FolderRefusal(17050), MB_OK);
        return;
    }
    // The chooser asks no overwrite question of its own (it would ask about the name before ".ply"
    // is added), so the one question is asked here, about the file that would be replaced.
    if (QFileInfo::exists(path) && Box(QStringLiteral("Cuefolio"), Text(17045), MB_YESNO) != IDYES)
        return;
    // The label names the list's file only once the list is in it.
    if (SaveTo(path))
        SetCurrentListPath(path);
}

void CCuefolioView::OnBnClickedButtonSaveas()
{
    if (Refused(true) || m_t.face == nullptr)
        return;
    if (m_t.face->GetRowCount() == 0) {
        Box(QString(), Text(17043), MB_OK);
        return;
    }
    const QString folder = m_t.listFolder ? m_t.listFolder() : QString();
    // The suggested name has no folder and no last extension: lists/day.v2.ply gives day.v2. A
    // list without a file suggests an empty name.
    const QString base = QFileInfo(QDir::fromNativeSeparators(GetCurrentListPath())).completeBaseName().left(260);
    QString path = m_t.chooseSave ? m_t.chooseSave(folder, Text(17068), base) : QString();
    if (path.isEmpty())
        return;
    path = playout::view::WithPlyExtension(path);
    if (!playout::view::IsInListFolder(folder, path)) {
        Log(1, QStringLiteral("CuefolioView::OnBnClickedButtonAssave()"), QStringLiteral("保存路径不对!") + path);
        Box(QString(), FolderRefusal(17050), MB_OK);
        return;
    }
    // One overwrite question: the chooser asks none of its own.
    if (QFileInfo::exists(path) && Box(QStringLiteral("Cuefolio"), Text(17045), MB_YESNO) != IDYES)
        return;
    if (SaveTo(path))
        SetCurrentListPath(path);
}

void CCuefolioView::OnBnClickedButtonCuefolio()
{
    if (Refused(true) || m_t.face == nullptr)
        return;
    const QString folder = m_t.listFolder ? m_t.listFolder() : QString();
    const QString path = m_t.chooseOpen ? m_t.chooseOpen(folder, Text(17061)) : QString();
    if (path.isEmpty())
        return;
    if (!playout::view::IsInListFolder(folder, path)) {
        Log(1, QStringLiteral("OnBnClickedButtonCuefolio"), QStringLiteral("路径不对") + path + folder);
        Box(QString(), FolderRefusal(17051), MB_OK);
        return;
    }
    m_t.face->AddCuefolioToEnd(path);
}

void CCuefolioView::OnBnClickedButtonStartplay()
{
    // Counted before the checks, so a refused click counts too.
    ++m_startPlays;
    if (Refused(true) || m_t.face == nullptr)
        return;
    Log(1, QStringLiteral("CCuefolioView::OnBnClickedButtonStartplay"), QStringLiteral("播放选中行"));
    m_t.face->PlaySelectRow();
}

void CCuefolioView::OnBnClickedButtonBest()
{
    if (!Refused(true) && m_t.face != nullptr)
        m_t.face->QueueBestPosition();
}

void CCuefolioView::OnBnClickedButtonUp()
{
    if (!Refused(true) && m_t.face != nullptr)
        m_t.face->MoveRowUp();
}

void CCuefolioView::OnBnClickedButtonDown()
{
    if (!Refused(true) && m_t.face != nullptr)
        m_t.face->MoveRowDown();
}

void CCuefolioView::OnBnClickedButtonDelete()
{
    if (!Refused(true) && m_t.face != nullptr)
        m_t.face->DeleteSelectRows();
}

void CCuefolioView::OnBnClickedButtonFontDown()
{
    if (Refused(false) || m_t.grid == nullptr)
        return;
    // A return of 0 greys this button. The opposite one is enabled either way, as a step down
    // leaves room for a step up.
    m_buttons[16009]->setEnabled(m_t.grid->FontSizeDown() != 0);
    m_buttons[16011]->setEnabled(true);
}

void CCuefolioView::OnBnClickedButtonFontUp()
{
    if (Refused(false) || m_t.grid == nullptr)
        return;
    m_buttons[16011]->setEnabled(m_t.grid->FontSizeUp() != 0);
    m_buttons[16009]->setEnabled(true);
}

void CCuefolioView::OnBnClickedButtonUndo()
{
    if (!Refused(true) && m_t.face != nullptr)
        m_t.face->QueueUndo();
}

void CCuefolioView::OnBnClickedButtonFetch()
{
    // The link requests check the lock but not the backup state, so they also go out from a backup
    // machine. Code 1 is the fetch; OnBnClickedButtonSend uses 2.
    if (!IsLocked() && m_t.linkRequest)
        m_t.linkRequest(1);
}

void CCuefolioView::OnBnClickedButtonSend()
{
    if (!IsLocked() && m_t.linkRequest)
        m_t.linkRequest(2);
}

void CCuefolioView::OnBnClickedButtonLock()
{
    if (m_lock == nullptr)
        return;
    QToolButton* button = m_buttons[16015];
    if (!m_lock->IsLocked()) {
        m_lock->Lock();
        button->setToolTip(Text(17071));
        button->setIcon(ButtonIcon(kLockedNormal, kLockedHot));
        return;
    }
    // The screen stays locked while the dialog asks: only the dialog's own input passes the lock,
    // and every guard (Enter's play among them) still sees a locked screen until the pair is right.
    std::optional<Credentials> typed;
    if (m_t.askPassword) {
        typed = m_t.askPassword();
    } else {
        playout::view::PasswordDlg dialog([this](unsigned id) { return Text(id); }, this);
        m_lock->SetPassage(&dialog);
        if (dialog.exec() == QDialog::Accepted)
            typed = Credentials{dialog.GetUser(), dialog.GetPassword()};
        // The passage must end before the dialog goes out of scope, or the lock would keep a
        // pointer to a destroyed widget.
        m_lock->SetPassage(nullptr);
    }
    // Unlocking takes a typed pair, a check hook and its yes; if one of them is lacking, the
    // screen stays locked.
    if (typed && m_t.checkLockPassword && m_t.checkLockPassword(typed->user, typed->password)) {
        m_lock->Unlock();
        button->setToolTip(Text(17070));
        button->setIcon(ButtonIcon(kUnlockedNormal, kUnlockedHot));
        return;
    }
    // Cancel or a wrong pair: still locked, without a message.
}
