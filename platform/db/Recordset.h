#pragma once

#include "platform/db/Connection.h"
#include "platform/db/RowFeedTarget.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

// <cstdio>'s EOF macro would swallow the recordset's EOF(); Qt has pulled <cstdio> in by now,
// so it is not defined again later in the same file. Use std::char_traits<char>::eof() instead.
#ifdef EOF
#undef EOF
#endif

namespace portiva
{

struct RecordsetStore;
struct SnapshotStamp;
struct FindTarget;
class SortJob;
// Ends a sort under way (its type is the sort's own).
struct SortJobEnd {
    void operator()(SortJob *job) const;
};
namespace dbdetail
{
class RowFeed;
class StatementRows;
} // namespace dbdetail

// Where a deferred recordset stands once read: sorted by sort ("" = query order), on its
// first row or, with last, on its last.
struct DeferredStart {
    QString sort;
    bool last = false;
};

// A client-side static snapshot of a query's rows, navigated and edited the way the program's
// procedures expect: Null stays apart from "", names and texts ignore case, and writes go back
// by the row's hidden key with an optimistic check against the values as read.
class Recordset : public QObject, private dbdetail::RowFeedTarget
{
    Q_OBJECT
public:
    enum class Direction { Forward, Backward };

    // Runs the query, keeps every row, finalizes the statement. Throws the SQLite message.
    static std::shared_ptr<Recordset> open(std::shared_ptr<Connection> connection,
                                           const QString &sql, const QVariantList &params = {});
    // The same, but the rows are read when the recordset is first used, so a view that
    // nothing reads before it is replaced costs no read. The query is checked now: one that
    // cannot run fails here. A read that fails later throws from the first use (grid access
    // sees an empty set).
    static std::shared_ptr<Recordset> openDeferred(std::shared_ptr<Connection> connection,
                                                   const QString &sql,
                                                   const QVariantList &params = {},
                                                   const DeferredStart &start = {});
    // The same query read in slices, for a window that must show its first screen before a
    // large list is read: the first rows are read now, the rest in short slices between the
    // event loop's events (rowsAppended tells of each), all by one statement, so one snapshot.
    // While rows are unread, the grid's accessors and the current row's reads work on the rows
    // read so far; every operation on the whole set reads the rest first. sortInQuery names the
    // order the query's own ORDER BY already gives (a unique integer key): Sort() reports it.
    // A read that fails later is kept: readFailed tells it, the next whole-set operation throws.
    static std::shared_ptr<Recordset> openStreamed(std::shared_ptr<Connection> connection,
                                                   const QString &sql,
                                                   const QVariantList &params = {},
                                                   const QString &sortInQuery = QString());
    // The same rows read in short reads between the event loop's events, none of which holds
    // the file while the loop runs: for a list read again in the background, where this
    // process's own writes must neither wait for it nor end it early. sliceSql gives sql's
    // rows in ascending order of keyColumn (an integer that tells them apart), after a key and
    // at most a number of them: its parameters are params, then that key, then that number.
    // The first slice is read now; the rest arrive as a streamed read's do (rowsAppended,
    // readFailed, streaming(), the whole-set operations reading the rest first). Each slice
    // is its rows as they stand when it is read; the set is stamped as the first one was, so
    // a change committed between two slices leaves it not current (stillCurrent). firstRows:
    // how many rows the first slice, read now, may hold.
    static std::shared_ptr<Recordset> openSliced(std::shared_ptr<Connection> connection,
                                                 const QString &sql, const QString &sliceSql,
                                                 const QVariantList &params,
                                                 const QString &keyColumn, int firstRows = 256);
    ~Recordset() override;
    // False once the rows are read (or for a recordset opened at once).
    bool deferred() const { return m_deferred; }
    // True while a streamed or sliced read still has rows to read, or rows it has not told of.
    bool streaming() const;

    // --- position
    bool BOF() const;
    bool EOF() const;
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    int RecordCount() const;
    // 1-based among live rows in the current order; -2 at BOF, -3 at EOF, -1 on a deleted row.
    int AbsolutePosition() const;
    void setAbsolutePosition(int position);
    // An opaque row id, valid until Requery.
    int Bookmark() const;
    void setBookmark(int bookmark);

    // A read-only copy of the live rows in the current order, with its own cursor on the first
    // row; later changes on either side do not reach the other.
    std::shared_ptr<Recordset> Clone() const;
    // Same query, parameters and connection; the sort is re-applied; first row current.
    void Requery();
    // True while the rows are still the query's answer: none of the tables the query reads
    // has changed since they were read, on any connection, nor the schema (for a query on a
    // table that does not count its changes: nothing in the database has changed). False for
    // edited or closed rows and for a streamed read not yet ended; true for a deferred set,
    // which reads the rows when first used.
    bool stillCurrent() const;
    // Brings rows that are no longer current up to date by reading again only the rows that
    // changed, where the layer knows which: keyField holds the row id (INTEGER PRIMARY KEY) of
    // the one table read that changed, the query lists its rows in ascending order of it, and
    // every change since the rows were read is this connection's own. Rows that no longer
    // answer the query leave, new ones take their place; the sort is applied again, the
    // current row stays current where it still is (else the first row), reset is signalled.
    // False, and the rows as they were, when that cannot be done: Requery reads them anew.
    bool readChangedRows(const QString &keyField);
    // "Col [ASC|DESC], ..."; "" is query order. Stable, text ignoring case.
    QString Sort() const { return m_sort; }
    void setSort(const QString &sort);
    // The same order, worked out in short slices between the event loop's events, so that a
    // window whose heading was clicked goes on answering while a large set is sorted (a read
    // still going on is read to its end first, in its own slices). Meanwhile the rows keep
    // their order and the cursor moves among them; once the new order is made it is applied
    // as setSort applies it (reset, first row), with the language chosen when the sort began.
    // Every operation on the whole set, an edit and setSort take it to its end first, the
    // current row staying current; another sort in slices takes its place. A sort text that
    // names no field is refused at once.
    void setSortInSlices(const QString &sort);
    // True while a sort given to setSortInSlices has not been applied yet.
    bool sorting() const { return m_sortJob != nullptr; }

    // Searches from the current row (after skip rows); not found leaves EOF (forward) or BOF.
    bool find(const QString &column, const QVariant &value, int skip = 0,
              Direction direction = Direction::Forward);
    // A literal criterion "[Col] = 'text'" or "Col = 12" written in code, searched forward.
    bool find(const QString &criterion);

    // --- editing (nothing is written until Update)
    void AddNew();
    void Update();
    void CancelUpdate();
    // Drops the pending edit and reads the current row again as it is stored now; a new row,
    // never stored, is dropped as CancelUpdate does. A row no longer stored leaves the set as a
    // deleted one does (the cursor stays in its gap), and false is returned.
    bool Resync();
    void Delete();
    void Close();
    bool isOpen() const { return m_open; }
    bool isReadOnly() const;
    bool editPending() const { return m_pendingNew || m_pendingEdit; }
    // Whether the current row's pending edit (or new row) assigns the field a value of its own.
    bool fieldChanged(const QString &name) const;

    // --- fields of the current row
    int fieldCount() const;
    QString fieldName(int index) const;
    // -1 when there is no such field; names ignore case and outer brackets.
    int fieldIndex(const QString &name) const;
    QVariant value(int index) const;
    QVariant value(const QString &name) const;
    bool isNull(int index) const;
    bool isNull(const QString &name) const;
    // The runtime's text of the value; Null throws "Invalid use of Null".
    QString toText(int index) const;
    QString toText(const QString &name) const;
    QString toTextOr(int index, const QString &fallback) const;
    QString toTextOr(const QString &name, const QString &fallback) const;
    void setValue(int index, const QVariant &value);
    void setValue(const QString &name, const QVariant &value);

    // --- row access for grids, without moving the cursor (live rows in the current order;
    // the current row shows its pending edit)
    int rowCount() const;
    QVariant cell(int row, int column) const;
    QString cellText(int row, int column, const QString &nullText = QString()) const;
    // The grid row of the current record, -1 at BOF, EOF or on a deleted row.
    int rowOfCurrent() const;
    void moveToRow(int row);

signals:
    void currentChanged();
    // Each change of the rows is told before it is made and after: a grid model passes the
    // first on to its views while they can still read the rows as they were.
    void aboutToReset();
    void reset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    // Rows first..last (grid rows) were read and are added at the end of a streamed set.
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended(int first, int last);
    // A streamed read failed before its last row; the set holds only the rows read before.
    void readFailed(const QString &description);
    // A streamed or sliced read has read its last row and told of every row.
    void readEnded();

private:
    friend class Connection;
    // Where the cursor stands: on m_order[m_pos], before the first row, past the last one, or
    // in the gap a deleted row left before m_order[m_pos].
    enum class At { Row, Bof, Eof, Deleted };

    // What the set showed before the transaction open on its connection first changed its
    // rows: a rollback puts it back (RecordsetRollback.cpp).
    struct Undo {
        bool unread = false;   // nothing read before: read again from the file when next used
        bool deferred = false; // a deferred set, with its start and held rows
        DeferredStart start;
        std::shared_ptr<RecordsetStore> held;
        std::shared_ptr<RecordsetStore> store; // never written in place while held here
        QString table;
        QString sort;
        std::vector<int> order;
        At at = At::Eof;
        int pos = 0;
        bool pendingNew = false; // a new row the transaction wrote: it leaves again
        At beforeNewAt = At::Eof;
        int beforeNewPos = 0;
    };
    // Before a change of the rows that a rollback would take back (a write, a read of rows
    // the transaction may have written): keeps what the set shows now, once per transaction.
    void keepUndo();
    void rollBack();
    void forgetUndo() { m_undo.reset(); }
    // Tells reset when it goes, however the change it closes ends.
    struct ResetNotice {
        Recordset &rs;
        ~ResetNotice() { emit rs.reset(); }
    };

    Recordset() = default;
    // A set of the query on the connection, nothing read yet; a missing connection is refused.
    static std::shared_ptr<Recordset> created(std::shared_ptr<Connection> connection,
                                              const QString &sql, const QVariantList &params);
    // Reading (RecordsetRead.cpp): the rows at once, or the first ones with the rest coming
    // through m_feed; a read's rows become the set's, shared where they may be.
    void load();
    // Taken before the rows are read: a commit in between makes the next open read again. True
    // when the rows of a snapshot still current were taken instead.
    bool sharedRows(std::optional<SnapshotStamp> &stamp);
    std::unique_ptr<dbdetail::StatementRows> readerOf(sqlite3 *db) const;
    void startRead(std::unique_ptr<dbdetail::RowSource> source,
                   std::shared_ptr<RecordsetStore> store, int firstMs);
    void keepRowsOf(const dbdetail::RowSource &source);
    void adopt(std::shared_ptr<RecordsetStore> store, const QString &table);
    void readDeferred() const;
    bool readDeferredQuietly() const;
    bool reading() const;
    // The grid's rows: while a read goes on, those it was told of.
    int rowsTold() const;
    // A read still going on: read to its end and told of (its failure thrown), told of, or
    // given up (a new read or a close replaces the rows anyway).
    void finishRead() const;
    void tellRead();
    void stopRead();
    void rowsRead() override;
    void rowsComing(int first, int last) override;
    void readComplete(const dbdetail::RowSource &source) override;
    void readBroken() override;
    void tellRows(int first, int last, bool ended) override;
    void tellFailure(const QString &description) override;
    // Sharing and currency (RecordsetSnapshot.cpp).
    std::optional<SnapshotStamp> snapshotState() const;
    bool shareSnapshot(const SnapshotStamp &stamp);
    std::shared_ptr<RecordsetStore> liveSnapshot(const SnapshotStamp &stamp) const;
    void holdCurrentSnapshot();
    std::optional<std::vector<qint64>> changedKeys(const SnapshotStamp &was,
                                                   const SnapshotStamp &now, int keyColumn) const;
    void takeRowsReadAgain(std::shared_ptr<RecordsetStore> fresh, const std::vector<int> &fromOld,
                           int key);
    void keepSnapshot();
    // A sort in slices (RecordsetSort.cpp): the next slice from the event loop, the rest at
    // once for an operation on the whole set, and the new order applied.
    void scheduleSortSlice();
    void sortSlice();
    void finishSort() const;
    void takeSortResult(bool keepCurrent);
    // A sort not applied yet is given up; with keepItsSort, Sort() names it from now on.
    void dropSort(bool keepItsSort);
    bool wholeKnown() const { return !streaming(); }
    // The checks every operation makes (Recordset.cpp): the rows read so far suffice (the
    // current row, the grid); checkOpen needs them all.
    void checkRows() const;
    void checkOpen() const;
    std::shared_ptr<Connection> writableConnection() const;
    void detach();
    // The cursor (RecordsetCursor.cpp).
    void moveTo(At at, int pos);
    void moveToPosition(int row);
    void leaveEmptiedSet();
    int currentSlot() const;
    // Fields and cells (RecordsetFields.cpp).
    int checkedField(const QString &name) const;
    int checkedIndex(int index) const;
    QVariant slotValue(int slot, int column) const;
    QVariant rawSlotValue(int slot, int column) const;
    QString textOf(int column, const QVariant &value) const;
    // Sorting and searching (RecordsetSort.cpp, RecordsetSearch.cpp).
    void applySort();
    void placeAddedRows(std::vector<int> kept, const std::vector<int> &added);
    bool matches(int slot, int column, const FindTarget &target) const;
    // Edits and their write-back (RecordsetEdit.cpp).
    void dropPending();
    QVariant converted(int column, const QVariant &value) const;
    void updateRow();
    void insertRow();
    bool rereadSlot(int slot, qint64 rowid);
    void removeNewRow();

    std::shared_ptr<Connection> m_connection;
    QString m_sql;
    QVariantList m_params;
    QString m_table; // the one base table of an updatable set; empty = read-only
    QString m_sort;
    std::shared_ptr<RecordsetStore> m_store;
    std::vector<int> m_order; // live slots in the current order
    QString m_orderLanguage;  // the list language m_order was sorted in
    At m_at = At::Eof;
    int m_pos = 0;
    bool m_open = true;
    bool m_clone = false;
    mutable bool m_deferred = false;        // rows not read yet
    DeferredStart m_start;                  // of a deferred set
    std::shared_ptr<RecordsetStore> m_held; // rows a deferred set may share when read
    At m_beforeNewAt = At::Eof;             // where CancelUpdate of a new row returns to
    int m_beforeNewPos = 0;
    bool m_pendingNew = false;
    bool m_pendingEdit = false;
    std::vector<std::optional<QVariant>> m_pending; // raw values assigned, per field
    // A streamed or sliced read going on between the event loop's events; made at its start.
    std::unique_ptr<dbdetail::RowFeed> m_feed;
    std::unique_ptr<SortJob, SortJobEnd> m_sortJob; // a sort in slices not applied yet
    std::optional<Undo> m_undo;
};

} // namespace portiva
