// The cursor: where the set stands among its rows in their current order, and the moves that
// the program's procedures and the grid make. While a streamed read goes on, the cursor stands
// on a row read (an empty answer is read whole at once), so BOF and EOF are never true for rows
// not read yet.

#include "platform/db/DbDetail.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/db/RecordsetStore.h"

namespace portiva
{

using dbdetail::fail;

bool Recordset::BOF() const
{
    checkRows();
    return m_at == At::Bof || (m_order.empty() && m_at != At::Deleted);
}

bool Recordset::EOF() const
{
    checkRows();
    return m_at == At::Eof || (m_order.empty() && m_at != At::Deleted);
}

void Recordset::moveTo(At at, int pos)
{
    m_at = at;
    m_pos = at == At::Row || at == At::Deleted ? pos : 0;
    emit currentChanged();
}

void Recordset::MoveFirst()
{
    checkRows();
    dropPending();
    if (m_order.empty())
        leaveEmptiedSet();
    else
        moveTo(At::Row, 0);
}

void Recordset::MoveLast()
{
    checkOpen();
    dropPending();
    if (m_order.empty())
        leaveEmptiedSet();
    else
        moveTo(At::Row, int(m_order.size()) - 1);
}

// A set with no rows left has nowhere to go; only the gap its last row (or an unwritten new
// row) left behind is given up, so that BOF and EOF hold and a "Do Until EOF" loop ends.
void Recordset::leaveEmptiedSet()
{
    if (m_at == At::Deleted)
        moveTo(At::Eof, 0);
}

void Recordset::MoveNext()
{
    checkRows();
    if (m_at == At::Eof || (m_order.empty() && m_at != At::Deleted))
        fail(noCurrentRowText());
    dropPending();
    int next = 0;
    if (m_at == At::Row)
        next = m_pos + 1;
    else if (m_at == At::Deleted)
        next = m_pos;
    // Past the rows read, only the rest of the answer can tell whether there is a next row; a
    // row read but not told of yet is told of first, so the grid has it.
    if (!wholeKnown() && next >= rowCount()) {
        if (next < int(m_order.size()))
            tellRead();
        else
            finishRead();
    }
    const int n = int(m_order.size());
    if (next >= n)
        moveTo(At::Eof, 0);
    else
        moveTo(At::Row, next);
}

void Recordset::MovePrevious()
{
    checkRows();
    if (m_at == At::Bof || (m_order.empty() && m_at != At::Deleted))
        fail(noCurrentRowText());
    dropPending();
    const int n = int(m_order.size());
    const int previous = m_at == At::Eof ? n - 1 : m_pos - 1;
    if (previous < 0)
        moveTo(At::Bof, 0);
    else
        moveTo(At::Row, previous);
}

int Recordset::RecordCount() const
{
    checkOpen();
    return int(m_order.size());
}

int Recordset::AbsolutePosition() const
{
    checkRows();
    switch (m_at) {
    case At::Row:
        return m_pos + 1;
    case At::Deleted:
        return -1;
    case At::Bof:
        return -2;
    default:
        return m_order.empty() ? -2 : -3;
    }
}

void Recordset::setAbsolutePosition(int position)
{
    checkOpen();
    if (position < 1 || position > int(m_order.size()))
        fail(noCurrentRowText());
    moveToPosition(position - 1);
}

void Recordset::moveToPosition(int row)
{
    if (!(m_at == At::Row && m_pos == row))
        dropPending();
    moveTo(At::Row, row);
}

int Recordset::Bookmark() const
{
    checkRows();
    if (m_at == At::Deleted)
        fail(deletedRowText());
    return currentSlot();
}

void Recordset::setBookmark(int bookmark)
{
    checkOpen();
    if (bookmark < 0 || bookmark >= m_store->slotCount())
        fail(noCurrentRowText());
    for (int i = 0; i < int(m_order.size()); ++i) {
        if (m_order[size_t(i)] == bookmark) {
            if (!(m_at == At::Row && m_pos == i))
                dropPending();
            moveTo(At::Row, i);
            return;
        }
    }
    fail(deletedRowText());
}

int Recordset::currentSlot() const
{
    if (m_at == At::Deleted)
        fail(deletedRowText());
    if (m_at != At::Row || m_pos >= int(m_order.size()))
        fail(noCurrentRowText());
    return m_order[size_t(m_pos)];
}

int Recordset::rowOfCurrent() const
{
    readDeferredQuietly();
    return m_open && m_at == At::Row ? m_pos : -1;
}

void Recordset::moveToRow(int row)
{
    checkRows();
    // A row the grid shows is there to move to: the move waits neither for the rest of a read
    // nor for a sort under way.
    if (row >= 0 && row < rowCount())
        moveToPosition(row);
    else
        setAbsolutePosition(row + 1);
}

} // namespace portiva
