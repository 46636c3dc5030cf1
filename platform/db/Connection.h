#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace portiva
{

struct RecordsetStore;
class Recordset;
namespace dbdetail
{
class ChangeTracker;
}

// The parts of a connection text the program cares about.
struct ConnectionParts {
    QString dataSource;
    QString password;
};

// The fixed database password every program file is keyed with.
QString databasePassword();

// "Provider=SQLCipher;Data Source=<path>;Database Password=<password>"; a value holding ";" or
// a double quote is written in double quotes with inner quotes doubled.
QString buildConnectionString(const QString &path, const QString &password);

// Reads both this program's form and the original's ("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data
// Source=...;JET OLEDB:Database Password=..."). Keys ignore case and outer blanks; unknown keys
// are ignored. Throws "Invalid connection string" without a data source.
ConnectionParts parseConnectionString(const QString &text);

// One open database file. Held in std::shared_ptr: recordsets keep their connection alive, so
// replacing the program-wide connection releases the old one without closing it under them.
class Connection
{
public:
    // Opens an existing file only, applies the key, registers the list order's collation
    // (TextOrder.h), sets a busy timeout and proves the key with a read.
    static std::shared_ptr<Connection> open(const QString &connectionString);
    // Makes a NEW keyed file (refuses one that exists); only the create-database command uses it.
    static std::shared_ptr<Connection> create(const QString &path, const QString &password);

    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs one statement, or a script of several in turn (positional "?" parameters are taken
    // from params in order). Returns the rows changed by the last statement.
    int exec(const QString &sql, const QVariantList &params = {});
    // First column of the first row; a null QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    qint64 lastInsertId() const;

    // Closes at once; recordsets opened on it keep their rows but can no longer write.
    void close();
    // Opens the file at the same path anew, with the same key, and goes on with it: a file
    // removed or replaced under the program is written again once one stands there. Sets
    // still reading finish first. Throws when the path holds no database that opens; the
    // connection then stays as it was.
    void reopen();
    // Whether the file at the path is no longer the one open here (removed, or replaced).
    bool fileMoved() const;
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    // The raw handle, for backup and benchmark use; nullptr once closed.
    sqlite3 *handle() const { return m_db; }
    // Throws closedConnectionText() when closed; returns the handle otherwise.
    sqlite3 *checkedHandle() const;

    // Gives every table of the file that lacks them the triggers that count its changes
    // (ChangeTracker.h), so that a snapshot stays shared until the tables it reads change, on
    // every connection to the file. Writes the file once; a file that cannot be written now
    // is left as it is. From then on this connection also notes which rows its own writes
    // change, so that a set can read those again alone (Recordset::readChangedRows).
    void addChangeCounters();
    // The change counts the file's triggers keep for the tables the query reads, in a fixed
    // order, or nothing when one of them keeps none (a table made since, a file that could not
    // be given its counters, the layer's tracking off). Counts equal to earlier ones mean none
    // of those tables has changed since, on any workstation.
    std::optional<std::vector<qint64>> changeCounts(const QString &sql);

    // Off, the layer reads as it did before tables counted their changes: no counters are
    // added, every snapshot is checked against the whole database, and a deferred open reads
    // its rows at once. Process-wide; benchmarks use it to measure the difference.
    static void setChangeTracking(bool on);
    static bool changeTracking();

    // How long a statement waits for a lock another workstation holds. An operator's own
    // action waits up to busyTimeoutMs for each statement; inside a BusyBudget all waits
    // together end when the budget is spent, however many statements wait, so a timer's tick
    // never holds the window longer than its budget and the tick after tries again.
    static constexpr int busyTimeoutMs = 5000;
    class BusyBudget
    {
    public:
        explicit BusyBudget(int milliseconds);
        ~BusyBudget();
        BusyBudget(const BusyBudget &) = delete;
        BusyBudget &operator=(const BusyBudget &) = delete;

    private:
        qint64 m_previous;
        qint64 m_granted;
    };
    // Called when a statement outside any budget starts to wait for a lock (the window shows
    // a busy pointer). Process-wide; empty by default.
    static void setBusyNotice(void (*notice)());

    // BEGIN IMMEDIATE on construction, COMMIT on commit(), ROLLBACK when destroyed uncommitted.
    // A rollback, whoever or whatever caused it (the owner, a lock at the commit, a full disk),
    // takes back what it wrote from every recordset of the connection too: each set that read
    // or wrote rows inside the transaction shows again what it showed before it (a set first
    // read inside it is read again from the file at its next use), so no set keeps a row, a
    // value or a position the file does not hold, whatever its caller does next. Once the file
    // itself has rolled the transaction back, every later write until the Transaction ends is
    // refused, so that none of them is committed on its own.
    class Transaction
    {
    public:
        explicit Transaction(std::shared_ptr<Connection> connection);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();

    private:
        std::shared_ptr<Connection> m_connection;
        bool m_done = false;
    };

private:
    friend class Recordset;
    Connection(sqlite3 *db, const QString &path, const QString &password);
    static sqlite3 *openHandle(const QString &path, const QString &password, int flags);
    // How the last transaction on the handle ended, as SQLite's hooks tell it.
    enum class Ending { None, Committed, RolledBack };
    // Once no transaction is open any more: the sets it touched keep what it wrote, or take it
    // back when it was rolled back.
    void settleTransaction();
    // Throws while a Transaction is alive whose transaction the file has rolled back already.
    void refuseAfterRollback() const;
    void noteTouched(Recordset *rs) { m_touched.push_back(rs); }
    void forgetTouched(Recordset *rs);

    sqlite3 *m_db = nullptr;
    QString m_path;
    QString m_password;
    bool m_countersAdded = false;
    // Rows read on this connection that are still alive somewhere, held weakly: an open of the
    // same query on an unchanged database shares them instead of reading them again.
    std::vector<std::weak_ptr<RecordsetStore>> m_snapshots;
    std::unique_ptr<dbdetail::ChangeTracker> m_tracker;
    // The sets that read or wrote rows inside the transaction open now, each holding what it
    // showed before (Recordset::keepUndo).
    std::vector<Recordset *> m_touched;
    Ending m_ending = Ending::None;
    int m_transactions = 0; // Transaction objects alive
};

} // namespace portiva
