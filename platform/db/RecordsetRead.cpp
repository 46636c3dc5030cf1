// How a set comes by its rows, four ways: at once (open), at its first use (openDeferred), the
// first screen now and the rest by one statement between the event loop's events
// (openStreamed), or in short reads of their own that hold nothing in between (openSliced).
// Each reads through a RowSource (RowSource.h) into the set's store; the two that go on after
// the open are driven by the set's RowFeed (RowFeed.h), which this file answers. The rows of a
// read that ended whole are kept for sharing (RecordsetSnapshot.cpp).

#include "platform/db/DbDetail.h"
#include "platform/db/DbLog.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/db/RecordsetStore.h"
#include "platform/db/RowFeed.h"
#include "platform/db/RowSource.h"
#include "platform/db/TextOrder.h"

namespace portiva
{

using dbdetail::fail;

namespace
{

// How long after a streamed window's opening the rest of its rows are read: its first screen
// is painted within a frame of its showing.
constexpr int firstScreenMs = 16;

} // namespace

std::shared_ptr<Recordset> Recordset::created(std::shared_ptr<Connection> connection,
                                              const QString &sql, const QVariantList &params)
{
    if (!connection)
        fail(closedConnectionText());
    std::shared_ptr<Recordset> rs(new Recordset);
    rs->m_connection = std::move(connection);
    rs->m_sql = sql;
    rs->m_params = params;
    return rs;
}

std::shared_ptr<Recordset> Recordset::open(std::shared_ptr<Connection> connection,
                                           const QString &sql, const QVariantList &params)
{
    std::shared_ptr<Recordset> rs = created(std::move(connection), sql, params);
    rs->load();
    rs->moveTo(rs->m_order.empty() ? At::Eof : At::Row, 0);
    return rs;
}

std::shared_ptr<Recordset> Recordset::openDeferred(std::shared_ptr<Connection> connection,
                                                   const QString &sql, const QVariantList &params,
                                                   const DeferredStart &start)
{
    if (!Connection::changeTracking()) {
        auto rs = open(std::move(connection), sql, params);
        if (!start.sort.isEmpty())
            rs->setSort(start.sort);
        if (start.last && rs->RecordCount() > 0)
            rs->MoveLast();
        return rs;
    }
    if (!connection)
        fail(closedConnectionText());
    dbdetail::Statement check(connection->checkedHandle(), sql);
    check.finalize();
    std::shared_ptr<Recordset> rs = created(std::move(connection), sql, params);
    rs->m_store = std::make_shared<RecordsetStore>();
    rs->m_deferred = true;
    rs->m_start = start;
    rs->holdCurrentSnapshot();
    return rs;
}

std::shared_ptr<Recordset> Recordset::openStreamed(std::shared_ptr<Connection> connection,
                                                   const QString &sql, const QVariantList &params,
                                                   const QString &sortInQuery)
{
    std::shared_ptr<Recordset> rs = created(std::move(connection), sql, params);
    rs->m_sort = sortInQuery;
    rs->m_orderLanguage = listLanguage();
    sqlite3 *db = rs->m_connection->checkedHandle();
    rs->keepUndo();
    std::optional<SnapshotStamp> stamp;
    if (!rs->sharedRows(stamp)) {
        std::unique_ptr<dbdetail::StatementRows> rows = rs->readerOf(db);
        rows->stamp = stamp;
        std::shared_ptr<RecordsetStore> store = rows->store;
        rs->startRead(std::move(rows), std::move(store), firstScreenMs);
    }
    rs->moveTo(rs->m_order.empty() ? At::Eof : At::Row, 0);
    return rs;
}

// The fields and the hidden key as a read at once finds them from sql; the rows from the slices.
std::shared_ptr<Recordset> Recordset::openSliced(std::shared_ptr<Connection> connection,
                                                 const QString &sql, const QString &sliceSql,
                                                 const QVariantList &params,
                                                 const QString &keyColumn, int firstRows)
{
    std::shared_ptr<Recordset> rs = created(std::move(connection), sql, params);
    sqlite3 *db = rs->m_connection->checkedHandle();
    rs->keepUndo();
    std::optional<SnapshotStamp> stamp;
    if (!rs->sharedRows(stamp)) {
        const std::unique_ptr<dbdetail::StatementRows> shape = rs->readerOf(db);
        auto sliced = std::make_unique<dbdetail::SlicedRows>(rs->m_connection, *shape, sliceSql,
                                                             params, keyColumn, firstRows);
        sliced->stamp = stamp;
        rs->startRead(std::move(sliced), shape->store, 0);
    }
    rs->moveTo(rs->m_order.empty() ? At::Eof : At::Row, 0);
    return rs;
}

Recordset::~Recordset()
{
    if (m_undo && m_connection)
        m_connection->forgetTouched(this);
}

// The first use reads the rows as they are now; nobody has seen the set before, so the
// cursor takes its place without a signal.
void Recordset::readDeferred() const
{
    if (!m_deferred)
        return;
    auto *self = const_cast<Recordset *>(this);
    self->keepUndo();
    self->m_deferred = false;
    const std::shared_ptr<RecordsetStore> held = std::move(self->m_held);
    self->load();
    self->m_sort = m_start.sort;
    self->applySort();
    self->m_at = m_order.empty() ? At::Eof : At::Row;
    self->m_pos = m_start.last && !m_order.empty() ? int(m_order.size()) - 1 : 0;
}

// For the accessors a grid calls, which must not throw: a failed read leaves the set empty.
bool Recordset::readDeferredQuietly() const
{
    try {
        readDeferred();
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcDb).noquote() << "Not done: reading a list at its first use (it shows no "
                                     "rows) -"
                                  << e.what();
        return false;
    }
}

bool Recordset::sharedRows(std::optional<SnapshotStamp> &stamp)
{
    stamp = snapshotState();
    return stamp && shareSnapshot(*stamp);
}

// No statement stays open: other workstations and compaction are never blocked by a view.
void Recordset::load()
{
    sqlite3 *db = m_connection->checkedHandle();
    keepUndo();
    std::optional<SnapshotStamp> stamp;
    if (sharedRows(stamp))
        return;
    const std::unique_ptr<dbdetail::StatementRows> rows = readerOf(db);
    rows->stamp = stamp;
    rows->readRest(*rows->store);
    rows->close();
    adopt(rows->store, rows->table);
    keepRowsOf(*rows);
}

std::unique_ptr<dbdetail::StatementRows> Recordset::readerOf(sqlite3 *db) const
{
    // A clone's rows are read-only: they are read without the hidden key.
    return std::make_unique<dbdetail::StatementRows>(db, m_sql, m_params, !m_clone);
}

// The first rows now; the rest, if any, from the event loop after firstMs.
void Recordset::startRead(std::unique_ptr<dbdetail::RowSource> source,
                          std::shared_ptr<RecordsetStore> store, int firstMs)
{
    const bool done = source->readFirst(*store);
    adopt(std::move(store), source->table);
    if (done) {
        source->close();
        keepRowsOf(*source);
        return;
    }
    if (!m_feed) {
        dbdetail::RowFeedTarget &target = *this;
        m_feed = std::make_unique<dbdetail::RowFeed>(target);
    }
    m_feed->start(m_connection, std::move(source), m_store, int(m_order.size()), firstMs);
}

// Rows read whole, with a stamp, are the query's answer: another open of it may share them.
void Recordset::keepRowsOf(const dbdetail::RowSource &source)
{
    if (!source.stamp)
        return;
    m_store->origin = SnapshotOrigin{m_sql, m_params, m_clone, source.table, *source.stamp};
    keepSnapshot();
}

void Recordset::adopt(std::shared_ptr<RecordsetStore> store, const QString &table)
{
    m_table = table;
    m_store = std::move(store);
    m_order.resize(size_t(m_store->slotCount()));
    for (int i = 0; i < int(m_order.size()); ++i)
        m_order[size_t(i)] = i;
    m_pending.assign(size_t(m_store->columnCount()), std::nullopt);
    m_pendingEdit = m_pendingNew = false;
}

// ---------------------------------------------------------------- a read going on

bool Recordset::streaming() const
{
    return m_feed && (m_feed->reading() || m_feed->untold());
}

bool Recordset::reading() const
{
    return m_feed && m_feed->reading();
}

int Recordset::rowsTold() const
{
    return m_feed && m_feed->untold() ? m_feed->toldRows() : int(m_order.size());
}

void Recordset::finishRead() const
{
    if (m_feed)
        m_feed->finish();
}

void Recordset::tellRead()
{
    if (m_feed)
        m_feed->tell();
}

void Recordset::stopRead()
{
    if (m_feed)
        m_feed->stop();
}

// While the rows come in, the set is in query order with nothing deleted: each new slot is the
// next row.
void Recordset::rowsRead()
{
    // What the grid showed before these rows, should the open transaction be rolled back.
    keepUndo();
    for (int slot = int(m_order.size()); slot < m_store->slotCount(); ++slot)
        m_order.push_back(slot);
}

void Recordset::readComplete(const dbdetail::RowSource &source)
{
    keepRowsOf(source);
    // A sort asked for while the rows came in takes its slices now.
    if (m_sortJob)
        scheduleSortSlice();
}

// The rows are not the whole answer: no order is made of them.
void Recordset::readBroken()
{
    dropSort(false);
}

void Recordset::rowsComing(int first, int last)
{
    emit rowsAboutToBeAppended(first, last);
}

void Recordset::tellRows(int first, int last, bool ended)
{
    if (last >= first)
        emit rowsAppended(first, last);
    if (ended)
        emit readEnded();
}

void Recordset::tellFailure(const QString &description)
{
    emit readFailed(description);
}

} // namespace portiva
