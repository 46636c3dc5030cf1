#pragma once

// The report windows' choices turned into queries. Box texts and the selected key unit only
// ever reach the database as bound values; a sort text is accepted only when it names one of
// the report's own columns.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

namespace portiva
{

class Connection;
class Recordset;

struct ListQuery {
    QString sql;
    QVariantList params;
};

// The report windows' own words beyond the language table's rows: the fixed entries of their
// filter boxes, their titles and their preview captions. A window keeps those of its loading.
struct ReportWords {
    QString all = QStringLiteral("Alle");
    QString active = QStringLiteral("Aktive");
    QString passive = QStringLiteral("Passive");
    QString users = QStringLiteral("Brukere");
    QString keys = QString::fromUtf8("Nøkler");
    QString keysOverview = QString::fromUtf8("Oversikt Nøkler");
    QString log = QStringLiteral("LOGG");
    // The words in the language chosen now.
    static ReportWords chosen();
};

// The ORDER BY term for a sort text: one of columns (ignoring case, with or without
// surrounding brackets), optionally followed by ASC or DESC. Anything else throws
// "no such column: " + text, as the database would have answered.
QString orderByTerm(const QString &sortText, const QStringList &columns);

// Users report: 1 the key unit's queue of new users, 2 all its users, 3 one account,
// 4 one status, 5 one status and one account. Status and account are matched without regard
// to case, as the boxes list them.
int chooseUserListMode(const QString &status, const QString &account,
                       const ReportWords &words = {});
ListQuery userListQuery(int mode, const QString &keyNummer, const QString &status,
                        const QString &account, const QString &orderBy);

// Catalogue report: all, the active or the passive entries of the words ("Alle", "Aktive",
// "Passive"); false for any other filter text. counted: each person's count as the recount
// writes it instead of the stored one, for counts not written yet.
bool catalogueListQuery(const QString &filter, const QString &orderBy, ListQuery &out,
                        const ReportWords &words = {}, bool counted = false);
// A catalogue row's number of rights as text, for a statement on Katalog.
QString permissionCountTerm();
// The catalogue's counts and what they are counted from: its change counts tell whether the
// stored counts may have gone wrong since the last recount.
QString permissionCountSource();
// True while the stored counts are those the last recount wrote and neither the catalogue nor
// the rights changed since, on any workstation: a recount would write nothing.
bool permissionCountsRight(const std::shared_ptr<Connection> &connection);
// Notes the change counts a recount left, in the recount's transaction.
void writePermissionCountStamp(const std::shared_ptr<Connection> &connection,
                               const std::vector<qint64> &counts);
// Brings Katalog.Tillatelser up to date with the rights, in one transaction; only rows whose
// count changed are written. Returns how many were.
int updateUserPermissionCounts(const std::shared_ptr<Connection> &connection);

ListQuery logListQuery(const QString &keyNummer, const QString &orderBy);

// Key-unit report: every unit for the words' entry for all ("Alle"), else the units of that
// building.
ListQuery keyListQuery(const QString &building, const QString &orderBy,
                       const ReportWords &words = {});
// A unit without a building gets "?", so that it can be chosen in the building list.
void markUnitsWithoutBuilding(const std::shared_ptr<Connection> &connection);

// The entries a filter box gets from a one-column query: each text once without regard to case,
// in the spelling of its first row in the query's order (upper-cased first when asked), Null
// and empty texts left out. Choosing one lists the rows of every spelling.
QStringList distinctRuns(Recordset &rows, bool upperCase);

} // namespace portiva
