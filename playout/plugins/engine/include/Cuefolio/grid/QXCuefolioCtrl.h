#pragma once
// QXCuefolioCtrl, the playlist grid: a QTableView over the grid's rows. It shows what the editing
// controller CFaceObj posts (PostRowMessage) and hands every operator input to the controller; it
// never changes list data itself.
//
// Threads: PostRowMessage on any thread (value copies into one locked queue, drained on the GUI
// thread in post order, a run of appends becoming one row insertion); everything else on the GUI
// thread.
#include "Cuefolio/edit/CFaceObj.h"
#include "Cuefolio/grid/CCuefolioGridModel.h"

#include <QTableView>

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace playout::grid {

// What the grid needs of its host besides texts.
struct GridHost {
    std::function<void(const QString& tag, const QString& text)> log;
    std::function<void(const QString& text)> notify;          // WriteTheNotifyinfo
    std::function<std::array<bool, 4>()> columnFlags;         // memo, clip info, in/out, audio shown
    std::function<void(const QString& path)> listName;        // the view's list name label
    std::function<void(const QString& name)> nextListName;    // the view's next-list label
    QString mediaRoot;  // the local folder of the logical root "MediaMain"; drops come from below it
    // The host's list watchdog: milliseconds since the operator's last input, and the RunMode that
    // decides how long counts as idle. Without it the grid never follows the item on air.
    std::function<std::uint32_t()> idleMs;
    int runMode = 1;
    // The configuration's long values (attribute "value"; -1 when the key is missing), and the
    // store of several at once followed by one write of the file.
    std::function<long(const QString& key)> readLong;
    std::function<void(const std::vector<std::pair<QString, long>>& values)> storeLongs;
};

class QXCuefolioCtrl final : public QTableView, public IRowMessageSink {
    Q_OBJECT
public:
    QXCuefolioCtrl(CFaceObj& face, IEditEngine& engine, GridTexts texts, GridHost host, QWidget* parent = nullptr);
    ~QXCuefolioCtrl() override;

    // Columns, font, widths; then starts the controller (and with it the engine).
    void InitCtrl(int fontSize, const QString& fontFace);
    // Stops the controller's workers and playout and empties the lists.
    void UnloadCtrl();

    // ---- IRowMessageSink (any thread) ----
    void PostRowMessage(int row, const ItemInfo* item, int code) override;
    void ShowListFileName(const QString& path) override;
    void ShowNextListName(const QString& name) override;
    // Applies every waiting row message now (the queued drain does the same). GUI thread.
    void DrainRowMessages();

    // ---- list operations ----
    // Empties the list; refused (FALSE) on the backup.
    int NewList();
    // Empties and queues the load only once the controller admitted it; refused (backup, a command
    // pending) it empties nothing and answers FALSE.
    int LoadListFile(const QString& path, int flag);

    // ---- font ----
    int FontSizeDown();
    int FontSizeUp();
    void SetGridFont(int size, const QString& face);
    int GetFontSize() const { return m_nFontSize; }
    int ColumnWidthFor(int column) const { return columnWidth(column); }
    void UpdateColumnWidths();
    // The operator's widths of columns 6, 9 and 10 from and to the configuration.
    void LoadColumnWidths();
    void SaveColumnWidths();
    void ApplyColumnFlags();

    // ---- drag and drop, menu ----
    int OnDragOver(const QPoint& screenPoint);
    int OnDragRow(const QPoint& screenPoint);
    int GetDropKind() const;
    void RemoveDropMarker();
    bool HasDropMarker() const { return m_dropMarker.has_value(); }
    std::vector<MenuEntry> MenuFor(int row) const;
    void OnCommand(int id);
    // The local files of a drop as logical media paths; files outside the media root are logged
    // and left out.
    QStringList ToLogicalMediaPaths(const QStringList& localFiles) const;

    // Edit of one cell (the model's setData): true when the controller took it.
    bool OnCellEdited(int row, int column, const QVariant& value);
    bool ToggleFold(int row);
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    CGridRows& Rows() { return m_rows; }
    CCuefolioGridModel& Model() { return m_model; }
    QString GetListName() const;
    // Every visible column's texts, the title row first, as the grid shows them (HTML export).
    std::vector<QStringList> ExportRows() const;
    QString GetNextListName() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Posted {
        int row;
        int code;
        std::optional<ItemInfo> item;
    };
    void Apply(const Posted& message);
    void ShowControllerSelection();
    void SelectRowAlone(int row);
    void UpdateHiddenRows();
    // Brings the row of the item on air into view when the operator has been idle long enough.
    void FollowOnAir(int row, const ItemInfo& item);
    // Queues the count-down restart after a load; retried while another command holds the gate.
    void RestartCountDown();
    bool IsBackup() const { return m_engine.GetConsultState() == kConsultBackup; }
    void Log(const QString& tag, const QString& text) const;

    CFaceObj& m_face;
    IEditEngine& m_engine;
    GridHost m_host;
    CGridRows m_rows;
    CCuefolioGridModel m_model;
    int m_nFontSize = 20;
    QString m_fontFace;
    bool m_dragSelect = false;
    int m_lastDragRow = -1;
    std::optional<QPoint> m_dropMarker;  // viewport coordinates
    int m_lastDropRow = -1;              // the last marked drop
    int m_lastDropPos = -1;
    int m_foldedCount = 0;
    bool m_unloaded = false;

    mutable std::mutex m_namesLock;
    QString m_listName;      // m_namesLock
    QString m_nextListName;  // m_namesLock

    std::mutex m_queueLock;
    std::deque<Posted> m_queue;  // m_queueLock
    bool m_drainQueued = false;  // m_queueLock
};

}  // namespace playout::grid
