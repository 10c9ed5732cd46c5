#pragma once
// The media copy panel: Start/Stop and Check, and per enabled playout server a result line and a
// progress grid driven by one CDupliqUi. It also owns the expired-file deleter.
//
// The Start button turns to Stop only when a controller started a copy, and the view is idle again
// when no controller copies any more (each server's run ends with its result).
//
// GUI thread only; controllers reach it by queued calls (OnCopyProgress, OnCopyResult).
#include "Dupliq/copy/ILogicalCopy.h"
#include "Dupliq/delete/CExpiredFileDeleter.h"

#include <QWidget>

#include <functional>
#include <memory>

class CDCBaseOutFrame;
class CDupliqGrid;
class CDupliqUi;
class QLabel;
class QPushButton;
namespace dupliq {
class CLineStatic;
}

class DupliqView : public QWidget {
public:
    using EngineFactory = std::function<std::unique_ptr<ILogicalCopy>(CDCBaseOutFrame* frame, const QString& host)>;

    explicit DupliqView(QWidget* parent = nullptr);
    ~DupliqView() override;

    void SetHostFrame(CDCBaseOutFrame* frame) { m_pFrame = frame; }
    // Before OnInitialUpdate (tests): the engines and the deleter's seams; defaults are the real ones.
    void SetEngineFactory(EngineFactory factory) { m_engineFactory = std::move(factory); }
    void SetDeleterSeams(CExpiredFileDeleter::Seams seams) { m_deleterSeams = std::move(seams); }

    // Texts, controllers for the enabled servers, the deleter, the layout.
    void OnInitialUpdate();
    // 0, or 2 for a path that is not a ".ply" list (the previous one stays).
    int SetListPath(const QString& path);
    void ClearDisplays();
    void OnStart();
    void OnCheck();
    void OnCopyProgress(CDupliqUi* controller, const CopyProgressInfo& info, int generation);
    void OnCopyResult(CDupliqUi* controller, int code, int generation);
    // Stops the controllers and the deleter (the plug-in's UnLoad); the view stays.
    void Shutdown();

    bool IsIdle() const { return m_bIdle; }
    CDupliqUi* Controller(int server) const { return server == 1 ? m_ctrl1.get() : m_ctrl2.get(); }
    CExpiredFileDeleter* Deleter() const { return m_deleter.get(); }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* CheckButton() const { return m_check; }
    QLabel* ResultLabel(int server) const { return server == 1 ? m_result1 : m_result2; }
    CDupliqGrid* Grid(int server) const { return server == 1 ? m_grid1 : m_grid2; }

private:
    QString Text(unsigned int id) const;
    QString FetchListPath();
    void UpdateIdle();
    bool IsMine(const CDupliqUi* controller) const;

    CDCBaseOutFrame* m_pFrame = nullptr;
    std::unique_ptr<CDupliqUi> m_ctrl1;
    std::unique_ptr<CDupliqUi> m_ctrl2;
    bool m_bServer1 = false;
    bool m_bServer2 = false;
    bool m_bIdle = true;
    QLabel* m_result2 = nullptr;
    QLabel* m_result1 = nullptr;
    QPushButton* m_check = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_remove = nullptr;  // never shown: it has no action
    dupliq::CLineStatic* m_line1 = nullptr;
    CDupliqGrid* m_grid1 = nullptr;
    CDupliqGrid* m_grid2 = nullptr;
    dupliq::CLineStatic* m_line2 = nullptr;
    QLabel* m_caption1 = nullptr;
    QLabel* m_caption2 = nullptr;
    EngineFactory m_engineFactory;
    CExpiredFileDeleter::Seams m_deleterSeams;
    std::unique_ptr<CExpiredFileDeleter> m_deleter;
};
