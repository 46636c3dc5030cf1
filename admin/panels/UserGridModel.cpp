/*
 * Presents one shared Recordset to the user grid as a flat table. The constructor relays each
 * change signal of the recordset to the matching begin or end notification of the model, so views
 * follow resets, single-row inserts and removals, bulk appends and edits without the model keeping
 * its own copy of the rows. Counts and cells are read live from the recordset, and a closed
 * recordset reports no rows and no columns. Captions and alignments are per-column overrides kept
 * in maps, and showColumns can cap how many fields appear.
 */
#include "admin/panels/UserGridModel.h"

#include "platform/db/Recordset.h"

#include <algorithm>

namespace portiva
{

UserGridModel::UserGridModel(std::shared_ptr<Recordset> list, QObject *parent)
    : QAbstractTableModel(parent), m_list(std::move(list))
{
    // Each change of the list is passed on before it is made and after, so that the views can
    // still read the rows as they were.
    Recordset *rs = m_list.get();
    connect(rs, &Recordset::aboutToReset, this, &UserGridModel::beginResetModel);
    connect(rs, &Recordset::reset, this, &UserGridModel::endResetModel);
    connect(rs, &Recordset::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(rs, &Recordset::rowInserted, this, &UserGridModel::endInsertRows);
    connect(rs, &Recordset::rowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    connect(rs, &Recordset::rowRemoved, this, &UserGridModel::endRemoveRows);
    connect(rs, &Recordset::rowsAboutToBeAppended, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(rs, &Recordset::rowsAppended, this, &UserGridModel::endInsertRows);
    connect(rs, &Recordset::rowChanged, this, [this](int row) {
        // A change reported for a row outside the current count, for example row 5 of a 3-row
        // list, is dropped rather than sent to the views.
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void UserGridModel::setCaption(int column, const QString &caption)
{
    // A caption can be set for a column that is not shown yet; it appears once that column does.
    m_captions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void UserGridModel::setAlignment(int column, Qt::Alignment alignment)
{
    m_alignments[column] = alignment;
}

void UserGridModel::showColumns(int count)
{
    // A new column count is announced as a full reset, so views drop their columns and read them
    // all again.
    beginResetModel();
    m_shownColumns = count;
    endResetModel();
}

int UserGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_list->isOpen() ? 0 : m_list->rowCount();
}

int UserGridModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_list->isOpen())
        return 0;
    const int fields = m_list->fieldCount();
    // -1 means no cap: with 9 fields, showColumns(7) gives 7 columns, while showColumns(12) still
    // gives 9.
    return m_shownColumns >= 0 ? std::min(fields, m_shownColumns) : fields;
}

QVariant UserGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_list->cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && m_alignments.contains(index.column()))
        return QVariant::fromValue(m_alignments.value(index.column()) | Qt::AlignVCenter);
    return {};
}

QVariant UserGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (m_captions.contains(section))
        return m_captions.value(section);
    // With no caption set, the field's name is the caption; past the field count, or on a closed
    // list, the header is empty.
    return m_list->isOpen() && section < m_list->fieldCount() ? m_list->fieldName(section)
                                                              : QVariant();
}

} // namespace portiva
