#include "admin/FuturePeriods.h"

#include "admin/AdminLog.h"
#include "admin/CommandLanguage.h"
#include "modem/SendQueue.h"
#include "modem/UnitLedger.h"
#include "platform/db/Connection.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/vb/Error.h"
#include "platform/vb/Vb.h"
#include "programstate/AppState.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace portiva
{

// Whether the walk must look at a period: one whose person holds a right at its unit that
// starts no later than it waits whatever else holds.
struct WaitingWalk::Place {
    QDate start;
    qint64 id = 0;
    int row = 0; // in the read's order
    bool ny = false;
    bool mayMove = false;
};

WaitingWalk::WaitingWalk() = default;
WaitingWalk::~WaitingWalk() = default;

namespace
{

// Every waiting period beside the first right (by rid) of its person at its unit, as
// liveRightOf finds it: the walk reads them in one read, not with one look-up per period.
const char *const kWaitingBeside =
    "select n.ID AS ID, n.Bruker AS Bruker, n.Etternavn AS Etternavn, n.Fornavn AS Fornavn, "
    "n.[Gyldig fra] AS [Gyldig fra], n.FraTid AS FraTid, n.[Gyldig til] AS [Gyldig til], "
    "n.TilTid AS TilTid, n.Konto AS Konto, n.Saldo AS Saldo, n.Status AS Status, n.KeyNummer AS "
    "KeyNummer, t.rid AS LiveRid, t.[Gyldig fra] AS LiveFrom from NYEbrukere AS n LEFT JOIN "
    "TBLbrukere AS t ON t.rid = (select min(r.rid) from TBLbrukere AS r where r.KeyBruker = "
    "trim(n.Bruker) and r.KeyNummer = n.KeyNummer)";
const char *const kByWaitingId = " order by n.ID";
// The waiting periods of one person at one unit, as they stand now.
const char *const kWaitingOfPair = "select ID, Bruker, Etternavn, Fornavn, [Gyldig fra], FraTid, "
                                   "[Gyldig til], TilTid, Konto, Saldo, Status, KeyNummer from "
                                   "NYEbrukere where KeyNummer = ?1 and trim(Bruker) = ?2";
const char *const kWaitingSlice = " where n.ID > ? order by n.ID limit ?";
// A site's waiting periods up to this many are read at once, so a tick moves one the moment
// it may; more are read between the event loop's events, and walked at the tick after. A read
// again behind one already walked reads next to nothing at once: the tick walks the one before
// meanwhile, and the rows of a large site's changed rights, far apart in the file, would keep
// the tick from its events for as long as a screenful of them takes.
constexpr int kWaitingReadAtOnce = 1024;
constexpr int kWaitingReadAgain = 16;
// One person's rights, through the index on KeyBruker: the register may hold far more rights
// than there are waiting periods.
const char *const kLiveOf = "select rid, KeyBruker, KeyNummer, [Gyldig fra], FraTid, "
                            "[Gyldig til], TilTid, Konto, Saldo, Status from TBLbrukere where "
                            "KeyBruker = ?1 order by rid";
const char *const kQueue = "SELECT ID, TilNummer, TilNummerKort, Etternavn, Fornavn, Dato,datolng, "
                           "SMS_Text, CMGS, TimeSent, TimeReceived, ReceivedStatus FROM SMS_Sent "
                           "where CMGS = 'UNSENT' or CMGS = 'SLETTET' order by ID";

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Row {
    QVariantMap values;
    QDate start;
    QDate end;

    QString text(const char *name) const { return values.value(QLatin1String(name)).toString(); }
    bool isNull(const char *name) const
    {
        const QVariant v = values.value(QLatin1String(name));
        return !v.isValid() || v.isNull();
    }
};

// The set's current row.
Row rowHere(Recordset &rs)
{
    Row row;
    for (int i = 0; i < rs.fieldCount(); ++i)
        row.values.insert(rs.fieldName(i), rs.value(i));
    row.start = vb::parseValidityDate(row.text("Gyldig fra"));
    row.end = vb::parseValidityDate(row.text("Gyldig til"));
    return row;
}

std::vector<Row> readRows(Recordset &rs)
{
    std::vector<Row> rows;
    if (rs.RecordCount() == 0)
        return rows;
    for (rs.MoveFirst(); !rs.EOF(); rs.MoveNext())
        rows.push_back(rowHere(rs));
    return rows;
}

using Place = WaitingWalk::Place;

// The walk order: start date, unreadable starts last, ties by ID.
bool walksBefore(const QDate &aStart, qint64 aId, const QDate &bStart, qint64 bId)
{
    if (aStart.isValid() != bStart.isValid())
        return aStart.isValid();
    if (aStart != bStart)
        return aStart < bStart;
    return aId < bId;
}

qint64 idOf(const Row &row)
{
    return row.values.value(QStringLiteral("ID")).toLongLong();
}

void sortByStart(std::vector<Row> &rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return walksBefore(a.start, idOf(a), b.start, idOf(b));
    });
}

// The places of rows from..rowCount() of a read, in the read's order. The rows of a slice are
// placed as the slice comes, so that a read of thousands of periods is never placed whole
// between two events.
void placeRows(Recordset &rows, std::vector<Place> &places)
{
    const int id = rows.fieldIndex(QStringLiteral("ID"));
    const int from = rows.fieldIndex(QStringLiteral("Gyldig fra"));
    const int status = rows.fieldIndex(QStringLiteral("Status"));
    const int liveRid = rows.fieldIndex(QStringLiteral("LiveRid"));
    const int liveFrom = rows.fieldIndex(QStringLiteral("LiveFrom"));
    for (int row = int(places.size()); row < rows.rowCount(); ++row) {
        Place p;
        p.start = vb::parseValidityDate(rows.cellText(row, from));
        p.id = rows.cell(row, id).toLongLong();
        p.row = row;
        p.ny = same(rows.cellText(row, status), QStringLiteral("NY"));
        const QDate live = vb::parseValidityDate(rows.cellText(row, liveFrom));
        p.mayMove = p.start.isValid() &&
                    (rows.cell(row, liveRid).isNull() || (live.isValid() && live > p.start));
        places.push_back(p);
    }
}

// In walk order: start date, unreadable starts last, ties by ID.
void sortPlaces(std::vector<Place> &places)
{
    std::stable_sort(places.begin(), places.end(), [](const Place &a, const Place &b) {
        return walksBefore(a.start, a.id, b.start, b.id);
    });
}

// The waiting period at a row of the read, as the walk acts on it.
Row rowAt(Recordset &rows, int row)
{
    rows.setAbsolutePosition(row + 1);
    return rowHere(rows);
}

// A row whose values could not make a right, or a command, waits untouched.
bool handleable(const Row &row)
{
    for (const char *column :
         {"KeyNummer", "Bruker", "Konto", "Status", "FraTid", "TilTid", "Saldo"}) {
        if (row.isNull(column))
            return false;
    }
    if (!row.start.isValid() || !row.end.isValid())
        return false;
    // A period stored with an hour the unit cannot read would be sent as a command it ignores.
    if (!hourText(row.text("FraTid")) || !hourText(row.text("TilTid")))
        return false;
    return !same(row.text("Status"), QStringLiteral("NY")) ||
           vb::IsNumeric(row.values.value(QStringLiteral("Saldo")));
}

std::optional<Row> liveRightOf(const std::shared_ptr<Connection> &db, const Row &waiting)
{
    const QString user = vb::UCase(vb::Trim(waiting.text("Bruker")));
    const QString key = waiting.text("KeyNummer");
    for (Row &row : readRows(*Recordset::open(db, QString::fromLatin1(kLiveOf), {user}))) {
        if (same(row.text("KeyBruker"), user) && same(row.text("KeyNummer"), key))
            return std::move(row);
    }
    return std::nullopt;
}

bool unitMayHold(const std::shared_ptr<Connection> &db, const Row &live, const QString &countryCode)
{
    return rightMayBeHeld(db, live.text("KeyNummer"), live.text("KeyBruker"), live.text("Status"),
                          countryCode);
}

// A right on its way out is not taken back; the waiting periods follow it.
bool leaving(const std::shared_ptr<Connection> &db, const Row &live, const QString &countryCode)
{
    const QString status = live.text("Status");
    if (same(status, QStringLiteral("Slett")) || same(status, QStringLiteral("Sletter")))
        return true;
    // A reply to the right's own registration may have set it back to "Aktiv" meanwhile.
    return !db->scalar(QStringLiteral("SELECT 1 FROM SMS_Sent WHERE CMGS = 'UNSENT' AND "
                                      "TilNummer = ? AND SMS_Text = ? LIMIT 1"),
                       {live.values.value("KeyNummer"),
                        UserRemovalCommand(vb::Trim(live.text("KeyBruker")), countryCode)})
                .isNull();
}

QString keyNameOf(const std::shared_ptr<Connection> &db, const QString &key)
{
    const QVariant name =
        db->scalar(QStringLiteral("SELECT KeyNavn FROM KEYTable WHERE KeyNummer = ? ORDER BY rid "
                                  "LIMIT 1"),
                   {vb::UCase(vb::Trim(key))});
    return name.isNull() ? QString() : name.toString();
}

void swapBack(const std::shared_ptr<Connection> &db, const Row &waiting, const Row &live,
              const QString &countryCode, const QDate &today)
{
    const QString key = live.text("KeyNummer");
    const QString user = live.text("KeyBruker");
    Connection::Transaction transaction(db);
    // A period already waiting with the same values is not added twice.
    db->exec(QStringLiteral("INSERT INTO NYEbrukere (KeyNummer, Bruker, Etternavn, Fornavn, Konto, "
                            "Status, [Gyldig fra], [Gyldig til], TilTid, FraTid, Saldo) "
                            "SELECT ?1, ?2, ?3, ?4, ?5, 'NY', ?6, ?7, ?8, ?9, ?10 WHERE NOT EXISTS "
                            "(SELECT 1 FROM NYEbrukere WHERE KeyNummer = ?1 AND Bruker = ?2 AND "
                            "[Gyldig fra] IS ?6 AND [Gyldig til] IS ?7 AND TilTid IS ?8 AND "
                            "FraTid IS ?9 AND Saldo IS ?10)"),
             {live.values.value("KeyNummer"), live.values.value("KeyBruker"),
              waiting.values.value("Etternavn"), waiting.values.value("Fornavn"),
              live.values.value("Konto"), live.values.value("Gyldig fra"),
              live.values.value("Gyldig til"), live.values.value("TilTid"),
              live.values.value("FraTid"), live.values.value("Saldo")});
    // The period that went back must not reach the unit after the earlier one.
    withdrawRegistrations(db, key, user, countryCode);
    if (unitMayHold(db, live, countryCode)) {
        // A unit answers the registration of a user it holds with the period it has, and that
        // answer is written over the right: the earlier period would be lost. So the unit is
        // told to remove the user first, and the right leaves on its removal reply.
        db->exec(QStringLiteral("UPDATE TBLbrukere SET Status = 'Slett' WHERE rid = ?"),
                 {live.values.value("rid")});
        queueUnitCommand(db, UserRemovalCommand(vb::Trim(user), countryCode), key, today);
    } else {
        db->exec(QStringLiteral("DELETE FROM TBLbrukere WHERE rid = ?"),
                 {live.values.value("rid")});
    }
    transaction.commit();
}

void moveIn(const std::shared_ptr<Connection> &db, const Row &waiting, const QString &countryCode)
{
    const QString key = waiting.text("KeyNummer");
    const QString user = waiting.text("Bruker");
    const QString saldo = waiting.text("Saldo");
    const QString fraTid = hourText(waiting.text("FraTid")).value_or(QString());
    const QString tilTid = hourText(waiting.text("TilTid")).value_or(QString());
    const bool sendCommand = same(waiting.text("Status"), QStringLiteral("NY"));
    // Everything the command needs is read before anything changes.
    QString command;
    if (sendCommand) {
        command = vb::CDbl(saldo) == 0 ? UserRegistrationCommand(user, countryCode, waiting.start,
                                                                 fraTid, waiting.end, tilTid)
                                       : UserRegistrationCommand(user, countryCode, saldo);
    }
    Connection::Transaction transaction(db);
    db->exec(QStringLiteral("DELETE FROM NYEbrukere WHERE ID = ?"), {waiting.values.value("ID")});
    db->exec(QStringLiteral("INSERT INTO TBLbrukere (KeyNummer, KeyBruker, Status, [Gyldig fra], "
                            "[Gyldig til], TilTid, FraTid, Konto, Saldo) "
                            "VALUES (?, ?, 'Ny', ?, ?, ?, ?, ?, ?)"),
             {key, user, vb::validityDateText(waiting.start), vb::validityDateText(waiting.end),
              tilTid, fraTid, waiting.values.value("Konto"), saldo});
    if (sendCommand)
        queueUnitCommand(db, command, key, waiting.start);
    transaction.commit();
}

} // namespace

void queueUnitCommand(const std::shared_ptr<Connection> &db, const QString &text,
                      const QString &key, const QDate &date, QString keyName)
{
    if (keyName.isEmpty())
        keyName = keyNameOf(db, key);
    auto queue = Recordset::open(db, QString::fromLatin1(kQueue));
    SendQueue::QueueSMS(*queue, text, key, keyName, QString(), date);
}

void withdrawRegistrations(const std::shared_ptr<Connection> &db, const QString &key,
                           const QString &user, const QString &countryCode)
{
    if (!db)
        throw Error(closedConnectionText());
    auto queue = Recordset::open(db,
                                 QStringLiteral("SELECT ID, SMS_Text FROM SMS_Sent WHERE CMGS = "
                                                "'UNSENT' AND TilNummer = ? ORDER BY ID"),
                                 {key});
    if (queue->RecordCount() == 0)
        return;
    for (queue->MoveFirst(); !queue->EOF(); queue->MoveNext()) {
        if (isRegistrationFor(queue->toTextOr(QStringLiteral("SMS_Text"), QString()), user,
                              countryCode))
            db->exec(QStringLiteral("UPDATE SMS_Sent SET CMGS = 'SLETTET' WHERE ID = ?"),
                     {queue->value(QStringLiteral("ID"))});
    }
}

namespace
{

// The waiting periods of a period's person at its unit as they stand now, in walk order.
std::vector<Row> waitingOfPair(const std::shared_ptr<Connection> &db, const Row &period)
{
    std::vector<Row> rows =
        readRows(*Recordset::open(db, QString::fromLatin1(kWaitingOfPair),
                                  {period.text("KeyNummer"), vb::Trim(period.text("Bruker"))}));
    sortByStart(rows);
    return rows;
}

// One period as the walk takes it: into force when its person has no right at its unit, or
// ahead of a right that starts later.
FuturePeriodStep moveIfDue(AppState &state, const Row &row,
                           const std::function<void()> &showKeyUsers, const QDate &today)
{
    const std::shared_ptr<Connection> db = state.SharedConnection;
    if (!handleable(row))
        return FuturePeriodStep::Nothing;
    const std::optional<Row> right = liveRightOf(db, row);
    if (!right) {
        moveIn(db, row, state.CountryCode);
        return FuturePeriodStep::MovedIn;
    }
    if (!right->start.isValid() || right->start <= row.start ||
        leaving(db, *right, state.CountryCode))
        return FuturePeriodStep::Nothing;
    swapBack(db, row, *right, state.CountryCode, today);
    if (showKeyUsers)
        showKeyUsers();
    return FuturePeriodStep::Swapped;
}

// From the first "NY" period on, in walk order, the first period that can move does. The read
// tells which periods might (places); each is taken as its person's periods at its unit stand
// now, the earlier ones first, so a read that is no longer current still moves nothing that
// is not due, and never a person's later period before an earlier one. candidates: some period
// might have moved, so the walk would look again even with nothing changed.
FuturePeriodStep walkWaiting(AppState &state, Recordset &waiting, const std::vector<Place> &places,
                             const std::function<void()> &showKeyUsers, const QDate &today,
                             bool &candidates)
{
    candidates = false;
    const auto first =
        std::find_if(places.begin(), places.end(), [](const Place &p) { return p.ny; });
    if (first == places.end())
        return FuturePeriodStep::Nothing;
    for (auto it = first; it != places.end(); ++it) {
        if (!it->mayMove)
            continue;
        const Row seen = rowAt(waiting, it->row);
        if (!handleable(seen))
            continue;
        candidates = true;
        for (const Row &row : waitingOfPair(state.SharedConnection, seen)) {
            // Rows of other statuses before the first "NY" one are not walked.
            if (!same(row.text("Status"), QStringLiteral("NY")) &&
                walksBefore(row.start, idOf(row), first->start, first->id))
                continue;
            if (walksBefore(it->start, it->id, row.start, idOf(row)))
                break;
            const FuturePeriodStep step = moveIfDue(state, row, showKeyUsers, today);
            if (step != FuturePeriodStep::Nothing)
                return step;
        }
    }
    return FuturePeriodStep::Nothing;
}

bool anyWaiting(const std::shared_ptr<Connection> &db)
{
    // Most ticks find nothing to do: that is told without reading the waiting periods.
    return !db->scalar(QStringLiteral("SELECT 1 FROM NYEbrukere WHERE Status = 'NY' LIMIT 1"))
                .isNull();
}

} // namespace

FuturePeriodStep ProcessNewUsers(AppState &state, WaitingWalk &walk,
                                 const std::function<void()> &showKeyUsers, const QDate &today)
{
    const std::shared_ptr<Connection> db = state.SharedConnection;
    if (!db || !anyWaiting(db)) {
        walk.forget();
        return FuturePeriodStep::Nothing;
    }
    return walk.step(state, showKeyUsers, today);
}

FuturePeriodStep WaitingWalk::step(AppState &state, const std::function<void()> &showKeyUsers,
                                   const QDate &today)
{
    const std::shared_ptr<Connection> db = state.SharedConnection;
    if (m_on.lock() != db)
        forget();
    m_on = db;
    takeFinishedRead();
    if (!(m_seen && m_seen->stillCurrent()) && !m_reading) {
        m_reading = Recordset::openSliced(
            db, QLatin1String(kWaitingBeside) + QLatin1String(kByWaitingId),
            QLatin1String(kWaitingBeside) + QLatin1String(kWaitingSlice), {}, QStringLiteral("ID"),
            m_seen ? kWaitingReadAgain : kWaitingReadAtOnce);
        m_readingPlaces.clear();
        m_readFailure.clear();
        Recordset *reading = m_reading.get();
        QObject::connect(reading, &Recordset::rowsAppended, reading,
                         [this, reading] { placeRows(*reading, m_readingPlaces); });
        QObject::connect(reading, &Recordset::readFailed, reading,
                         [this](const QString &why) { m_readFailure = why; });
        takeFinishedRead();
    }
    if (!m_seen)
        return FuturePeriodStep::Nothing;
    const bool current = m_seen->stillCurrent();
    if (current && m_quiet)
        return FuturePeriodStep::Nothing;
    bool candidates = false;
    const FuturePeriodStep done =
        walkWaiting(state, *m_seen, m_places, showKeyUsers, today, candidates);
    m_quiet = current && !candidates;
    return done;
}

// A read to its end becomes the one walked; one that failed is dropped, and the tick after
// reads again.
void WaitingWalk::takeFinishedRead()
{
    if (!m_reading || m_reading->streaming())
        return;
    const std::shared_ptr<Recordset> read = std::move(m_reading);
    // Part of the periods is no walk order: the tick after reads them again.
    if (!m_readFailure.isEmpty()) {
        qCInfo(lcAdmin).noquote() << "Not done: reading the waiting periods (read again at the "
                                     "next tick) -"
                                  << std::exchange(m_readFailure, QString());
        m_readingPlaces.clear();
        return;
    }
    try {
        placeRows(*read, m_readingPlaces);
        sortPlaces(m_readingPlaces);
        m_places = std::exchange(m_readingPlaces, {});
    } catch (const std::exception &e) {
        qCInfo(lcAdmin).noquote() << "Not done: taking the waiting periods read (read again at "
                                     "the next tick) -"
                                  << e.what();
        return;
    }
    m_seen = read;
    m_quiet = false;
}

void WaitingWalk::forget()
{
    m_seen.reset();
    m_reading.reset();
    m_places.clear();
    m_readingPlaces.clear();
    m_readFailure.clear();
    m_on.reset();
    m_quiet = false;
}

} // namespace portiva
