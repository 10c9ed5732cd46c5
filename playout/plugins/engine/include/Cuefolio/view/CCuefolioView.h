#pragma once
// CCuefolioView, the playlist plug-in's form view: a 60-pixel band of buttons and two labels over
// the list grid. The buttons load, create, save and extend lists, play, move and delete rows,
// change the grid's font, jump to the best position, undo, lock the screen and, on the editing
// station, fetch or send the master's list.
//
// Guards: while locked only the lock button acts; load, new, save, save as, append, play, best,
// up, down, delete and undo also do nothing on the backup. Best position and undo go through the
// controller's gate.
//
// GUI thread only, except GetCurrentListPath/SetCurrentListPath and EnableUndo (any thread).
#include "Corestead/frame/RuntimeClass.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class CFaceObj;
class QLabel;
class QToolButton;

namespace playout {
class IEditEngine;
namespace grid {
class QXCuefolioCtrl;
}
namespace view {
class CScreenLock;
}
}  // namespace playout

class CCuefolioView : public QWidget, public CRuntimeObject {
    Q_OBJECT
    AIRVANE_DECLARE_DYNCREATE(CCuefolioView)
public:
    struct Credentials {
        QString user;
        QString password;
    };
    // What the view reaches. Message boxes go through the host's OnMessageBox; file choices through
    // the choosers, so tests give paths without dialogs (an empty answer is a cancel).
    struct Targets {
        CFaceObj* face = nullptr;
        playout::IEditEngine* engine = nullptr;
        playout::grid::QXCuefolioCtrl* grid = nullptr;  // becomes the view's child
        int runMode = 0;
        std::function<QString(unsigned int)> text;
        std::function<long(const QString& caption, const QString& text, unsigned int type)> messageBox;
        std::function<void(std::uint32_t number, const QString& tag, const QString& text)> log;
        std::function<QString()> listFolder;
        std::function<bool(const QString& user, const QString& password)> checkLockPassword;
        std::function<QString(const QString& folder, const QString& title)> chooseOpen;
        // Load's chooser, kept to the list folder (COnePathFileOpenDlg); chooseOpen when unset.
        std::function<QString(const QString& folder)> chooseListFile;
        std::function<QString(const QString& folder, const QString& title, const QString& name)> chooseSave;
        std::function<std::optional<Credentials>()> askPassword;  // default: PasswordDlg
        std::function<bool(int request)> linkRequest;              // 1 fetch, 2 send; false when busy
    };

    CCuefolioView();
    ~CCuefolioView() override;

    void Attach(Targets targets);
    void OnInitialUpdate();

    // ---- buttons ----
    void OnBnClickedButtonLoad();
    void OnBnClickedButtonNew();
    void OnBnClickedButtonSave();
    void OnBnClickedButtonSaveas();
    void OnBnClickedButtonCuefolio();
    void OnBnClickedButtonStartplay();
    void OnBnClickedButtonBest();
    void OnBnClickedButtonUp();
    void OnBnClickedButtonDown();
    void OnBnClickedButtonDelete();
    void OnBnClickedButtonFontDown();
    void OnBnClickedButtonFontUp();
    void OnBnClickedButtonLock();
    void OnBnClickedButtonUndo();
    void OnBnClickedButtonFetch();
    void OnBnClickedButtonSend();

    // Queued to the GUI thread; the controller calls it from its command thread.
    void EnableUndo(bool enable);
    void UpdateListNameText();
    void SetNextListName(const QString& name);
    QString GetCurrentListPath() const;
    void SetCurrentListPath(const QString& path);
    int GetStartPlayCount() const noexcept { return m_startPlays.load(); }
    bool IsLocked() const;
    QToolButton* Button(int id) const;
    QLabel* ListLabel() const { return m_listLabel; }
    QLabel* NextListLabel() const { return m_nextLabel; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool Refused(bool alsoOnBackup) const;
    bool IsBackup() const;
    QString Text(unsigned int id) const;
    long Box(const QString& caption, const QString& text, unsigned int type) const;
    void Log(std::uint32_t number, const QString& tag, const QString& text) const;
    QString FolderRefusal(unsigned int secondText) const;
    bool SaveTo(const QString& path);
    void AddButton(int id, int x, int normal, int hot, int tooltip);
    void LayoutBand();

    Targets m_t;
    std::map<int, QToolButton*> m_buttons;
    QLabel* m_listLabel = nullptr;
    QLabel* m_nextLabel = nullptr;
    playout::view::CScreenLock* m_lock = nullptr;
    QString m_strNextListName;
    std::atomic<int> m_startPlays{0};
    mutable std::mutex m_lockPath;
    QString m_strCurrentListPath;  // guarded by m_lockPath
};

// The module-wide view pointer (set by the view's constructor, cleared by its destructor).
CCuefolioView* GetCuefolioView() noexcept;
