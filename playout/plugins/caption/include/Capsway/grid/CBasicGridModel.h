#pragma once
// The table adapter over a content list's rows (CBasicGridRows): the grid window shows it and its
// editors write through it. It owns the rows; every change of them goes through here so that the
// view hears of it. Threads: GUI thread only.
#include "Capsway/grid/CBasicGridRows.h"

#include <QAbstractTableModel>

#include <array>

namespace capsway {

class CBasicGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CBasicGridModel(QObject* parent = nullptr);

    const CBasicGridRows& Rows() const noexcept { return m_rows; }
    // The mode resets the rows' column rules and the default headings.
    void SetMode(int mode);
    int Mode() const noexcept { return m_rows.Mode(); }

    void AddEmptyRow();
    void AddContentRow(const QString& content, const QString& importPath, int value);
    void SetAllRows(const QStringList& contents, const QStringList& importPaths, const std::vector<int>& values);
    // Removes a row; false for an index outside the grid. Asks for the notice when removed.
    bool DeleteRow(int row);
    void RenumberRows(int first);
    void ClearModified() noexcept { m_rows.ClearModified(); }
    void BeginEdit(int row) { m_rows.BeginEdit(row); }
    // A file chosen with a row's browse button (column 2).
    void ChooseImport(int row, const QString& path);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

signals:
    // The rows differ from what the dialog last applied: the dialog's change notice
    // (WM_CTRL_GRID_CHANGED, 2029). Sent again for every change until the dialog clears the flag.
    void GridChanged();

private:
    void RowChanged(int row);

    CBasicGridRows m_rows;
    std::array<QString, kGridColumnCount> m_headings;
};

}  // namespace capsway
