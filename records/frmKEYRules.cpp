/*
 * These functions hold the key-unit window's rules without any widget. keyUnitRights and
 * unitLevelRefusal decide from level texts what an operator may do and type. keyUnitListQuery
 * builds the parameterised list SQL for a level and optional building, and buildingTabs reads the
 * distinct buildings for that level. deleteKeyUnit runs the dependent deletes and the recordset
 * delete inside one Connection::Transaction, committing only after every step has returned.
 */
#include "records/frmKEYRules.h"

#include "platform/db/Connection.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/db/TextOrder.h"
#include "platform/vb/Error.h"
#include "platform/vb/Vb.h"
#include "programstate/Phrase.h"

#include <QRegularExpression>
#include <algorithm>
#include <exception>

namespace portiva
{

namespace
{

// vb::CDbl throws Error for text that is no number, so such a level yields false; "10" yields true
// here even though keyUnitRights grants it nothing else.
bool numericallyAboveFour(const QString &level)
{
    try {
        return vb::CDbl(level) > 4;
    } catch (const Error &) {
        return false;
    }
}

} // namespace

QString unitLevelRefusal(const QString &typed, const QString &ownLevel)
{
    bool numeric = false;
    // A level that does not parse as an integer gives highest 0, and numbers above 9 are capped
    // because a typed level is one digit. For example, own "6" gives 6, own "12" gives 9, and own
    // "x" gives 0.
    const int own = ownLevel.trimmed().toInt(&numeric);
    const int highest = numeric ? std::min(own, 9) : 0;
    static const QRegularExpression digit(QStringLiteral("^[1-9]$"));
    // The pattern admits exactly one digit from 1 to 9, so "05" or "10" are refused even when
    // their value would be allowed. With own level "6", "7" fails here and takes the second
    // message with %2 = 6.
    if (highest >= 1 && digit.match(typed).hasMatch() && typed.toInt() <= highest)
        return QString();
    // An own level that is no number, or is below 1, leaves nothing that may be typed, so this
    // message names no range.
    if (highest < 1)
        return phrase(u"Sikkerhetsnivået «%1» kan ikke brukes: ditt eget nivå gir ikke rett til å "
                      u"sette det. Nøkkelenheten er ikke lagret.",
                      u"Sikkerhedsniveauet «%1» kan ikke bruges: dit eget niveau giver ikke ret "
                      u"til at sætte det. Nøgleenheden er ikke gemt.",
                      u"Säkerhetsnivån «%1» kan inte användas: din egen nivå ger inte rätt att "
                      u"sätta den. Nyckelenheten har inte sparats.")
            .arg(typed);
    return phrase(u"Sikkerhetsnivået «%1» kan ikke brukes: skriv ett siffer fra 1 til %2, ditt "
                  u"eget nivå. Nøkkelenheten er ikke lagret.",
                  u"Sikkerhedsniveauet «%1» kan ikke bruges: skriv ét ciffer fra 1 til %2, dit "
                  u"eget niveau. Nøgleenheden er ikke gemt.",
                  u"Säkerhetsnivån «%1» kan inte användas: skriv en siffra från 1 till %2, din "
                  u"egen nivå. Nyckelenheten har inte sparats.")
        .arg(typed)
        .arg(highest);
}

KeyUnitRights keyUnitRights(const QString &level)
{
    KeyUnitRights rights;
    // These are exact text comparisons, so "05" gets no add, edit or remove. It still opens
    // properties, because CDbl reads it as 5.
    const bool manager = level == QLatin1String("6") || level == QLatin1String("5");
    rights.add = manager;
    rights.remove = manager;
    rights.edit = manager || level == QLatin1String("4");
    rights.properties = numericallyAboveFour(level);
    return rights;
}

ListQuery keyUnitListQuery(const QString &level, const QString &building)
{
    ListQuery query;
    query.sql = QStringLiteral(
        "SELECT KeyNummer, KeyNavn, Bygning, KeySikkerhet, Beskrivelse, Alarmstatus, KeyStatus, "
        "Tekst1, Tekst2, Tekst3, Tekst4, Tekst5, Tekst6 FROM KEYTable WHERE KeySikkerhet <= ?");
    query.params << level;
    if (!building.isEmpty()) {
        // The building is matched only when one is given; an empty building lists the units of
        // every building the level sees.
        query.sql += QStringLiteral(" AND Bygning = ?") + listCollation();
        query.params << building;
    }
    return query;
}

QStringList buildingTabs(const std::shared_ptr<Connection> &connection, const QString &level)
{
    // A null connection throws before any query is opened.
    if (!connection)
        throw Error(closedConnectionText());
    auto rows = Recordset::open(
        connection, QStringLiteral("SELECT Bygning FROM KEYTable WHERE KeySikkerhet <= ?"),
        {level});
    // distinctRuns takes one name per run of adjacent equal values, so this sort is what makes
    // each building appear once.
    rows->setSort(QStringLiteral("Bygning"));
    const QStringList buildings = distinctRuns(*rows, false);
    rows->Close();
    return buildings;
}

void deleteKeyUnit(const std::shared_ptr<Connection> &connection, Recordset &units,
                   const QString &keyNummer)
{
    // The number is trimmed so a padded argument still matches the trimmed numbers that new rows
    // are stored with.
    const QString number = vb::Trim(keyNummer);
    // Should the commit fail, its rollback puts the unit back into the list too.
    Connection::Transaction transaction(connection);
    // The live queue, not a snapshot of it: a row queued after the window loaded goes too,
    // and one the send worker has sent meanwhile is no longer "UNSENT" and stays.
    connection->exec(QStringLiteral("DELETE FROM SMS_Sent WHERE TilNummer = ? AND CMGS IN "
                                    "('UNSENT', 'SLETTET')"),
                     {number});
    // Rights left behind would keep counting for their persons, and waiting periods would
    // later queue registrations to a number that is no unit any more.
    connection->exec(QStringLiteral("DELETE FROM TBLbrukere WHERE KeyNummer = ?"), {number});
    connection->exec(QStringLiteral("DELETE FROM NYEbrukere WHERE KeyNummer = ?"), {number});
    // The recordset row is deleted only after the three dependent deletes have run without
    // throwing.
    units.Delete();
    transaction.commit();
}

} // namespace portiva
