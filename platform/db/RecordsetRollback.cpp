// A rolled-back transaction takes back what it wrote from every recordset, not only from the
// file. The program keeps its views for a long time (the main window's until the next reload,
// which a refused action skips; a record window's for its life), and the next action builds on
// what they show: a view still holding a row the file never got would make a retry find it and
// add nothing. So a set keeps what it showed before the transaction first changed its rows, and
// its connection puts that back once the transaction has ended without its commit.

#include "platform/db/Recordset.h"
#include "platform/db/RecordsetStore.h"

#include <sqlite3.h>

namespace portiva
{

void Recordset::keepUndo()
{
    if (m_undo || !m_open || !m_connection)
        return;
    sqlite3 *db = m_connection->handle();
    if (!db || sqlite3_get_autocommit(db))
        return;
    Undo undo;
    undo.unread = !m_store;
    undo.deferred = m_deferred;
    undo.start = m_start;
    undo.held = m_held;
    undo.store = m_store; // shared from now on: a write copies the rows first (detach)
    undo.table = m_table;
    undo.sort = m_sort;
    undo.order = m_order;
    undo.at = m_at;
    undo.pos = m_pos;
    undo.pendingNew = m_pendingNew;
    undo.beforeNewAt = m_beforeNewAt;
    undo.beforeNewPos = m_beforeNewPos;
    m_undo = std::move(undo);
    m_connection->noteTouched(this);
}

// Rows read inside the transaction may hold what it wrote: they are read again from the file
// at the next use, as a deferred set reads them, in the same sort, from the first row.
void Recordset::rollBack()
{
    std::optional<Undo> undo = std::exchange(m_undo, std::nullopt);
    if (!undo || !m_open)
        return;
    emit aboutToReset();
    stopRead();
    m_pendingEdit = m_pendingNew = false;
    if (undo->unread || undo->deferred) {
        m_deferred = true;
        m_start = undo->deferred ? undo->start : DeferredStart{m_sort, false};
        m_held = undo->deferred ? undo->held : nullptr;
        m_store = std::make_shared<RecordsetStore>();
        m_table.clear();
        m_order.clear();
        m_pending.clear();
        m_at = At::Eof;
        m_pos = 0;
    } else {
        m_deferred = false;
        m_store = std::move(undo->store);
        m_table = undo->table;
        m_sort = undo->sort;
        m_order = std::move(undo->order);
        m_at = undo->at;
        m_pos = undo->pos;
        // The new row was the caller's until the transaction wrote it: neither is kept.
        if (undo->pendingNew && !m_order.empty()) {
            m_order.pop_back();
            m_at = undo->beforeNewAt;
            m_pos = undo->beforeNewPos;
        }
        m_pending.assign(size_t(m_store->columnCount()), std::nullopt);
    }
    emit reset();
    emit currentChanged();
}

} // namespace portiva
