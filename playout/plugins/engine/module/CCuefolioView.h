#pragma once
// The playlist plug-in's form view. For now an empty page that stands where the list grid, its
// buttons and the screen lock will live; it already keeps the current list path and offers the
// start-play action the Enter key runs.
//
// GUI thread only, except GetCurrentListPath/SetCurrentListPath (any thread, guarded).
#include "Corestead/frame/RuntimeClass.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <mutex>

class CCuefolioView : public QWidget, public CRuntimeObject {
    Q_OBJECT
    AIRVANE_DECLARE_DYNCREATE(CCuefolioView)
public:
    CCuefolioView();
    ~CCuefolioView() override;

    void OnInitialUpdate();
    // Plays the selected row; nothing to play until the grid exists. Counted for tests.
    void OnBnClickedButtonStartplay();
    int GetStartPlayCount() const noexcept { return m_startPlays.load(); }

    QString GetCurrentListPath() const;
    void SetCurrentListPath(const QString& path);

private:
    std::atomic<int> m_startPlays{0};
    mutable std::mutex m_lock;
    QString m_strCurrentListPath;  // guarded by m_lock
};

// The module-wide view pointer (set by the view's constructor, cleared by its destructor).
CCuefolioView* GetCuefolioView() noexcept;
