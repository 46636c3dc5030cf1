#include "records/PermissionRecount.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "records/ReportQueries.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <numeric>

namespace portiva
{

namespace
{

// Each range writes about this long, so a key or a paint waits no longer (the disk's
// confirmation of its commit comes on top).
constexpr qint64 rangeBudgetNs = 12'000'000;
// A range another workstation's lock holds up waits this long before it tries again.
constexpr int lockedRetryMs = 250;
// The first range waits for the window's first paint: one frame.
constexpr int firstScreenMs = 16;

qint64 sum(const std::vector<qint64> &counts)
{
    return std::accumulate(counts.begin(), counts.end(), qint64(0));
}

} // namespace

PermissionRecount::PermissionRecount(std::shared_ptr<Connection> connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{
}

PermissionRecount::~PermissionRecount() = default;

void PermissionRecount::start()
{
    if (m_started)
        return;
    m_started = true;
    // Read before the first write: the counts the recount starts from.
    m_before = m_connection->changeCounts(permissionCountSource());
    m_after = m_connection->scalar(QStringLiteral("SELECT coalesce(min(rid), 1) - 1 FROM Katalog"))
                  .toLongLong();
    m_last = m_connection->scalar(QStringLiteral("SELECT coalesce(max(rid), 0) FROM Katalog"))
                 .toLongLong();
    // A catalogue one range holds is written at once, as the window opens; a larger one from
    // the event loop, once the window has shown.
    if (m_last - m_after <= m_span)
        writeRange(0);
    else
        scheduleRange(firstScreenMs);
}

void PermissionRecount::finish()
{
    if (!m_started)
        start();
    if (!m_done)
        writeRange(0);
}

void PermissionRecount::scheduleRange(int afterMs)
{
    QTimer::singleShot(afterMs, this, &PermissionRecount::writeBehind);
}

void PermissionRecount::writeBehind()
{
    if (m_done)
        return;
    try {
        // Behind the window no range waits for another workstation's lock: it tries again.
        const Connection::BusyBudget noWait(0);
        if (!writeRange(rangeBudgetNs))
            scheduleRange(0);
    } catch (const std::exception &e) {
        if (m_connection->isOpen() && isLockFailure(e))
            scheduleRange(lockedRetryMs);
    }
}

bool PermissionRecount::writeRange(qint64 budgetNs)
{
    QElapsedTimer clock;
    clock.start();
    // The last range takes every row after it, also one added since counting began.
    const qint64 to = budgetNs == 0 || m_after + m_span >= m_last
                          ? std::numeric_limits<qint64>::max()
                          : m_after + m_span;
    const QString count = permissionCountTerm();
    Connection::Transaction transaction(m_connection);
    m_written += m_connection->exec(QStringLiteral("UPDATE Katalog SET Tillatelser = ") + count +
                                        QStringLiteral(" WHERE rid > ?1 AND rid <= ?2 AND "
                                                       "Tillatelser IS NOT ") +
                                        count,
                                    {m_after, to});
    const bool last = to == std::numeric_limits<qint64>::max();
    if (last && m_before) {
        // Read inside the transaction, after this recount's own changes to the catalogue: each
        // changed row moved the catalogue's count by one, and nothing else moved any.
        const std::optional<std::vector<qint64>> now =
            m_connection->changeCounts(permissionCountSource());
        if (now && sum(*now) == sum(*m_before) + m_written)
            writePermissionCountStamp(m_connection, *now);
    }
    transaction.commit();
    m_after = to;
    m_done = last;
    if (budgetNs > 0) {
        const qint64 spent = std::max<qint64>(clock.nsecsElapsed(), 1);
        m_span = std::clamp<qint64>(m_span * budgetNs / spent, 256, 1 << 20);
    }
    return last;
}

} // namespace portiva
