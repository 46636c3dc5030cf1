// The rows of a streamed read come by one statement, kept open until its last row, so they are
// one snapshot as a read at once is; that statement holds the file's shared lock meanwhile, and
// OpenReads keeps this process's own writers from waiting on it. A sliced read takes its rows
// the same way in short reads of their own and holds nothing between them.

#include "platform/db/RowFeed.h"

#include "platform/db/Connection.h"
#include "platform/vb/Error.h"

#include <QTimer>
#include <algorithm>
#include <vector>

namespace portiva::dbdetail
{

namespace
{

// Each later slice steps this long, so a key or a paint waits no longer than that.
constexpr qint64 sliceBudgetNs = 12'000'000;
// The grid hears of new rows this often: each time it lays out and paints its scroll bar and
// row headings again, which at every slice would add a third to the time of the whole read.
constexpr qint64 tellEveryMs = 100;

std::vector<RowFeed *> &openFeeds()
{
    static std::vector<RowFeed *> feeds;
    return feeds;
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

RowFeed::~RowFeed()
{
    OpenReads::remove(this);
}

void RowFeed::start(std::shared_ptr<Connection> connection, std::unique_ptr<RowSource> source,
                    std::shared_ptr<RecordsetStore> into, int toldRows, int firstMs)
{
    stop();
    m_connection = std::move(connection);
    m_source = std::move(source);
    m_into = std::move(into);
    m_read = m_told = toldRows;
    m_toldAt.start();
    if (m_source->holdsFile())
        OpenReads::add(this);
    schedule(firstMs);
}

// While the source has rows, one slice is always waiting in the event loop; a read ended
// elsewhere without signals is told of by that slice.
void RowFeed::schedule(int afterMs)
{
    QTimer::singleShot(afterMs, this, &RowFeed::readSlice);
}

void RowFeed::readSlice()
{
    if (m_source) {
        try {
            if (readMore(sliceBudgetNs))
                complete();
            else
                schedule();
        } catch (...) {
            failed(std::current_exception());
        }
    }
    if (!m_source || m_toldAt.elapsed() >= tellEveryMs)
        tell();
    tellFailure();
}

// The next rows for up to budgetNs (0: every row left); true once the last row is read.
bool RowFeed::readMore(qint64 budgetNs)
{
    const bool done =
        budgetNs == 0 ? m_source->readRest(*m_into) : m_source->readMore(*m_into, budgetNs);
    m_read = m_into->slotCount();
    m_target.rowsRead();
    return done;
}

void RowFeed::readRest()
{
    if (!m_source)
        return;
    try {
        readMore(0);
        complete();
    } catch (...) {
        failed(std::current_exception());
    }
}

void RowFeed::finish()
{
    readRest();
    tell();
    if (m_error) {
        m_failureTold = true;
        std::rethrow_exception(m_error);
    }
}

void RowFeed::stop()
{
    release();
    m_told = -1;
    m_error = nullptr;
    m_failureTold = false;
}

void RowFeed::release()
{
    OpenReads::remove(this);
    m_source.reset();
    m_into.reset();
}

// The statement goes before the set hears of the end, so that the set may take it as whole.
void RowFeed::complete()
{
    m_source->close();
    OpenReads::remove(this);
    const std::unique_ptr<RowSource> source = std::move(m_source);
    m_into.reset();
    m_target.readComplete(*source);
}

// No half answer passes for the whole one: the rows read stay for the grid, the failure is
// kept for every later operation on the whole set, and the statement goes.
void RowFeed::failed(std::exception_ptr failure)
{
    m_read = m_into->slotCount();
    m_target.rowsRead();
    m_error = std::move(failure);
    m_failureTold = false;
    release();
    m_target.readBroken();
}

void RowFeed::tell()
{
    if (m_told < 0)
        return;
    const int first = m_told;
    const int last = m_read - 1;
    if (last >= first)
        m_target.rowsComing(first, last);
    m_told = m_source ? last + 1 : -1;
    m_toldAt.start();
    m_target.tellRows(first, last, m_told < 0 && !m_error);
}

void RowFeed::tellFailure()
{
    if (!m_error || m_failureTold)
        return;
    m_failureTold = true;
    m_target.tellFailure(descriptionOf(m_error));
}

void OpenReads::add(RowFeed *feed)
{
    openFeeds().push_back(feed);
}

void OpenReads::remove(RowFeed *feed)
{
    auto &feeds = openFeeds();
    feeds.erase(std::remove(feeds.begin(), feeds.end(), feed), feeds.end());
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
    const std::vector<RowFeed *> feeds = openFeeds();
    for (RowFeed *feed : feeds) {
        if (feed->m_connection->handle() != waiting) {
            feed->readRest();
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
    const std::vector<RowFeed *> feeds = openFeeds();
    for (RowFeed *feed : feeds) {
        if (feed->m_connection && feed->m_connection->handle() == db)
            feed->readRest();
    }
}

} // namespace portiva::dbdetail
