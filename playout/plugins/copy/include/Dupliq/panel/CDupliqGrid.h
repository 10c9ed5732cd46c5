#pragma once
// The seven-row progress grid of one server: a read-only QTableView over CDupliqGridModel, rows 3
// and 5 drawn as bars by CProgressItem. Clicks are swallowed. GUI thread only.
#include "Dupliq/copy/CopyProgressInfo.h"
#include "Dupliq/panel/DupliqRules.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>

class CDupliqGridModel final : public QAbstractTableModel {
public:
    static constexpr int kRows = 7;
    static constexpr int kCurrentPercentRow = 3;
    static constexpr int kOverallPercentRow = 5;
    static constexpr int kPercentRole = Qt::UserRole + 1;  // rows 3 and 5: 0..100

    explicit CDupliqGridModel(const dupliq::TextLoader& load, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void SetRecord(const CopyProgressInfo& info);  // rows 0, 1, 2, 4, 6 as texts, 3 and 5 as values
    void SetFileCount(int toCopy, int total);       // row 0 only (a check)
    void Clear();
    QString Value(int row) const { return m_values[static_cast<std::size_t>(row)]; }
    int Percent(int row) const { return row == kCurrentPercentRow ? m_currentPercent : row == kOverallPercentRow ? m_overallPercent : 0; }

private:
    std::array<QString, kRows> m_labels;
    std::array<QString, kRows> m_values;
    int m_currentPercent = 0;
    int m_overallPercent = 0;
};

// Draws a percent cell: the bar in the cell less the width of "100%", the "%d%%" text right-aligned
// in a strip as wide as "100%".
class CProgressItem final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

class CDupliqGrid final : public QTableView {
public:
    CDupliqGrid(const dupliq::TextLoader& load, QWidget* parent = nullptr);
    CDupliqGridModel& Model() { return m_model; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CDupliqGridModel m_model;
    CProgressItem m_delegate;
};

namespace dupliq {
// The separator above a server block: dark fill with a lighter line across its middle.
class CLineStatic final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};
}  // namespace dupliq
