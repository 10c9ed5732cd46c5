#pragma once
// The table adapter between the content list grid's rows (ContentGridRows, owned by the panel's
// form) and the grid window. Every change of the rows while a view shows them goes through here, so
// that the view hears of it. GUI thread only.
#include "Propwell/ContentGridRows.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>

namespace propwell {

// The text of a text number (the host's LoadStringW).
using TextSource = std::function<QString(unsigned int id)>;

class ContentGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    ContentGridModel(ContentGridRows& rows, TextSource texts, QObject* parent = nullptr);

    const ContentGridRows& Rows() const noexcept { return m_rows; }
    // Runs a change of the rows made by their owner (an object shown) as one reset of the table;
    // the column 4 header follows the kind.
    void ResetAround(const std::function<void()>& change);
    void TrimRows(int count);
    void AddItemRow(int value, int mode);
    // See ContentGridRows::DeleteSelectedRow; the numbers below the removed row follow.
    int DeleteSelectedRow(std::optional<int> selected);
    // The browse button of a row chose a file.
    bool ChooseFile(int row, const QString& path);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ContentGridRows& m_rows;
    TextSource m_texts;
};

}  // namespace propwell
