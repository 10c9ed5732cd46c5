#pragma once
// The thin Qt adapter over the grid's rows: data() only reads what the row messages computed.
// Edits go to the grid's handler, which asks the controller; a refused or invalid edit leaves the
// cell's old text in place. GUI thread only.
#include "Cuefolio/grid/CGridRows.h"

#include <QAbstractTableModel>

#include <functional>

namespace playout::grid {

class CCuefolioGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using EditHandler = std::function<bool(int row, int column, const QVariant& value)>;

    CCuefolioGridModel(CGridRows& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void SetHeaders(const QStringList& headers);  // columns 1..13
    void SetEditHandler(EditHandler handler) { m_onEdit = std::move(handler); }
    void RowsChanged(const RowSpan& span);

    // Structural changes, bracketing the rows' own operations.
    void BeginInsert(int first, int last) { beginInsertRows({}, first, last); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(int row) { beginRemoveRows({}, row, row); }
    void EndRemove() { endRemoveRows(); }
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }

private:
    CGridRows& m_rows;
    QStringList m_headers;
    EditHandler m_onEdit;
};

}  // namespace playout::grid
