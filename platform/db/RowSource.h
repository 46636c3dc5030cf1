#pragma once

// The ways a recordset reads a query's rows into its store: one statement stepped to its last
// row, at once or a few rows at a time (StatementRows), or short reads of their own, each after
// the last key read (SlicedRows). Not for callers outside platform/db.

#include "platform/db/DbDetail.h"
#include "platform/db/RecordsetStore.h"

#include <QString>
#include <QVariantList>
#include <limits>
#include <memory>
#include <optional>

struct sqlite3;

namespace portiva
{
class Connection;
}

namespace portiva::dbdetail
{

// A query's rows on their way into a store. Every read throws the SQLite message.
class RowSource
{
public:
    virtual ~RowSource() = default;
    // The first rows, enough for a first screen, whatever they take; true when they were all.
    virtual bool readFirst(RecordsetStore &into) = 0;
    // The next rows, for about budgetNs; true once the last row is read.
    virtual bool readMore(RecordsetStore &into, qint64 budgetNs) = 0;
    // Every row left.
    virtual bool readRest(RecordsetStore &into) = 0;
    // True while the source keeps a statement open between two reads, and with it the file's
    // shared lock.
    virtual bool holdsFile() const = 0;
    // The read is over: nothing stays open.
    virtual void close() = 0;

    bool keyed = false;
    QString table; // the base table of the hidden key; "" when the rows are read-only
    // Taken before the first row was read; none when the rows must never be shared.
    std::optional<SnapshotStamp> stamp;
};

// One statement, prepared and bound, with the base table's rowid put first where the rows can
// be written back.
class StatementRows final : public RowSource
{
public:
    // The query's statement and an empty store with its fields. A query of one base table
    // reads the table's rowid first, unless keyable is false (the rows of a clone).
    StatementRows(sqlite3 *db, const QString &sql, const QVariantList &params, bool keyable);

    bool readFirst(RecordsetStore &into) override;
    bool readMore(RecordsetStore &into, qint64 budgetNs) override;
    bool readRest(RecordsetStore &into) override;
    bool holdsFile() const override { return bool(m_statement); }
    void close() override { m_statement.finalize(); }

    // The empty store with the fields of the rows, until the recordset takes it.
    std::shared_ptr<RecordsetStore> store;

private:
    // Reads until the last row (true), or until maxRows rows were read or budgetNs nanoseconds
    // have passed (false; 0 sets no time).
    bool readRows(RecordsetStore &into, int maxRows, qint64 budgetNs);

    Statement m_statement;
};

// A list read in short reads (Recordset::openSliced): each slice is a statement of its own,
// finalized before the event loop runs again, so no lock is held in between. sliceSql gives
// the rows after a key and at most a number of them.
class SlicedRows final : public RowSource
{
public:
    // With the fields and hidden key of shape (finalized here); keyColumn names the field.
    SlicedRows(std::shared_ptr<Connection> connection, StatementRows &shape,
               const QString &sliceSql, const QVariantList &params, const QString &keyColumn,
               int firstRows);

    bool readFirst(RecordsetStore &into) override;
    bool readMore(RecordsetStore &into, qint64 budgetNs) override;
    bool readRest(RecordsetStore &into) override;
    bool holdsFile() const override { return false; }
    void close() override {}

private:
    // Reads the rows after the last key read, at most m_rows of them; true when they were the
    // last. The next slice is sized to take about budgetNs (0: as this one). A refusal when
    // the keys do not go up.
    bool readSlice(RecordsetStore &into, qint64 budgetNs);

    std::shared_ptr<Connection> m_connection;
    QString m_sliceSql; // with the hidden key put first where the rows are keyed
    QVariantList m_params;
    int m_keyColumn = 0; // among the store's fields
    qint64 m_last = std::numeric_limits<qint64>::min();
    int m_rows = 256; // the next slice's
};

// The query with the base table's rowid put first, or "" when it does not start with SELECT.
QString withHiddenKey(const QString &sql, const QString &table);

} // namespace portiva::dbdetail
