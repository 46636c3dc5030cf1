/*
 * Shows a recordset as a table through a RecordsetModel and keeps the view's current row and the
 * recordset's cursor in step in both directions. The model announces cursor moves with
 * currentRowChanged, and followCursor moves the selection to match. An operator's move reaches
 * currentChanged, which asks the model to move the cursor and, if the pending write is refused,
 * brings the view back to the recordset's row later. Widths given in twips are kept per column in
 * pixels, widened only for headings, and forgotten when another recordset is bound.
 */
#include "platform/ui/DataGrid.h"

#include "platform/db/Recordset.h"
#include "platform/dialogs/Guard.h"
#include "platform/ui/CountingScope.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>

namespace portiva
{

namespace
{

// 1440 twips make an inch: at 96 dpi a 1440-twip width is 96 pixels, and a 100-pixel section reads
// back as 1500 twips.
constexpr double twipsPerInch = 1440.0;

} // namespace

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), m_model(new RecordsetModel(this))
{
    setModel(m_model);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // A heading click is a command to the window (usually a sort); it must not select the
    // column or move the current cell.
    QObject::disconnect(horizontalHeader(), SIGNAL(sectionPressed(int)), this, nullptr);
    QObject::disconnect(horizontalHeader(), SIGNAL(sectionEntered(int)), this, nullptr);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::headClick);
    connect(m_model, &RecordsetModel::currentRowChanged, this, &DataGrid::followCursor);
    // Signal-to-signal: the model's write failures leave as the grid's own writeFailed.
    connect(m_model, &RecordsetModel::writeFailed, this, &DataGrid::writeFailed);
    // Another recordset starts with the grid's own widths.
    connect(m_model, &RecordsetModel::recordsetChanged, this, [this] { m_givenWidths.clear(); });
}

bool DataGrid::setRecordset(std::shared_ptr<Recordset> recordset)
{
    return m_model->setRecordset(std::move(recordset));
}

void DataGrid::setColumnCaption(int column, const QString &caption)
{
    m_model->setHeaderText(column, caption);
    fitHeading(column);
}

// A width given in twips is the column's unless its heading needs more; a column the window
// gave no width keeps the grid's and only grows for its heading.
void DataGrid::fitHeading(int column)
{
    QHeaderView *header = horizontalHeader();
    if (column < 0 || column >= header->count())
        return;
    const QString text = m_model->headerData(column, Qt::Horizontal).toString();
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // The heading's text plus the header margin on both sides: 80 pixels of text with a margin of
    // 4 needs 88.
    const int needed = header->fontMetrics().horizontalAdvance(text) + 2 * margin;
    const auto given = m_givenWidths.constFind(column);
    if (given != m_givenWidths.constEnd())
        header->resizeSection(column, qMax(*given, needed));
    else
        growColumn(column, needed);
}

void DataGrid::growColumn(int column, int pixels)
{
    // Only ever widens, so a later, shorter text never narrows the column.
    if (horizontalHeader()->sectionSize(column) < pixels)
        horizontalHeader()->resizeSection(column, pixels);
}

double DataGrid::columnWidthTwips(int column) const
{
    return horizontalHeader()->sectionSize(column) * twipsPerInch / logicalDpiX();
}

void DataGrid::setColumnWidthTwips(int column, double twips)
{
    // Rounded to whole pixels: 2000 twips at 96 dpi is 133.3, stored as 133.
    m_givenWidths.insert(column, qRound(twips * logicalDpiX() / twipsPerInch));
    fitHeading(column);
}

void DataGrid::fitColumnToText(int column, const QString &text)
{
    if (column < 0 || column >= horizontalHeader()->count())
        return;
    // The cell's text margins on each side, and the grid line.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    growColumn(column, fontMetrics().horizontalAdvance(text) + 2 * margin + 1);
}

void DataGrid::followCursor(int row)
{
    // m_following stays raised while this runs, so the currentChanged these selection moves cause
    // is not taken for an operator's move.
    CountingScope following(m_following);
    const QModelIndex current = currentIndex();
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
        return;
    }
    // The cursor only names a row: the current column is kept, or column 0 when there is no
    // current cell.
    const int column = current.isValid() ? current.column() : 0;
    const QModelIndex target = m_model->index(row, column);
    if (target != current) {
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
        scrollTo(target);
    } else if (!selectionModel()->isRowSelected(row, {})) {
        selectionModel()->select(target,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// After a refused move the view goes back to the recordset's row once the click or key that
// moved it has been handled completely.
void DataGrid::returnToCursor()
{
    // A zero timeout runs this from the event loop, after the current event has finished.
    QTimer::singleShot(0, this, [this] { followCursor(m_model->currentRow()); });
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Only a move the operator made: not one caused by followCursor or a change the model is
    // taking in, nor one to the row already current.
    if (!m_following && !m_model->isFollowing() && current.isValid() &&
        current.row() != m_model->currentRow()) {
        if (!m_model->setCurrentRow(current.row())) {
            returnToCursor();
            return;
        }
    }
    if (current.isValid() &&
        (current.row() != previous.row() || current.column() != previous.column())) {
        emit rowColChange();
    }
}

void DataGrid::deleteCurrentRow()
{
    std::shared_ptr<Recordset> rs = recordset();
    // The new-row line holds no record to delete.
    if (!rs || m_model->isNewRowLine(currentIndex().row())) {
        return;
    }
    try {
        // A new row not yet written is dropped instead of deleted.
        if (m_model->currentRowIsNew()) {
            m_model->cancelPending();
            return;
        }
        // False when the pending edit could not be written (the model has reported it). The cursor
        // stays in the deleted row's gap, so MoveNext reaches the following row.
        if (m_model->deleteCurrent() && !rs->EOF() && !rs->BOF()) {
            rs->MoveNext();
        }
    } catch (const std::exception &e) {
        emit writeFailed(errorDescription(e));
    }
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Delete outside an open editor, which would otherwise take the key for its text.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier &&
        state() != QAbstractItemView::EditingState && m_model->allowDelete()) {
        deleteCurrentRow();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace portiva
