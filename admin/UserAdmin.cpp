/*
 * Turns the user panel's values into access rights of a key unit and into unit commands in the
 * send queue. RegisterUser checks the number, the period and the command's sendability, refuses a
 * twin number and asks about an odd length before any write. Then, in one transaction, it adds the
 * catalogue entry, writes or rewrites the TBLbrukere row, withdraws older queued registrations and
 * queues the command. When the unit may hold an earlier period, changeHeldPeriod parks the new one
 * in NYEbrukere and queues a removal instead. QueueNewUser only stores a future period, and
 * removeUser deletes a parked period or deletes or marks a right. Every method reads the shared
 * connection and country code from m_state, the recordsets from m_views, and today's date from
 * m_today.
 */
#include "admin/UserAdmin.h"

#include "admin/AdminLog.h"
#include "admin/CommandLanguage.h"
#include "admin/FuturePeriods.h"
#include "admin/MainViews.h"
#include "admin/UserLists.h"
#include "modem/SendQueue.h"
#include "modem/UnitLedger.h"
#include "platform/db/Connection.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/Guard.h"
#include "platform/vb/Error.h"
#include "platform/vb/Vb.h"
#include "programstate/AppState.h"
#include "programstate/MainTexts.h"
#include "programstate/Phrase.h"

#include <QLocale>

namespace portiva
{

namespace
{

// The "Gyldig til" written for a balance right (nonzero Saldo), which has no end date of its own;
// samePeriod expects it in the same case.
const QString kNoEnd = QStringLiteral("31/12/2099");

// Empty names are stored as "?" in the catalogue and in parked periods.
QString orQuestionMark(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("?") : text;
}

// Said after every refusal of the panel's values: nothing of the user was written.
QString notStored()
{
    return phrase(u" Brukeren er ikke lagret.", u" Brugeren er ikke gemt.",
                  u" Användaren har inte sparats.");
}

QString periodText(const UserPanelValues &v)
{
    return phrase(u"Perioden slutter før den begynner (fra %1 kl. %2 til %3 kl. %4).",
                  u"Perioden slutter, før den begynder (fra %1 kl. %2 til %3 kl. %4).",
                  u"Perioden slutar innan den börjar (från %1 kl. %2 till %3 kl. %4).")
               .arg(vb::validityDateText(v.from), v.fraTid, vb::validityDateText(v.to), v.tilTid) +
           notStored();
}

// A national number the unit keeps for two people: it could not tell them apart.
QString twinText(const QString &user, const QString &key, const QString &twin)
{
    return phrase(u"%1 kan ikke registreres på %2: enheten kjenner numrene uten landskode, og "
                  u"%3 har samme nummer der.",
                  u"%1 kan ikke registreres på %2: enheden kender numrene uden landekode, og %3 "
                  u"har samme nummer der.",
                  u"%1 kan inte registreras på %2: enheten känner numren utan landsnummer, och "
                  u"%3 har samma nummer där.")
        .arg(user, key, twin);
}

// True only when the stored row has the same start date and the same end (the panel's end for a
// period, kNoEnd for a balance), the same hour texts after hourText, and a numeric Saldo equal to
// the panel's. A non-numeric stored Saldo always counts as a change.
bool samePeriod(const QVariantMap &stored, const UserPanelValues &panel)
{
    const bool period = isPeriodBalance(panel.saldo);
    auto text = [&](const char *column) { return stored.value(QLatin1String(column)).toString(); };
    return vb::parseValidityDate(text("Gyldig fra")) == panel.from &&
           vb::parseValidityDate(text("Gyldig til")) ==
               (period ? panel.to : vb::parseValidityDate(kNoEnd)) &&
           hourText(text("FraTid")) == panel.fraTid && hourText(text("TilTid")) == panel.tilTid &&
           vb::IsNumeric(text("Saldo")) && vb::CDbl(text("Saldo")) == vb::CDbl(panel.saldo);
}

// A right whose status is "Slett" or "Sletter" in any letter case already has a removal under way;
// changeHeldPeriod then sends no second removal.
bool isLeaving(const QString &status)
{
    return status.compare(QLatin1String("Slett"), Qt::CaseInsensitive) == 0 ||
           status.compare(QLatin1String("Sletter"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString noSmsText()
{
    return phrase(u" SMS-en er ikke lagt i køen.", u" SMS'en er ikke lagt i køen.",
                  u" SMS:et har inte lagts i kön.");
}

// Returns "" when the number is accepted, otherwise the message to show. For example "+4712345678"
// has 11 characters and passes, while a number of 17 characters fails even when every one after
// "+" is a digit.
QString userNumberRefusal(const QString &number)
{
    // "+", then the digits of a whole international number, at most fifteen.
    if (isInternationalNumber(number) && number.size() <= 16)
        return QString();
    return phrase(u"«%1» er ikke et telefonnummer: skriv + og landskoden, så bare sifre "
                  u"(som +4712345678).",
                  u"«%1» er ikke et telefonnummer: skriv + og landekoden, derefter kun cifre "
                  u"(som +4512345678).",
                  u"«%1» är inte ett telefonnummer: skriv + och landsnumret, sedan bara siffror "
                  u"(som +46701234567).")
        .arg(number);
}

// Searches from the first row, so a match before the current row is still found. An empty
// recordset returns false without moving the cursor.
bool findFromFirst(Recordset &rs, const QString &column, const QVariant &value)
{
    if (rs.RecordCount() == 0)
        return false;
    rs.MoveFirst();
    return rs.find(column, value);
}

// A key number shorter than six characters, "" included, counts as no unit chosen.
bool hasKeyUnit(const SelectedKey &key)
{
    return key.number.size() >= 6;
}

// Saldo 0 marks a right bounded by its dates. Any other value, such as "3", is a balance right
// whose end is written as kNoEnd.
bool isPeriodBalance(const QString &saldo)
{
    return vb::CDbl(saldo) == 0;
}

// Checks run in this order: a unit is chosen, Saldo is numeric, both hours pass hourText, then a
// period's end is not before its start. The copy returned carries the normalised hour texts. For
// example, from and to on the same day with FraTid "08" and TilTid "07" is refused with
// periodText.
UserPanelValues admissibleRight(const UserPanelValues &panel, const SelectedKey &key)
{
    if (!hasKeyUnit(key))
        throw Error(phrase(u"Ingen nøkkelenhet er valgt.", u"Ingen nøgleenhed er valgt.",
                           u"Ingen nyckelenhet är vald.") +
                    notStored());
    if (!vb::IsNumeric(panel.saldo))
        throw Error(phrase(u"Saldo må være et tall (0 for en periode).",
                           u"Saldo skal være et tal (0 for en periode).",
                           u"Saldot måste vara ett tal (0 för en period).") +
                    notStored());
    UserPanelValues v = panel;
    for (QString *hour : {&v.fraTid, &v.tilTid}) {
        const std::optional<QString> text = hourText(*hour);
        if (!text)
            throw Error(badHourText(*hour) + notStored());
        *hour = *text;
    }
    // Hour texts of two digits each compare as the hours they are.
    if (isPeriodBalance(v.saldo) && (v.to < v.from || (v.to == v.from && v.tilTid < v.fraTid)))
        throw Error(periodText(v));
    return v;
}

// Up to 15 significant digits, with "." replaced by the system's decimal point, or by "," when the
// system locale is C. So 2.5 becomes "2,5" under C.
QString balanceText(double value)
{
    QString text = QString::number(value, 'g', 15);
    const QLocale system = QLocale::system();
    const QString decimal =
        system.language() == QLocale::C ? QStringLiteral(",") : system.decimalPoint();
    return text.replace(QLatin1Char('.'), decimal);
}

UserAdmin::UserAdmin(AppState &state, MainViews &views, const MainTexts &texts,
                     std::function<QDate()> today)
    : m_state(state), m_views(views), m_texts(texts), m_today(std::move(today))
{
}

// Throws, naming the recordset, when the view is null or closed, so that callers can use the
// reference without checks.
Recordset &UserAdmin::view(Recordset *rs, const char *name) const
{
    if (!rs || !rs->isOpen())
        throw Error(closedRowsText() + QStringLiteral(" (") + QLatin1String(name) + u')');
    return *rs;
}

// Replaces adoNyeBrukereRS with a new recordset for this key number. The reference returned is
// valid until the next call replaces it.
Recordset &UserAdmin::newUsersOf(const QString &keyNumber)
{
    if (!m_state.SharedConnection)
        throw Error(closedConnectionText());
    m_views.adoNyeBrukereRS =
        Recordset::open(m_state.SharedConnection, newUsersOfKeyQuery(), {keyNumber});
    return *m_views.adoNyeBrukereRS;
}

// Numbers of 11 or 12 characters pass without a question. Any other length shows an OK/Cancel
// warning, and Cancel returns false. After OK, a number shorter than 11 characters is still
// refused with a second box, while a number longer than 12 is accepted.
bool UserAdmin::numberCheck(const QString &number)
{
    const qsizetype length = number.size();
    if (length >= 11 && length <= 12)
        return true;
    if (dialogs().msgBox(m_texts.PhoneLengthWarningText, Dialogs::Buttons::OkCancel) ==
        Dialogs::Answer::Cancel)
        return false;
    if (length < 11) {
        dialogs().msgBox(m_texts.PhoneTooShortText);
        return false;
    }
    return true;
}

// The lookup uses the upper-cased trimmed number. An existing entry is left as it is, names
// included. A new entry also stores nationalNumber9 of the number as BrukerKort.
void UserAdmin::addCatalogueEntry(const UserPanelValues &panel)
{
    const QString t = vb::Trim(panel.number);
    Recordset &katalog = view(m_views.adoKatalogRS.get(), "adoKatalogRS");
    if (findFromFirst(katalog, QStringLiteral("Bruker"), vb::UCase(t)))
        return;
    katalog.AddNew();
    katalog.setValue(QStringLiteral("Bruker"), t);
    katalog.setValue(QStringLiteral("BrukerKort"), nationalNumber9(t));
    katalog.setValue(QStringLiteral("Etternavn"), orQuestionMark(panel.surname));
    katalog.setValue(QStringLiteral("Fornavn"), orQuestionMark(panel.firstName));
    katalog.Update();
}

// An empty status or account keeps the row's current value. Dates, hours and Saldo are always
// overwritten, and a balance right gets kNoEnd as its end.
void UserAdmin::writeRight(Recordset &rs, const UserPanelValues &panel)
{
    const bool period = isPeriodBalance(panel.saldo);
    if (!panel.status.isEmpty())
        rs.setValue(QStringLiteral("Status"), panel.status);
    rs.setValue(QStringLiteral("Gyldig fra"), vb::validityDateText(panel.from));
    rs.setValue(QStringLiteral("Gyldig til"), period ? vb::validityDateText(panel.to) : kNoEnd);
    rs.setValue(QStringLiteral("FraTid"), panel.fraTid);
    rs.setValue(QStringLiteral("TilTid"), panel.tilTid);
    rs.setValue(QStringLiteral("Saldo"), panel.saldo);
    if (!panel.konto.isEmpty())
        rs.setValue(QStringLiteral("Konto"), panel.konto);
}

std::shared_ptr<Connection> UserAdmin::connection() const
{
    if (!m_state.SharedConnection)
        throw Error(closedConnectionText());
    return m_state.SharedConnection;
}

// Looks in both TBLbrukere and NYEbrukere on the same unit for another number whose characters 4
// to 12 after trimming equal nationalNumber9 of this one. The message names the unit by its name,
// or by its number when the name is empty.
void UserAdmin::refuseTwin(const QString &t, const SelectedKey &key)
{
    const QVariant twin = connection()->scalar(
        QStringLiteral("SELECT trim(KeyBruker) FROM TBLbrukere WHERE KeyNummer = ?1 AND "
                       "substr(trim(KeyBruker), 4, 9) = ?2 AND trim(KeyBruker) <> ?3 UNION ALL "
                       "SELECT trim(Bruker) FROM NYEbrukere WHERE KeyNummer = ?1 AND "
                       "substr(trim(Bruker), 4, 9) = ?2 AND trim(Bruker) <> ?3 LIMIT 1"),
        {key.number, nationalNumber9(t), t});
    if (!twin.isNull())
        throw Error(twinText(t, key.name.isEmpty() ? key.number : key.name, twin.toString()) +
                    notStored());
}

// Returns false only when the length question is cancelled; every refusal is thrown before
// anything is written. The right is read before the transaction starts, and ORDER BY rid LIMIT 1
// takes the oldest row when there are duplicates.
bool UserAdmin::RegisterUser(const UserPanelValues &typed, const SelectedKey &key)
{
    const QString t = vb::Trim(typed.number);
    if (const QString refusal = userNumberRefusal(t); !refusal.isEmpty())
        throw Error(refusal + notStored());
    const UserPanelValues panel = admissibleRight(typed, key);
    // The command is made, and known to be sendable, before anything is written.
    const QString command = UserRegistrationCommand(
        t, m_state.CountryCode, panel.from, panel.fraTid, panel.to, panel.tilTid, panel.saldo);
    if (const QString refusal = SendQueue::unsendableRefusal(command); !refusal.isEmpty())
        throw Error(refusal + notStored());
    refuseTwin(t, key);
    // Asked before the transaction: no box waits while the database is held.
    if (!numberCheck(t))
        return false;
    const std::shared_ptr<Connection> db = connection();
    auto right = Recordset::open(db,
                                 QStringLiteral("SELECT rid, KeyBruker, KeyNummer, [Gyldig fra], "
                                                "FraTid, [Gyldig til], TilTid, Konto, Saldo, "
                                                "Status FROM TBLbrukere WHERE KeyNummer = ?1 AND "
                                                "KeyBruker = ?2 ORDER BY rid LIMIT 1"),
                                 {key.number, t});
    // commit is reached only after every write below has succeeded.
    Connection::Transaction transaction(db);
    addCatalogueEntry(panel);
    // An existing right whose period is unchanged, or which the unit cannot hold, falls through:
    // it is rewritten in place and the command is queued again.
    if (!right->EOF()) {
        QVariantMap stored;
        // Every column is copied by name, because samePeriod and changeHeldPeriod read rid,
        // Status, Konto and the period from the map.
        for (int i = 0; i < right->fieldCount(); ++i)
            stored.insert(right->fieldName(i), right->value(i));
        const QString status = stored.value(QStringLiteral("Status")).toString();
        if (!samePeriod(stored, panel) &&
            rightMayBeHeld(db, key.number, t, status, m_state.CountryCode)) {
            // A unit answers the registration of a user it holds with the period it has: the
            // new period waits, the unit is told to remove the user, and the period comes into
            // force once the removal is confirmed.
            changeHeldPeriod(panel, t, key, stored, !isLeaving(status));
            transaction.commit();
            return true;
        }
    } else {
        right->AddNew();
        right->setValue(QStringLiteral("KeyNummer"), key.number);
        right->setValue(QStringLiteral("KeyBruker"), t);
    }
    writeRight(*right, panel);
    right->Update();
    // An older period still queued must not reach the unit after this one.
    withdrawRegistrations(db, key.number, t, m_state.CountryCode);
    // The command is queued with the period's start date, not today's date.
    queueUnitCommand(db, command, key.number, panel.from, key.name);
    transaction.commit();
    return true;
}

// The new period waits in NYEbrukere with status 'NY', taking the stored account when the panel's
// is empty. The TBLbrukere row keeps its old period. Queued registrations are withdrawn first.
// When sendRemoval is true, the right is marked 'Slett' and a removal dated today is queued.
void UserAdmin::changeHeldPeriod(const UserPanelValues &panel, const QString &t,
                                 const SelectedKey &key, const QVariantMap &stored,
                                 bool sendRemoval)
{
    const std::shared_ptr<Connection> db = connection();
    db->exec(QStringLiteral("INSERT INTO NYEbrukere (KeyNummer, Bruker, Etternavn, Fornavn, Konto, "
                            "Status, [Gyldig fra], [Gyldig til], FraTid, TilTid, Saldo) VALUES "
                            "(?1, ?2, ?3, ?4, ?5, 'NY', ?6, ?7, ?8, ?9, ?10)"),
             {key.number, t, orQuestionMark(panel.surname), orQuestionMark(panel.firstName),
              panel.konto.isEmpty() ? stored.value(QStringLiteral("Konto")) : panel.konto,
              vb::validityDateText(panel.from),
              isPeriodBalance(panel.saldo) ? vb::validityDateText(panel.to) : kNoEnd, panel.fraTid,
              panel.tilTid, panel.saldo});
    withdrawRegistrations(db, key.number, t, m_state.CountryCode);
    if (!sendRemoval)
        return; // its removal is under way already
    db->exec(QStringLiteral("UPDATE TBLbrukere SET Status = 'Slett' WHERE rid = ?1"),
             {stored.value(QStringLiteral("rid"))});
    queueUnitCommand(db, UserRemovalCommand(t, m_state.CountryCode), key.number, m_today(),
                     key.name);
}

// Stores a future period in NYEbrukere only: no command is built or queued, so there is no
// sendability check. A heldId that is found updates that row, while a missing or unmatched heldId
// adds a new row.
bool UserAdmin::QueueNewUser(const UserPanelValues &typed, const SelectedKey &key)
{
    const QString t = vb::Trim(typed.number);
    if (const QString refusal = userNumberRefusal(t); !refusal.isEmpty())
        throw Error(refusal + notStored());
    const UserPanelValues panel = admissibleRight(typed, key);
    refuseTwin(t, key);
    if (!numberCheck(t))
        return false;
    Connection::Transaction transaction(connection());
    addCatalogueEntry(panel);
    Recordset &periods = newUsersOf(key.number);
    const bool found =
        panel.heldId && findFromFirst(periods, QStringLiteral("ID"), QVariant(*panel.heldId));
    if (!found) {
        periods.AddNew();
        periods.setValue(QStringLiteral("KeyNummer"), key.number);
        periods.setValue(QStringLiteral("Bruker"), t);
    }
    writeRight(periods, panel);
    periods.setValue(QStringLiteral("Etternavn"), orQuestionMark(panel.surname));
    periods.setValue(QStringLiteral("Fornavn"), orQuestionMark(panel.firstName));
    periods.Update();
    transaction.commit();
    return true;
}

// With heldId, only the parked period is deleted, and QueuedPeriod is returned even when the row
// is gone already. Otherwise the right on TBLbrukere decides the outcome.
UserAdmin::Removal UserAdmin::removeUser(const UserPanelValues &panel, const SelectedKey &key,
                                         const std::function<void()> &reload)
{
    const QString t = vb::Trim(panel.number);
    // An empty number box, or the country code the new-user button leaves there, names nobody.
    if (!panel.heldId && (t.isEmpty() || t == QLatin1String("+") ||
                          t == QLatin1Char('+') + vb::Trim(m_state.CountryCode)))
        throw Error(phrase(u"Ingen bruker er valgt: ingenting er slettet.",
                           u"Ingen bruger er valgt: intet er slettet.",
                           u"Ingen användare är vald: ingenting har tagits bort."));
    if (!panel.heldId && !hasKeyUnit(key))
        throw Error(phrase(u"Ingen nøkkelenhet er valgt: ingenting er slettet.",
                           u"Ingen nøgleenhed er valgt: intet er slettet.",
                           u"Ingen nyckelenhet är vald: ingenting har tagits bort."));
    if (panel.heldId) {
        Recordset &periods = newUsersOf(key.number);
        if (findFromFirst(periods, QStringLiteral("ID"), QVariant(*panel.heldId)))
            periods.Delete();
        return Removal::QueuedPeriod;
    }

    const std::shared_ptr<Connection> db = connection();
    // A failed search is "not found", never the row the cursor happened to stand on.
    auto right = Recordset::open(db,
                                 QStringLiteral("SELECT rid, Status FROM TBLbrukere WHERE "
                                                "KeyNummer = ?1 AND KeyBruker = ?2 ORDER BY rid "
                                                "LIMIT 1"),
                                 {key.number, t});
    // Nothing is changed, and no reload or purge follows.
    if (right->EOF())
        return Removal::NotFound;
    const QVariant rid = right->value(QStringLiteral("rid"));
    const QString command = UserRemovalCommand(t, m_state.CountryCode);
    // What went out to the unit decides, not the status: a right registered again shows "NY"
    // while the unit still holds it.
    const bool neverSent =
        !rightMayBeHeld(db, key.number, t, right->toTextOr(QStringLiteral("Status"), QString()),
                        m_state.CountryCode);
    {
        Connection::Transaction transaction(db);
        // Registrations still queued go first: none may reach the unit after its removal.
        withdrawRegistrations(db, key.number, t, m_state.CountryCode);
        // A right never sent is deleted outright. A sent one is marked 'Slett', its validity runs
        // from the panel's start date to today, and a removal dated today is queued.
        if (neverSent) {
            db->exec(QStringLiteral("DELETE FROM TBLbrukere WHERE rid = ?1"), {rid});
        } else {
            db->exec(QStringLiteral("UPDATE TBLbrukere SET Status = 'Slett', [Gyldig fra] = ?1, "
                                    "[Gyldig til] = ?2, Konto = coalesce(?3, Konto) WHERE "
                                    "rid = ?4"),
                     {vb::validityDateText(panel.from), vb::validityDateText(m_today()),
                      panel.konto.isEmpty() ? QVariant() : QVariant(panel.konto), rid});
            queueUnitCommand(db, command, key.number, m_today(), key.name);
        }
        transaction.commit();
    }
    // The command goes in as a 'SLETTET' row only, and purgeWithdrawn deletes that row after the
    // reload.
    if (neverSent) {
        // Withdrawn at once and deleted below: its failure changes nothing.
        skipOnError(lcAdmin(), "queueing the withdrawn removal", [&] {
            SendQueue::QueueSMS(view(m_views.adoSMSUNSentRS.get(), "adoSMSUNSentRS"), command,
                                key.number, key.name, QString(), m_today(),
                                QStringLiteral("SLETTET"));
        });
    }
    skipOnError(lcAdmin(), "reloading the main window's views after the removal", reload);
    skipOnError(lcAdmin(), "deleting the withdrawn rows of the queue",
                [this] { purgeWithdrawn(); });
    return neverSent ? Removal::Withdrawn : Removal::Queued;
}

// After each Delete the cursor moves on, and the next find continues from there. The loop stops
// when no further 'SLETTET' row is found or the end is reached.
void UserAdmin::purgeWithdrawn()
{
    // Every withdrawn row of the table goes, whichever unit it was for.
    Recordset &queue = view(m_views.adoSMSUNSentRS.get(), "adoSMSUNSentRS");
    if (queue.RecordCount() == 0)
        return;
    queue.MoveFirst();
    while (queue.find(QStringLiteral("CMGS"), QStringLiteral("SLETTET"))) {
        queue.Delete();
        queue.MoveNext();
        if (queue.EOF())
            break;
    }
}

// The text is addressed to the key unit's own number, with its short form taken by
// KortRule::FromFourth.
void UserAdmin::queueDoorSms(const QString &text, const SelectedKey &key)
{
    SendQueue::QueueSMS(view(m_views.adoSMSUNSentRS.get(), "adoSMSUNSentRS"), text, key.number,
                        key.name, QString(), m_today(), QStringLiteral("UNSENT"),
                        MatchMode::TextOnlyReaddress, KortRule::FromFourth);
}

// A refused number throws with noSmsText, so nothing is queued. The short form follows
// KortRule::NineFromFourth.
void UserAdmin::queueUserSms(const QString &text, const UserPanelValues &panel)
{
    if (const QString refusal = userNumberRefusal(vb::Trim(panel.number)); !refusal.isEmpty())
        throw Error(refusal + noSmsText());
    SendQueue::QueueSMS(view(m_views.adoSMSUNSentRS.get(), "adoSMSUNSentRS"), text,
                        vb::Trim(panel.number), panel.surname, panel.firstName, m_today(),
                        QStringLiteral("UNSENT"), MatchMode::TextOnlyReaddress,
                        KortRule::NineFromFourth);
}

} // namespace portiva
