// A streamed read: the list windows of a site with a million rows show their first screen at
// once and take in the rest between the event loop's events. The rows are read by one
// statement, kept open until its last row, so they are one snapshot as a read at once is.
// That statement holds the file's shared lock meanwhile; OpenReads (RowRead.h) keeps this
// process's own writers from waiting on it. A sliced read takes its rows the same way in short
// reads of their own, each after the last key read, and holds nothing between them: for a list
// read again behind the one on show, which this workstation's writes must not wait for.

#include "platform/db/DbDetail.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/db/RecordsetStore.h"
#include "platform/db/RowRead.h"
#include "platform/db/TextOrder.h"
#include "platform/vb/Error.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <sqlite3.h>
#include <vector>

namespace portiva
{

namespace
{

// Enough for any first screen.
constexpr int firstSliceRows = 256;
// Each later slice steps this long, so a key or a paint waits no longer than that.
constexpr qint64 sliceBudgetNs = 12'000'000;
// How long after a streamed window's opening its first screen is painted: one frame.
constexpr int firstScreenMs = 16;
// The grid hears of new rows this often: each time it lays out and paints its scroll bar and
// row headings again, which at every slice would add a third to the time of the whole read.
constexpr qint64 tellEveryMs = 100;

std::vector<Recordset *> &openReads()
{
    static std::vector<Recordset *> reads;
    return reads;
}

QString descriptionOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &e) {
        return e.description();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

namespace dbdetail
{

bool RowRead::readRows(RecordsetStore &into, int maxRows, qint64 budgetNs)
{
    QElapsedTimer clock;
    if (budgetNs > 0)
        clock.start();
    sqlite3_stmt *st = statement.get();
    const int columns = into.columnCount();
    const int first = keyed ? 1 : 0;
    for (int n = 0; n < maxRows; ++n) {
        if (!statement.step())
            return true;
        Cell *cells = into.appendSlot(keyed ? sqlite3_column_int64(st, 0) : 0);
        for (int c = 0; c < columns; ++c)
            into.setFromColumn(cells[c], st, c + first);
        if (budgetNs > 0 && (n & 31) == 31 && clock.nsecsElapsed() >= budgetNs)
            return false;
    }
    return false;
}

bool SlicedRead::readSlice(sqlite3 *db, RecordsetStore &into, qint64 budgetNs)
{
    QElapsedTimer clock;
    clock.start();
    Statement st(db, sliceSql);
    sqlite3_stmt *raw = st.get();
    const int columns = into.columnCount();
    const int first = keyed ? 1 : 0;
    const QString keyName = into.fields[size_t(keyColumn)].name;
    if (sqlite3_column_count(raw) != columns + first)
        fail(keyOrderRefusedText(keyName));
    QVariantList values = params;
    values << last << rows;
    st.bind(values);
    int read = 0;
    bool stopped = false; // at the budget, before the statement's last row
    while (!stopped && st.step()) {
        // A key that did not go up would read the same rows again, without end.
        const qint64 key = sqlite3_column_int64(raw, keyColumn + first);
        if (sqlite3_column_type(raw, keyColumn + first) != SQLITE_INTEGER || key <= last)
            fail(keyOrderRefusedText(keyName));
        Cell *cells = into.appendSlot(keyed ? sqlite3_column_int64(raw, 0) : 0);
        for (int c = 0; c < columns; ++c)
            into.setFromColumn(cells[c], raw, c + first);
        last = key;
        ++read;
        // Rows far apart in the file cost more than the last slice's: the budget holds anyway.
        stopped = budgetNs > 0 && (read & 15) == 0 && clock.nsecsElapsed() >= budgetNs;
    }
    st.finalize();
    const bool done = !stopped && read < rows;
    if (budgetNs > 0 && read > 0) {
        const qint64 spent = std::max<qint64>(clock.nsecsElapsed(), 1);
        rows = int(std::clamp<qint64>(qint64(read) * budgetNs / spent, 64, 65536));
    }
    return done;
}

void OpenReads::add(Recordset *rs)
{
    openReads().push_back(rs);
}

void OpenReads::remove(Recordset *rs)
{
    auto &reads = openReads();
    reads.erase(std::remove(reads.begin(), reads.end(), rs), reads.end());
}

bool OpenReads::finishAll(sqlite3 *waiting)
{
    // Reading the rest never waits for a lock (the shared one is held already); the guard only
    // keeps a wait met inside such a read from starting over.
    static bool finishing = false;
    if (finishing)
        return false;
    finishing = true;
    bool finished = false;
    const std::vector<Recordset *> reads = openReads();
    for (Recordset *rs : reads) {
        if (rs->m_connection->handle() != waiting) {
            rs->readRest();
            finished = true;
        }
    }
    finishing = false;
    return finished;
}

void OpenReads::finishOn(sqlite3 *db)
{
    if (!db)
        return;
    const std::vector<Recordset *> reads = openReads();
    for (Recordset *rs : reads) {
        if (rs->m_connection && rs->m_connection->handle() == db)
            rs->readRest();
    }
}

} // namespace dbdetail

std::shared_ptr<Recordset> Recordset::openStreamed(std::shared_ptr<Connection> connection,
                                                   const QString &sql, const QVariantList &params,
                                                   const QString &sortInQuery)
{
    std::shared_ptr<Recordset> rs = created(std::move(connection), sql, params);
    rs->m_sort = sortInQuery;
    rs->m_orderLanguage = listLanguage();
    rs->startStream();
    rs->moveTo(rs->m_order.empty() ? At::Eof : At::Row, 0);
    return rs;
}

// As load() reads, with the same stamp and the same sharing, but only the first slice now.
void Recordset::startStream()
{
    sqlite3 *db = m_connection->checkedHandle();
    keepUndo();
    const std::optional<SnapshotStamp> stamp = snapshotState();
    if (stamp && shareSnapshot(*stamp))
        return;
    auto read = std::make_unique<dbdetail::RowRead>(startRead(db));
    read->stamp = stamp;
    const bool done = read->readRows(*read->store, firstSliceRows);
    adopt(std::move(read->store), read->table);
    if (done) {
        closeRead(*read, *m_store);
        if (stamp)
            keepSnapshot();
        return;
    }
    m_stream = std::move(read);
    m_announced = int(m_order.size());
    m_toldAt.start();
    dbdetail::OpenReads::add(this);
    // The window shows the rows read so far before the rest are read: its first paint comes
    // within a frame of its showing, so the next slice waits that long.
    scheduleSlice(firstScreenMs);
}

std::shared_ptr<Recordset> Recordset::openSliced(std::shared_ptr<Connection> connection,
                                                 const QString &sql, const QString &sliceSql,
                                                 const QVariantList &params,
                                                 const QString &keyColumn, int firstRows)
{
    std::shared_ptr<Recordset> rs = created(std::move(connection), sql, params);
    rs->startSliced(sliceSql, keyColumn, firstRows);
    rs->moveTo(rs->m_order.empty() ? At::Eof : At::Row, 0);
    return rs;
}

// The fields and the hidden key as load() finds them from sql; the rows from the slices.
void Recordset::startSliced(const QString &sliceSql, const QString &keyColumn, int firstRows)
{
    sqlite3 *db = m_connection->checkedHandle();
    keepUndo();
    const std::optional<SnapshotStamp> stamp = snapshotState();
    if (stamp && shareSnapshot(*stamp))
        return;
    dbdetail::RowRead shape = startRead(db);
    shape.statement.finalize();
    auto sliced = std::make_unique<dbdetail::SlicedRead>();
    sliced->keyed = shape.keyed;
    sliced->table = shape.table;
    sliced->sliceSql = shape.keyed ? dbdetail::withHiddenKey(sliceSql, shape.table) : sliceSql;
    sliced->params = m_params;
    sliced->stamp = stamp;
    sliced->rows = std::max(1, firstRows);
    sliced->keyColumn = -1;
    for (int c = 0; c < int(shape.store->fields.size()); ++c) {
        if (shape.store->fields[size_t(c)].name.compare(keyColumn, Qt::CaseInsensitive) == 0)
            sliced->keyColumn = c;
    }
    if (sliced->keyColumn < 0)
        dbdetail::fail(unknownFieldText(keyColumn));
    // The first slice holds its rows whatever they take, as a read at once would (a caller may
    // count on a short list being whole at once); the later ones keep to the budget.
    const bool done = sliced->readSlice(db, *shape.store, 0);
    sliced->rows = firstSliceRows;
    adopt(std::move(shape.store), shape.table);
    m_sliced = std::move(sliced);
    if (done) {
        completeStream();
        return;
    }
    m_announced = int(m_order.size());
    m_toldAt.start();
    scheduleSlice();
}

// The next rows of a streamed or sliced read, for up to budgetNs (0: every row left, a sliced
// read by one statement); true once the last row is read.
bool Recordset::readMore(qint64 budgetNs)
{
    keepUndo();
    bool done = false;
    if (m_stream) {
        done = m_stream->readRows(*m_store, std::numeric_limits<int>::max(), budgetNs);
    } else {
        if (budgetNs == 0)
            m_sliced->rows = std::numeric_limits<int>::max();
        done = m_sliced->readSlice(m_connection->checkedHandle(), *m_store, budgetNs);
    }
    takeNewSlots();
    return done;
}

// While the statement is open, one slice is always waiting in the event loop; a read ended
// elsewhere without signals is told of by that slice.
void Recordset::scheduleSlice(int afterMs)
{
    QTimer::singleShot(afterMs, this, &Recordset::readSlice);
}

void Recordset::readSlice()
{
    if (m_stream || m_sliced) {
        try {
            if (readMore(sliceBudgetNs))
                completeStream();
            else
                scheduleSlice();
        } catch (...) {
            takeNewSlots();
            failStream(std::current_exception());
        }
    }
    if (!(m_stream || m_sliced) || m_toldAt.elapsed() >= tellEveryMs)
        announceRows();
    tellFailure();
}

// Without a signal: called from inside another statement's wait, or before a connection
// closes; the waiting slice tells of the rows.
void Recordset::readRest()
{
    if (!m_stream && !m_sliced)
        return;
    try {
        readMore(0);
        completeStream();
    } catch (...) {
        takeNewSlots();
        failStream(std::current_exception());
    }
}

// For an operation on the whole set: every row read and told of, or the read's failure
// thrown (the caller shows it, so no readFailed follows).
void Recordset::finishStream() const
{
    auto *self = const_cast<Recordset *>(this);
    self->readRest();
    self->announceRows();
    if (m_readError) {
        self->m_failureTold = true;
        std::rethrow_exception(m_readError);
    }
}

void Recordset::abandonStream()
{
    if (m_stream) {
        dbdetail::OpenReads::remove(this);
        m_stream.reset();
    }
    m_sliced.reset();
    m_announced = -1;
    m_readError = nullptr;
    m_failureTold = false;
}

// The last row is read: the statement goes, and the rows are kept for sharing as load()
// keeps them.
void Recordset::completeStream()
{
    if (m_sliced) {
        const std::unique_ptr<dbdetail::SlicedRead> sliced = std::move(m_sliced);
        if (sliced->stamp) {
            m_store->origin =
                SnapshotOrigin{m_sql, m_params, m_clone, sliced->table, *sliced->stamp};
            keepSnapshot();
        }
    } else {
        const bool stamped = m_stream->stamp.has_value();
        closeRead(*m_stream, *m_store);
        dbdetail::OpenReads::remove(this);
        m_stream.reset();
        if (stamped)
            keepSnapshot();
    }
    // A sort asked for while the rows came in takes its slices now.
    if (m_sortJob)
        scheduleSortSlice();
}

// No half answer passes for the whole one: the rows read stay for the grid, the failure is
// kept for every later operation on the whole set, and the statement goes.
void Recordset::failStream(std::exception_ptr failure)
{
    m_readError = std::move(failure);
    m_failureTold = false;
    dbdetail::OpenReads::remove(this);
    m_stream.reset();
    m_sliced.reset();
    // The rows are not the whole answer: no order is made of them.
    dropSort(false);
}

// While the rows stream in, the set is in query order with nothing deleted: each new slot
// is the next row.
void Recordset::takeNewSlots()
{
    for (int slot = int(m_order.size()); slot < m_store->slotCount(); ++slot)
        m_order.push_back(slot);
}

void Recordset::announceRows()
{
    if (m_announced < 0)
        return;
    const int first = m_announced;
    const int last = int(m_order.size()) - 1;
    if (last >= first)
        emit rowsAboutToBeAppended(first, last);
    m_announced = (m_stream || m_sliced) ? last + 1 : -1;
    m_toldAt.start();
    if (last >= first)
        emit rowsAppended(first, last);
    if (m_announced < 0 && !m_readError)
        emit readEnded();
}

void Recordset::tellFailure()
{
    if (!m_readError || m_failureTold)
        return;
    m_failureTold = true;
    emit readFailed(descriptionOf(m_readError));
}

} // namespace portiva
