// Measures the database layer on a send log of 100,000 rows: opening a keyed connection, a scan
// in C through SQLCipher's own API (the yardstick), a full Recordset open, a find near the end, a
// sort by a text column, and the peak memory. Run by hand; prints the figures and the goals.

#include "bench/Timing.h"
#include "bench/plain_scan.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>

using namespace portiva;

namespace
{

// The send log holds 100,000 rows; with a new day every 300 rows, its dates run over 334 days from
// 2009-01-01.
constexpr int Rows = 100000;
// Each figure printed is the median of this many timed runs.
constexpr int Runs = 5;

// Every text column compares without regard to case, and the surnames and first names below mix
// lower and upper initials ("dal", "Ærlig"), so a sort must place both kinds together.
const char *Schema = R"sql(
CREATE TABLE SMS_Sent (ID INTEGER PRIMARY KEY AUTOINCREMENT, TilNummer TEXT COLLATE NOCASE,
  TilNummerKort TEXT COLLATE NOCASE, Etternavn TEXT COLLATE NOCASE, Fornavn TEXT COLLATE NOCASE,
  Dato DATE, datolng INTEGER, SMS_Text TEXT COLLATE NOCASE, CMGS TEXT COLLATE NOCASE,
  TimeSent TEXT COLLATE NOCASE, TimeReceived TEXT COLLATE NOCASE,
  ReceivedStatus TEXT COLLATE NOCASE);
)sql";

// The C scan and Recordset::open read this same statement, so both contenders see identical rows
// and columns.
const char *Select = "SELECT ID, TilNummer, TilNummerKort, Etternavn, Fornavn, Dato, datolng, "
                     "SMS_Text, CMGS, TimeSent, TimeReceived, ReceivedStatus FROM SMS_Sent";

QString numberOf(int i)
{
    // Pads 1000000 + i to seven digits after "+479": row 0 gives "+4791000000" and row 99,990
    // gives "+4791099990"; mid(3) drops the "+47".
    return QStringLiteral("+479%1").arg(1000000 + i, 7, 10, QLatin1Char('0'));
}

// All 100,000 inserts run through one prepared statement inside one transaction, so they commit
// once.
void fill(Connection &c)
{
    static const char *surnames[] = {"Berg",   "dal",      "Ærlig", "Hansen", "olsen",
                                     "Øvrebø", "Johansen", "Lie",   "Åsen",   "Nilsen"};
    static const char *names[] = {"Ola", "kari", "Per", "Åse", "Nils", "Mona", "Bjørn"};
    c.exec(QString::fromUtf8(Schema));
    c.exec(QStringLiteral("BEGIN"));
    const QString sql = QStringLiteral(
        "INSERT INTO SMS_Sent (TilNummer, TilNummerKort, Etternavn, Fornavn, Dato, datolng, "
        "SMS_Text, CMGS, TimeSent, TimeReceived, ReceivedStatus) VALUES "
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(c.handle(), sql.toUtf8().constData(), -1, &st, nullptr);
    for (int i = 0; i < Rows; ++i) {
        // Row i falls on day i / 300 after 2009-01-01: row 299 is still 2009-01-01, row 300 is
        // 2009-01-02.
        const QDate day = QDate(2009, 1, 1).addDays(i / 300);
        // values[k] binds to placeholder k + 1; slot 5 stays empty because datolng is bound as an
        // integer instead.
        const QByteArray values[] = {
            numberOf(i).toUtf8(),
            numberOf(i).mid(3).toUtf8(),
            QByteArray(surnames[(i * 7) % 10]),
            QByteArray(names[(i * 3) % 7]),
            day.toString(Qt::ISODate).toUtf8(),
            QByteArray(),
            QStringLiteral("ADD %1 0000 2009 0101 2099 1231 00 24 Gjest").arg(numberOf(i)).toUtf8(),
            i % 10 == 0 ? QByteArray("UNSENT") : QByteArray::number(i % 255),
            QByteArray("10:15:00"),
            QByteArray("10:15:07"),
            QByteArray("OK")};
        for (int k = 0; k < 11; ++k) {
            // datolng counts days from 1899-12-30, so 2009-01-01 is stored as 39814.
            if (k == 5)
                sqlite3_bind_int64(st, 6, QDate(1899, 12, 30).daysTo(day));
            else
                sqlite3_bind_text(st, k + 1, values[k].constData(), int(values[k].size()),
                                  SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    c.exec(QStringLiteral("COMMIT"));
}

// setup runs before each of the Runs timings and is not counted; only work is timed.
double measure(const std::function<void()> &setup, const std::function<void()> &work)
{
    return bench::medianMs(Runs, setup, work);
}

// The yardstick: the C scan of plain_scan.h, each cell read as SQLCipher hands it over.
long rawScan(sqlite3 *db)
{
    long long rows = 0;
    plain_scan_ms(db, Select, &rows);
    return long(rows);
}

// ru_maxrss is read as kilobytes, as Linux reports it, so dividing by 1024 gives megabytes.
long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A negative goal prints the figure alone; otherwise the line says "met" when value is at or below
// the goal.
void report(const char *what, double value, const char *unit, double goal = -1)
{
    if (goal < 0)
        std::printf("%-34s %10.1f %s\n", what, value, unit);
    else
        std::printf("%-34s %10.1f %s   (goal <= %.1f: %s)\n", what, value, unit, goal,
                    value <= goal ? "met" : "MISSED");
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mdb"));
    {
        // The creating connection is dropped at the end of this block, before any timing starts.
        auto c = Connection::create(path, databasePassword());
        fill(*c);
    }
    const QString text = buildConnectionString(path, databasePassword());
    std::printf("%d rows, median of %d runs\n", Rows, Runs);

    // Each opened connection is discarded at once, so this times an open and its release.
    const double open = measure(nullptr, [&] { Connection::open(text); });
    auto connection = Connection::open(text);
    rawScan(connection->handle()); // warm the page cache for both contenders
    const double scan = measure(nullptr, [&] { rawScan(connection->handle()); });
    std::shared_ptr<Recordset> rs;
    // The first read of a process meets memory the process has not touched yet, as a window's
    // first read in a program just started does.
    QElapsedTimer firstTimer;
    firstTimer.start();
    // Timed once, not as a median, because only the process's first open meets untouched memory.
    rs = Recordset::open(connection, QString::fromUtf8(Select));
    const double first = double(firstTimer.nsecsElapsed()) / 1e6;
    rs.reset();
    // Releasing the last Recordset first makes each measured open build its rows from nothing.
    const double load = measure(
        [&] { rs.reset(); }, [&] { rs = Recordset::open(connection, QString::fromUtf8(Select)); });
    // Row 99,990 is ten rows from the end, so a find that starts at MoveFirst walks almost the
    // whole set.
    const QString target = numberOf(Rows - 10).toLower();
    bool found = false;
    const double find = measure([&] { rs->MoveFirst(); },
                                [&] { found = rs->find(QStringLiteral("TilNummer"), target); });
    // Clearing the sort before each run makes every timed setSort start from the unsorted order.
    const double sort =
        measure([&] { rs->setSort(QString()); }, [&] { rs->setSort(QStringLiteral("Etternavn")); });
    const double sortDesc = measure([&] { rs->setSort(QString()); },
                                    [&] { rs->setSort(QStringLiteral("Fornavn DESC, ID")); });
    // Every text differs: no key is made once for many rows.
    const double sortDistinct =
        measure([&] { rs->setSort(QString()); }, [&] { rs->setSort(QStringLiteral("SMS_Text")); });

    report("open keyed connection", open, "ms");
    report("C scan, every cell read", scan, "ms");
    report("Recordset::open, first of process", first, "ms");
    std::printf("%-34s %10.2f x C scan\n", "  ratio", first / scan);
    // The goal is one and a half times the C scan's median.
    report("Recordset::open, all rows", load, "ms", 1.5 * scan);
    std::printf("%-34s %10.2f x C scan\n", "  ratio", load / scan);
    report(found ? "find near the end (found)" : "find near the end (NOT FOUND)", find, "ms", 20);
    report("setSort(\"Etternavn\")", sort, "ms", 150);
    report("setSort(\"Fornavn DESC, ID\")", sortDesc, "ms", 150);
    report("setSort(\"SMS_Text\"), all apart", sortDistinct, "ms");
    // The peak covers the whole process so far, the generated rows and every Recordset included.
    report("peak memory", double(peakMegabytes()), "MB", 150);
    return 0;
}
