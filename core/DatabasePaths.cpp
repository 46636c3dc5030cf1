/*
 * Turns a database path into the file names and connection text the program keeps in AppState,
 * resolves a relative path against the user's data folder, and builds the message shown when the
 * start-up database will not open. setDatabasePath relies on deriveDatabasePaths throwing before
 * any field is written, so DBPath and the two derived names are set together or not at all.
 */
#include "core/DatabasePaths.h"

#include "platform/db/Connection.h"
#include "platform/vb/Error.h"
#include "programstate/AppState.h"
#include "programstate/Phrase.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace portiva
{

DerivedDatabasePaths deriveDatabasePaths(const QString &dbPath)
{
    // Four characters are the least that can be cut off; the thrown Error carries code 5 and the
    // path, quoted in the operator's language.
    if (dbPath.size() < 4)
        throw Error(phrase(u"Databasenavnet «%1» er for kort til at sikkerhetskopien kan få navn "
                           u"etter det, så ingenting er gjort.",
                           u"Databasenavnet «%1» er for kort til, at sikkerhedskopien kan få navn "
                           u"efter det, så intet er gjort.",
                           u"Databasnamnet «%1» är för kort för att säkerhetskopian ska kunna få "
                           u"namn efter det, så ingenting har gjorts.")
                        .arg(dbPath),
                    5);
    // The last four characters go, whatever they are: "/data/Brimo02.mdb" gives
    // "/data/Brimo02TMP.mdb" and "/data/Brimo02BAK.mdb", while "abcd" gives bare "TMP.mdb" and
    // "BAK.mdb".
    const QString stem = dbPath.left(dbPath.size() - 4);
    return {stem + QStringLiteral("TMP.mdb"), stem + QStringLiteral("BAK.mdb")};
}

void setDatabasePath(AppState &state, const QString &dbPath)
{
    // Derived first, so a path too short throws before any field of state is touched.
    const DerivedDatabasePaths paths = deriveDatabasePaths(dbPath);
    state.DBPath = dbPath;
    state.TempDatabasePath = paths.TempDatabasePath;
    state.BackupDatabasePath = paths.BackupDatabasePath;
    state.ConnectionString = buildConnectionString(dbPath, databasePassword());
}

QString userDatabaseFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Portiva3");
}

QString databaseFileFor(const QString &dbPath)
{
    // "Brimo02.mdb" becomes the data folder plus "/Brimo02.mdb"; cleanPath also folds ".." and
    // doubled slashes.
    if (dbPath.isEmpty() || QDir::isAbsolutePath(dbPath))
        return dbPath;
    return QDir::cleanPath(userDatabaseFolder() + u'/' + dbPath);
}

QString chooseDatabaseCaption()
{
    return phrase(u"Velg database …", u"Vælg database …", u"Välj databas …");
}

QString startupDatabaseFailureText(const QString &dbPath, const QString &description)
{
    const QFileInfo file(dbPath);
    // The message names the absolute file unless the path is empty.
    const QString shown = dbPath.isEmpty() ? dbPath : file.absoluteFilePath();
    QString what;
    // A missing file is reported as such, whatever the description says. A description that
    // already names the file, in either form, stands alone, so the path is not shown twice.
    if (!file.exists()) {
        what = phrase(u"Databasen %1 finnes ikke.", u"Databasen %1 findes ikke.",
                      u"Databasen %1 finns inte.")
                   .arg(shown);
    } else if (description.contains(shown) || (!dbPath.isEmpty() && description.contains(dbPath))) {
        what = description;
    } else {
        what = phrase(u"Databasen %1 kunne ikke åpnes: %2", u"Databasen %1 kunne ikke åbnes: %2",
                      u"Databasen %1 kunde inte öppnas: %2")
                   .arg(shown, description);
    }
    return what + u'\n' +
           phrase(u"Velg en annen database med knappen «%1», eller start programmet med "
                  u"«Portiva3 --database FILE»; en ny lages med «Portiva3 --create-database "
                  u"FILE».",
                  u"Vælg en anden database med knappen »%1«, eller start programmet med "
                  u"»Portiva3 --database FILE«; en ny oprettes med »Portiva3 --create-database "
                  u"FILE«.",
                  u"Välj en annan databas med knappen ”%1”, eller starta programmet med "
                  u"”Portiva3 --database FILE”; en ny skapas med ”Portiva3 --create-database "
                  u"FILE”.")
               .arg(chooseDatabaseCaption());
}

} // namespace portiva
