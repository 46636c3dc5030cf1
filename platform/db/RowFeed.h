#pragma once

// A read that goes on between the event loop's events: the list windows of a site with a
// million rows show their first screen at once and take in the rest in short slices. Not for
// callers outside platform/db.

#include "platform/db/RowFeedTarget.h"
#include "platform/db/RowSource.h"

#include <QElapsedTimer>
#include <QObject>
#include <exception>
#include <memory>

struct sqlite3;

namespace portiva
{
class Connection;
}

namespace portiva::dbdetail
{

// Takes the rows of a source into a store a slice at a time, tells the target's grid of them
// every so often and keeps a failure for the next operation on the whole set. One feed serves
// one set for its life; a new read or a close stops the read under way.
class RowFeed : public QObject
{
    Q_OBJECT
public:
    explicit RowFeed(RowFeedTarget &target) : m_target(target) {}
    ~RowFeed() override;

    // Goes on with source, whose first rows (toldRows of them) the grid has; the next slice
    // waits firstMs.
    void start(std::shared_ptr<Connection> connection, std::unique_ptr<RowSource> source,
               std::shared_ptr<RecordsetStore> into, int toldRows, int firstMs);
    // The source still has rows to read.
    bool reading() const { return m_source != nullptr; }
    // Rows are read or the read ended, and the grid has not heard of it yet.
    bool untold() const { return m_told >= 0; }
    // The grid's rows while untold().
    int toldRows() const { return m_told; }
    // Every row left read now, without a signal: called from inside another statement's wait
    // or before a connection closes; the slice waiting in the event loop tells of the rows.
    void readRest();
    // For an operation on the whole set: every row read and told of, or the read's failure
    // thrown (the caller shows it, so no readFailed follows).
    void finish();
    // Whatever was read since is told of now.
    void tell();
    // The read is given up: its statement, its failure and its untold rows go.
    void stop();

private:
    void schedule(int afterMs = 0);
    void readSlice();
    bool readMore(qint64 budgetNs);
    void complete();
    void failed(std::exception_ptr failure);
    void release();
    void tellFailure();

    friend struct OpenReads;

    RowFeedTarget &m_target;
    std::shared_ptr<Connection> m_connection;
    std::unique_ptr<RowSource> m_source;
    std::shared_ptr<RecordsetStore> m_into; // while the source reads into it
    int m_read = 0;                         // rows in the store after the last read
    int m_told = -1;                        // rows the grid heard of; -1 once all are told
    QElapsedTimer m_toldAt;
    std::exception_ptr m_error;
    bool m_failureTold = false;
};

// The feeds whose statement is open, in this process. A statement left open holds a shared lock
// on the file, and the program is one thread: a writer of this process that waited for that
// lock would wait in vain, since the feed cannot go on until the writer returns. So the busy
// handler ends every open read (reading its rest, which lets the lock go) before it waits.
struct OpenReads {
    static void add(RowFeed *feed);
    static void remove(RowFeed *feed);
    // Reads the rest of every open read now; true when there was one. Their signals come from
    // the event loop, never from inside the statement that waited. The waiting connection's own
    // reads are left alone: a connection's statements share its lock, so they never make it
    // wait, and a busy handler must not step its own connection.
    static bool finishAll(sqlite3 *waiting);
    // The same for the reads on one connection, before it writes or closes.
    static void finishOn(sqlite3 *db);
};

} // namespace portiva::dbdetail
