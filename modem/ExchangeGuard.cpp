/*
 * Counts nested modem exchanges and holds back what arrives during them. ExchangeGuard raises the
 * depth when built and lowers it when destroyed. When the outermost exchange ends, the deferred
 * requests are posted to the event loop in arrival order, and the first kept notice is emitted
 * once no exchange runs.
 */
#include "modem/ExchangeGuard.h"
#include "modem/ModemLog.h"

#include <QMetaObject>

namespace portiva
{

bool ExchangeState::deferIfBusy(const QString &key, std::function<void()> request)
{
    if (m_depth == 0)
        return false;
    // A key already waiting is not queued twice, but the caller is still told to return, so a
    // request repeated during one exchange runs once.
    for (const auto &d : m_deferred) {
        if (d.first == key)
            return true;
    }
    m_deferred.emplace_back(key, std::move(request));
    return true;
}

bool ExchangeState::noteLine(const QString &line)
{
    const bool notice = line.contains(QLatin1String("+CMTI"), Qt::CaseInsensitive) ||
                        line.contains(QLatin1String("+CDSI: "), Qt::CaseInsensitive);
    if (notice && m_depth > 0 && m_pendingNotice.isEmpty())
        m_pendingNotice = line;
    return notice;
}

void ExchangeState::enter()
{
    ++m_depth;
    emit begun();
}

void ExchangeState::leave()
{
    if (--m_depth > 0)
        return;
    emit idle();
    // The list is emptied before posting, so requests that defer themselves again when they run
    // start a fresh list.
    auto deferred = std::move(m_deferred);
    m_deferred.clear();
    for (auto &d : deferred)
        QMetaObject::invokeMethod(this, std::move(d.second), Qt::QueuedConnection);
    if (!m_pendingNotice.isEmpty()) {
        const QString notice = m_pendingNotice;
        m_pendingNotice.clear();
        QMetaObject::invokeMethod(
            this,
            [this, notice] {
                // Another exchange may have begun before this ran: acting now would type a
                // listing request into its dialogue.
                if (m_depth > 0) {
                    if (m_pendingNotice.isEmpty())
                        m_pendingNotice = notice;
                    return;
                }
                emit noticeAfterExchange(notice);
            },
            Qt::QueuedConnection);
    }
}

ExchangeGuard::ExchangeGuard(ExchangeState &state, bool &flag, std::function<void()> atExit)
    : m_state(state), m_flag(flag), m_atExit(std::move(atExit)), m_ownsFlag(!flag)
{
    m_flag = true;
    m_state.enter();
}

ExchangeGuard::~ExchangeGuard()
{
    if (m_ownsFlag)
        m_flag = false;
    // The depth is still counted here because leave() comes after, so atExit runs only for the
    // outermost guard and before the deferred requests are posted.
    if (m_state.depth() == 1) {
        if (m_atExit) {
            try {
                m_atExit();
            } catch (const std::exception &e) {
                // A destructor must not throw; the timers stay as they were.
                qCWarning(lcModem).noquote()
                    << "Not done: restarting the timers after a modem exchange -" << e.what();
            }
        }
    }
    m_state.leave();
}

} // namespace portiva
