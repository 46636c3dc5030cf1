#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace portiva
{

struct AppState;
class Connection;

// What one send tick did to the waiting periods.
enum class FuturePeriodStep { Nothing, Swapped, MovedIn };

class Recordset;

// What the send tick keeps of its walk over the waiting periods between ticks: the periods
// beside their persons' rights, read behind the window in short reads where there are many,
// and whether the last walk found that none could move. While they are the database's answer
// (Recordset::stillCurrent) the next tick need not read or walk them again; a site with
// thousands of waiting periods would otherwise look each one up at every tick.
class WaitingWalk
{
public:
    WaitingWalk();
    ~WaitingWalk();
    FuturePeriodStep step(AppState &state, const std::function<void()> &showKeyUsers,
                          const QDate &today);
    void forget();
    // A waiting period's place in the walk (FuturePeriods.cpp).
    struct Place;

private:
    void takeFinishedRead();

    std::shared_ptr<Recordset> m_seen;    // the last read to its end: the one walked
    std::shared_ptr<Recordset> m_reading; // a read going on behind the window
    std::vector<Place> m_places;          // m_seen's periods in walk order
    std::vector<Place> m_readingPlaces;   // m_reading's so far, in its order
    QString m_readFailure;                // why m_reading ended before its last row
    std::weak_ptr<Connection> m_on;
    bool m_quiet = false; // m_seen was walked, and no period could move
};

// Brings at most one waiting period (NYEbrukere) into force: walked by start date, ties by ID,
// from the first "NY" row; a user without a right at the period's unit gets it as "Ny" with
// its registration command queued; a live right starting later than the waiting period goes
// back to the waiting list first (showKeyUsers then redraws the grid). A unit that may hold
// that later period is sent its removal (dated today), and the right stays as "Slett" until
// the unit's removal reply deletes it: only then does the earlier period move in, so the unit
// never answers its registration with the later period's dates. Every change is one
// transaction on the shared connection, read afresh from it, so a failure leaves both tables
// and the queue as they were. Rows that cannot be handled wait; nothing is ever shown. The
// waiting periods are read as the send tick's walk keeps them: more than a tick can read at
// once are read behind the window and walked at a later tick.
FuturePeriodStep ProcessNewUsers(AppState &state, WaitingWalk &walk,
                                 const std::function<void()> &showKeyUsers = {},
                                 const QDate &today = QDate::currentDate());

// Queues a command to the unit (refreshing an equal one still queued) on a queue view read
// afresh from db, so that it joins the caller's transaction. keyName empty: the unit's own.
void queueUnitCommand(const std::shared_ptr<Connection> &db, const QString &text,
                      const QString &key, const QDate &date, QString keyName = QString());

// Marks "SLETTET" every registration of the user still waiting ("UNSENT") to go to the unit.
void withdrawRegistrations(const std::shared_ptr<Connection> &db, const QString &key,
                           const QString &user, const QString &countryCode);

} // namespace portiva
