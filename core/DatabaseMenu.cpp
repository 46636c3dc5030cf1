/*
 * Runs the database menu's two commands, compacting the open file and switching to another, for a
 * host window. Each command goes through runWithTimersPaused, which refuses while the host reports
 * database work, holds the host's timers still and runs the work under guarded with a step word.
 * Both commands end in OpenDatabase, which reports a failure through CompactFailed instead of
 * throwing. The commands read that flag to reopen or restore the previous file, then have the host
 * reopen its main recordsets and show the key users.
 */
#include "core/DatabaseMenu.h"

#include "core/CoreLog.h"
#include "core/DatabasePaths.h"
#include "core/DbMaintenance.h"
#include "database/CreateDatabase.h"
#include "platform/db/Connection.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/Guard.h"
#include "programstate/AppState.h"
#include "programstate/Phrase.h"

#include <QFileDialog>
#include <exception>
#include <memory>
#include <vector>

namespace portiva
{

namespace
{

// Holds the given timers still and gives each back its interval and running state, however
// the handler ends.
class TimerPause
{
public:
    // Null entries are skipped; each timer's running state is read before stop() clears it.
    explicit TimerPause(const QList<QTimer *> &timers)
    {
        for (QTimer *timer : timers) {
            if (!timer)
                continue;
            m_saved.push_back({timer, timer->isActive(), timer->interval()});
            timer->stop();
        }
    }
    ~TimerPause()
    {
        // A QPointer turns null when its timer was deleted during the pause, so that timer is
        // passed over; the interval is set before start() so the timer runs with it.
        for (const Saved &s : m_saved) {
            if (!s.timer)
                continue;
            s.timer->setInterval(s.interval);
            if (s.active)
                s.timer->start();
        }
    }
    // A copy would restart the same timers a second time when it is destroyed.
    TimerPause(const TimerPause &) = delete;
    TimerPause &operator=(const TimerPause &) = delete;

private:
    struct Saved {
        QPointer<QTimer> timer;
        bool active;
        int interval;
    };
    std::vector<Saved> m_saved;
};

} // namespace

DatabaseMenu::DatabaseMenu(AppState &state, QWidget *parent, DatabaseMenuHost &host)
    : m_state(state), m_parent(parent), m_host(host),
      m_fileChooser(&DatabaseMenu::chooseDatabaseFile)
{
}

// The Access filter is preselected; a cancelled dialog gives an empty string, which changeDatabase
// refuses.
QString DatabaseMenu::chooseDatabaseFile(QWidget *parent, const QString &currentPath)
{
    QString selected = QStringLiteral("Access (*.mdb)");
    return QFileDialog::getOpenFileName(parent, QString(), currentPath,
                                        QStringLiteral("Access (*.mdb);;All (*.*)"), &selected);
}

void DatabaseMenu::OpenDatabase()
{
    // Cleared first, so the flag tells only about this call; any failure, in compacting or
    // opening, is shown and sets it.
    CompactFailed = false;
    try {
        if (CompactRequested)
            DbMaintenance::compact(m_state.DBPath, m_state.BackupDatabasePath);
        m_state.ConnectionString = buildConnectionString(m_state.DBPath, databasePassword());
        // Replace the shared connection only once the new one is open; the old one is
        // released, not closed, so recordsets still on it stay valid until they go.
        std::shared_ptr<Connection> opened = Connection::open(m_state.ConnectionString);
        rebuildTextIndexes(opened);
        addIndexes(opened);
        opened->addChangeCounters();
        m_state.SharedConnection = std::move(opened);
    } catch (const std::exception &e) {
        dialogs().msgBox(errorDescription(e));
        CompactFailed = true;
    }
}

bool DatabaseMenu::refusedWhileBusy()
{
    if (!m_host.databaseWorkRefused())
        return false;
    dialogs().msgBox(m_host.databaseMenuTexts().WaitForSendingText);
    return true;
}

void DatabaseMenu::runWithTimersPaused(const QString &stepWord, void (DatabaseMenu::*work)())
{
    // Checked before the pause, so a refused click leaves the timers running.
    if (refusedWhileBusy())
        return;
    TimerPause pause(m_host.timersHeldStill());
    guarded(stepWord, [this, work] { (this->*work)(); });
    // Never left set: the next plain open must not compact unasked.
    CompactRequested = false;
}

void DatabaseMenu::mnuFileCompactDatabase_Click()
{
    runWithTimersPaused(QStringLiteral("COMPACT DB"), &DatabaseMenu::compactDatabase);
}

void DatabaseMenu::compactDatabase()
{
    const DatabaseMenuTexts texts = m_host.databaseMenuTexts();
    if (dialogs().msgBox(texts.CompactWarningText, Dialogs::Buttons::OkCancel) !=
        Dialogs::Answer::Ok)
        return;
    // Asked again after the operator answers the warning, so the refusal reflects the host's state
    // at that moment.
    if (refusedWhileBusy())
        return;
    CompactRequested = true;
    OpenDatabase();
    // A failed compaction is followed by a plain reopen of the same path, so the host reloads from
    // a working connection.
    if (CompactFailed) {
        dialogs().msgBox(texts.CompactFailedText);
        CompactRequested = false;
        OpenDatabase();
        m_host.OpenMainRecordsets();
        m_host.ShowKeyUsers();
        return;
    }
    m_host.OpenMainRecordsets();
    m_host.ShowKeyUsers();
    CompactRequested = false;
    dialogs().msgBox(texts.CompactDoneText);
}

void DatabaseMenu::mnuFileDatabase_Click()
{
    runWithTimersPaused(QStringLiteral("DB Find"), &DatabaseMenu::changeDatabase);
}

void DatabaseMenu::changeDatabase()
{
    const QString chosen = m_fileChooser ? m_fileChooser(m_parent, m_state.DBPath) : QString();
    // Thrown before any state is touched, so the current database stays as it was.
    if (chosen.isEmpty())
        throw Error(phrase(u"Ingen fil er valgt, så databasen er ikke byttet.",
                           u"Ingen fil er valgt, så databasen er ikke skiftet.",
                           u"Ingen fil valdes, så databasen har inte bytts."),
                    32755);

    struct Previous {
        QString DBPath, TempDatabasePath, BackupDatabasePath, ConnectionString;
        std::shared_ptr<Connection> SharedConnection;
    };
    // Holding the old shared connection keeps it alive, so it can be put back unchanged if the new
    // file fails to open.
    const Previous previous{m_state.DBPath, m_state.TempDatabasePath, m_state.BackupDatabasePath,
                            m_state.ConnectionString, m_state.SharedConnection};

    setDatabasePath(m_state, chosen);
    OpenDatabase();
    if (CompactFailed) {
        // A file that cannot be opened must not become the database saved for the next start.
        m_state.DBPath = previous.DBPath;
        m_state.TempDatabasePath = previous.TempDatabasePath;
        m_state.BackupDatabasePath = previous.BackupDatabasePath;
        m_state.ConnectionString = previous.ConnectionString;
        m_state.SharedConnection = previous.SharedConnection;
        m_host.OpenMainRecordsets();
        m_host.ShowKeyUsers();
        return;
    }

    m_state.DBPathForThisRun = false; // the operator's own choice is kept for the next start
    const bool modemWasReady = m_state.ModemReady;
    // A failure in releasing the modem row is logged and the switch goes on; the modem is claimed
    // again only if it was ready before.
    if (modemWasReady)
        skipOnError(lcCore(), "giving up the modem row of the database left",
                    [this] { m_host.releaseModemRow(); });
    m_host.OpenMainRecordsets();
    if (modemWasReady)
        m_host.claimModemAfterDatabaseChange();
    m_host.ShowKeyUsers();
}

} // namespace portiva
