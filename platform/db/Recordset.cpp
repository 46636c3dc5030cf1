#include "platform/db/Recordset.h"

#include "platform/db/DbDetail.h"
#include "platform/db/DbTexts.h"
#include "platform/db/RecordsetStore.h"
#include "platform/db/RowFeed.h"

namespace portiva
{

using dbdetail::fail;

bool Recordset::isReadOnly() const
{
    readDeferredQuietly();
    return m_table.isEmpty();
}

void Recordset::checkRows() const
{
    readDeferred();
    if (!m_open)
        fail(closedRowsText());
}

void Recordset::checkOpen() const
{
    checkRows();
    finishRead();
    finishSort();
}

std::shared_ptr<Connection> Recordset::writableConnection() const
{
    if (!m_connection || !m_connection->isOpen())
        fail(closedConnectionText());
    m_connection->refuseAfterRollback();
    // Another set still reading on this connection reads its rest first: a write in between
    // would reach the part of its answer not read yet.
    dbdetail::OpenReads::finishOn(m_connection->handle());
    return m_connection;
}

void Recordset::detach()
{
    if (m_store.use_count() > 1)
        m_store = std::make_shared<RecordsetStore>(*m_store);
    // Edited rows are no longer the query's result: no later open may share them.
    m_store->origin.reset();
}

// ---------------------------------------------------------------- whole set

std::shared_ptr<Recordset> Recordset::Clone() const
{
    checkOpen();
    std::shared_ptr<Recordset> copy(new Recordset);
    copy->m_connection = m_connection;
    copy->m_sql = m_sql;
    copy->m_params = m_params;
    copy->m_clone = true;
    copy->m_sort = m_sort;
    copy->m_store = m_store; // shared until either side writes (see detach)
    copy->m_order = m_order;
    copy->m_orderLanguage = m_orderLanguage;
    if (m_pendingNew && !copy->m_order.empty())
        copy->m_order.pop_back();
    copy->m_pending.assign(m_pending.size(), std::nullopt);
    copy->m_at = copy->m_order.empty() ? At::Eof : At::Row;
    copy->m_pos = 0;
    // Rows the open transaction wrote or read: a rollback has the clone read them again.
    if (m_undo) {
        copy->keepUndo();
        if (copy->m_undo)
            copy->m_undo->unread = true;
    }
    return copy;
}

void Recordset::Requery()
{
    keepUndo();
    m_deferred = false; // read below in any case
    m_held.reset();
    // A sort not applied yet is applied to the rows read below.
    dropSort(true);
    // Read below in any case, from the first row, as the database stands now.
    stopRead();
    checkOpen();
    writableConnection();
    dropPending();
    {
        // Told after in any case: a read that fails leaves the rows as they were.
        emit aboutToReset();
        const ResetNotice told{*this};
        load();
        applySort();
    }
    moveTo(m_order.empty() ? At::Eof : At::Row, 0);
}

void Recordset::Close()
{
    m_deferred = false;
    m_held.reset();
    dropSort(false);
    // The rows go in any case: the statement is finalized, the rest never read.
    stopRead();
    checkOpen();
    emit aboutToReset();
    m_pendingEdit = m_pendingNew = false;
    m_open = false;
    m_order.clear();
    m_store = std::make_shared<RecordsetStore>();
    emit reset();
}

} // namespace portiva
