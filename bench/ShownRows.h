#pragma once

// The rows the main window shows once it is reloaded from nothing: the key units of the level,
// the newest received message, the modem's row, and the user grid's tabs and list on the
// chosen tab. The SELECT statements such a reload runs are caught by a statement trace on a
// connection of their own (so that no rows are shared), and a scan in C of their rows through
// SQLCipher's own API, each statement once and cell by cell, is the figure a reload is measured
// beside.

#include "admin/MainRecordsets.h"
#include "admin/MainViews.h"
#include "admin/panels/KeyUsers.h"
#include "bench/plain_scan.h"
#include "platform/db/Connection.h"
#include "programstate/AppState.h"
#include "programstate/MainTexts.h"

#include <QElapsedTimer>
#include <QStringList>
#include <sqlite3.h>

namespace portiva::bench
{

// Steps through every row of the statement with SQLCipher's own API (plain_scan.h), reading
// each cell; returns the rows.
inline qint64 scanRows(sqlite3 *db, const QByteArray &sql)
{
    long long rows = 0;
    if (plain_scan_ms(db, sql.constData(), &rows) < 0)
        qFatal("scan: %s", sqlite3_errmsg(db));
    return rows;
}

inline int traceSelect(unsigned, void *texts, void *stmt, void *)
{
    char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(stmt));
    const QString text = QString::fromUtf8(sql).trimmed();
    sqlite3_free(sql);
    // The layer's own look-ups (change counts, the schema) are not rows the window shows.
    if (text.startsWith(QLatin1String("select"), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("TableChanges")) &&
        !text.contains(QLatin1String("sqlite_master")))
        static_cast<QStringList *>(texts)->append(text);
    return 0;
}

// The statements, with their values written in, in the order first run.
inline QStringList shownStatements(const QString &path, const AppState &like, const QString &tab)
{
    AppState state;
    state.SharedConnection = Connection::open(buildConnectionString(path, databasePassword()));
    state.CurrentSecurityLevel = like.CurrentSecurityLevel;
    state.SelectedKeyNummer = like.SelectedKeyNummer;
    state.SelectedUserTab = tab;
    QStringList texts;
    sqlite3 *db = state.SharedConnection->checkedHandle();
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &traceSelect, &texts);
    MainViews views;
    const MainTexts mainTexts;
    const QString sortKey = QStringLiteral("Bruker");
    MainRecordsets reload(state, views);
    KeyUsers users(state, views, mainTexts, sortKey);
    reload.openAll();
    users.rebuild();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    texts.removeDuplicates();
    return texts;
}

// The C scan of those statements' rows on db (the connection measured, its cache warm).
inline double rawShownMs(sqlite3 *db, const QStringList &statements)
{
    QElapsedTimer t;
    t.start();
    for (const QString &sql : statements)
        scanRows(db, sql.toUtf8());
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace portiva::bench
