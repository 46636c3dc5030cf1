/*
 * Drives the main window's user entry panel: it copies the chosen grid row into the entry boxes,
 * reacts to edits of the balance, dates and status, and turns the register, remove and free-SMS
 * buttons into UserAdmin calls. State is shared through the pointers in UserPanelFlags (new-user
 * mode, grid focus, sort key, queue and SMS-busy flags) and through PanelHost, which reloads the
 * views and shows the unit's users after each change. Focus, double-click and Escape on the entry
 * boxes, and focus on the grid, reach the panel through the event filter installed in the
 * constructor. m_guard makes grid row changes be ignored while the panel itself re-sorts or
 * handles a lost focus.
 */
#include "admin/panels/UserPanel.h"

#include "admin/AdminLog.h"
#include "admin/MainViews.h"
#include "admin/panels/KeyUsers.h"
#include "admin/panels/PanelHost.h"
#include "modem/SendQueue.h"
#include "platform/db/Recordset.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/Guard.h"
#include "platform/vb/Error.h"
#include "platform/vb/Vb.h"
#include "programstate/AppState.h"
#include "programstate/MainTexts.h"
#include "programstate/Phrase.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QTimer>

namespace portiva
{

namespace
{

// Case-insensitive match, used to compare a tab caption with the new-users tab text.
bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void setBackground(QWidget *w, const QColor &colour)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, colour);
    w->setPalette(palette);
}

// The field's text when it holds one; "" for Null, a missing column or no row.
QString present(const Recordset &rs, const char *field)
{
    // A field missing from the row's columns gives an empty string instead of failing, so callers
    // can look up columns that only some lists have.
    const QString name = QString::fromLatin1(field);
    if (rs.BOF() || rs.EOF() || rs.fieldIndex(name) < 0)
        return QString();
    return rs.toTextOr(name, QString());
}

} // namespace

UserPanel::UserPanel(AppState &state, MainViews &views, const MainTexts &texts, KeyUsers &keyUsers,
                     UserPanelControls controls, PanelHost &host, UserPanelFlags flags,
                     QObject *parent)
    : QObject(parent), m_state(state), m_views(views), m_texts(texts), m_keyUsers(keyUsers),
      m_c(std::move(controls)), m_host(host), m_flags(flags),
      m_admin(state, views, texts, [&host] { return host.today(); })
{
    // Each Txtfields entry must be a live box: unlike DataGrid1 they are not checked for null, and
    // a box's index in Txtfields is how eventFilter tells the boxes apart.
    for (QLineEdit *box : m_c.Txtfields)
        box->installEventFilter(this);
    if (m_c.DataGrid1)
        m_c.DataGrid1->installEventFilter(this);
}

// ---- panel state

UserPanelValues UserPanel::values() const
{
    // Boxes 0 to 4 give number, first name, surname, status and konto in that order; the held id
    // is taken from m_heldId, not read back from box 5.
    UserPanelValues v;
    v.number = m_c.Txtfields[0]->text();
    v.firstName = m_c.Txtfields[1]->text();
    v.surname = m_c.Txtfields[2]->text();
    v.status = m_c.Txtfields[3]->text();
    v.konto = m_c.Txtfields[4]->text();
    v.heldId = m_heldId;
    v.from = m_c.DTPickerFrom->date();
    v.to = m_c.DTPickerTo->date();
    v.fraTid = m_c.FraTid->currentText();
    v.tilTid = m_c.TilTid->currentText();
    v.saldo = m_c.Saldo->text();
    return v;
}

SelectedKey UserPanel::selectedKey() const
{
    return {m_c.KeyTXT[0]->text(), m_c.KeyTXT[1]->text()};
}

void UserPanel::setHeldId(std::optional<qint64> id)
{
    // values() reports m_heldId; box 5 only mirrors it for the operator.
    m_heldId = id;
    // The box keeps its old sign of "none"; the held value itself is what counts.
    m_c.Txtfields[5]->setText(id ? QString::number(*id) : QStringLiteral("9999"));
}

QString UserPanel::selectedTabCaption() const
{
    const QStringList captions = m_keyUsers.tabCaptions();
    // Maps the strip's current index into the captions KeyUsers built; with no strip, or an index
    // past those captions, the caption is empty.
    const int index = m_c.TabStrip1 ? m_c.TabStrip1->currentIndex() : -1;
    return index >= 0 && index < captions.size() ? captions[index] : QString();
}

void UserPanel::showMode()
{
    if (m_c.Label2)
        m_c.Label2->setText(vb::boolText(*m_flags.REGNYBRUKER));
}

void UserPanel::restartTimerForOperator()
{
    // The send timer is restarted only while the queue flag is clear; with sends waiting it is
    // left running as it is.
    if (!*m_flags.QueueNotEmpty)
        m_host.restartSendTimerForOperator();
}

// ---- the panel's own events

void UserPanel::CLEAR_INPUT()
{
    // Boxes 0 to 4 are emptied here, and box 5 goes through setHeldId so that the held id and its
    // box stay in step.
    for (int i : {0, 2, 1, 4, 3})
        m_c.Txtfields[i]->setText(QString());
    setHeldId(std::nullopt);
    m_c.FraTid->setEditText(QStringLiteral("00"));
    m_c.TilTid->setEditText(QStringLiteral("24"));
    m_c.Saldo->setText(QStringLiteral("0"));
    const QDate today = m_host.today();
    // The default period runs from today to two days later, for example the 10th to the 12th of a
    // month.
    m_c.DTPickerTo->setDate(today.addDays(2));
    m_c.DTPickerFrom->setDate(today);
}

void UserPanel::cmdNyBruker_Click()
{
    *m_flags.REGNYBRUKER = true;
    // Each step is logged and skipped on failure, so the focus move and the country prefix still
    // happen after a failing step.
    skipOnError(lcAdmin(), "showing the panel's mode", [this] { showMode(); });
    skipOnError(lcAdmin(), "clearing the entry panel", [this] { CLEAR_INPUT(); });
    m_c.Txtfields[0]->setFocus(Qt::OtherFocusReason);
    // Focus comes first, so the prefix is inserted at the cursor of the number box that
    // CLEAR_INPUT has just emptied.
    m_c.Txtfields[0]->insert(QStringLiteral("+") + m_state.CountryCode);
}

void UserPanel::TabStrip1_Click()
{
    // The clicked caption is stored in SelectedUserTab before ShowKeyUsers, which shows the list
    // for that tab; the entry boxes are cleared at the end of a tab switch.
    const QString caption = selectedTabCaption();
    *m_flags.REGNYBRUKER = same(caption, m_texts.NewUsersTabText);
    showMode();
    m_state.SelectedUserTab = caption;
    m_host.ShowKeyUsers();
    // A list that could not be shown leaves the tab of the one still shown, and registrations
    // follow the tab.
    *m_flags.REGNYBRUKER = same(selectedTabCaption(), m_texts.NewUsersTabText);
    showMode();
    CLEAR_INPUT();
}

void UserPanel::UserGridActivate()
{
    *m_flags.REGNYBRUKER = same(selectedTabCaption(), m_texts.NewUsersTabText);
    showMode();
    *m_flags.UserGridActive = true;
}

void UserPanel::UserGridDeactivate()
{
    *m_flags.UserGridActive = false;
}

void UserPanel::UserGridSortColumn(int ColIndex)
{
    static const char *const keys[] = {"BRUKER",       "Etternavn",    "Fornavn",
                                       "[Gyldig fra]", "[Gyldig fra]", "[Gyldig til]",
                                       "[Gyldig til]", "Konto",        "Status"};
    // Indices 0 to 8 map grid columns to sort keys, with columns 3 and 4 both sorting by [Gyldig
    // fra] and 5 and 6 by [Gyldig til]; any other index keeps the previous key and sorts by it
    // again.
    if (ColIndex >= 0 && ColIndex <= 8)
        *m_flags.UserGridSortKey = QString::fromLatin1(keys[ColIndex]);
    const bool wasGuarded = m_guard;
    // Raised so that the row moves the re-sort causes are not copied into the boxes; the old value
    // is put back afterwards, so a caller's own guard stays in force.
    m_guard = true;
    guarded([this] {
        // Both lists are sorted by the same key, whichever of them the grid shows at the moment.
        for (const auto &list : {m_views.adoListBrukereRS, m_views.adoNyeBrukereRS}) {
            if (list && list->isOpen())
                list->setSort(*m_flags.UserGridSortKey);
        }
        CLEAR_INPUT();
    });
    m_guard = wasGuarded;
}

void UserPanel::UserGridRowChange()
{
    // Only the operator's row moves are copied: the grid must have focus, and neither this panel
    // nor KeyUsers may be sorting or rebinding.
    if (!*m_flags.UserGridActive || m_guard || m_keyUsers.rebinding())
        return;
    // The mode picks the list: new-user mode reads adoNyeBrukereRS, any other mode reads
    // adoListBrukereRS.
    const auto source = *m_flags.REGNYBRUKER ? m_views.adoNyeBrukereRS : m_views.adoListBrukereRS;
    if (!source || !source->isOpen() || source->BOF() || source->EOF())
        return;
    const Recordset &rs = *source;
    // Boxes are emptied first, so a field that is Null in this row leaves its box empty rather
    // than showing the previous row's text.
    for (int i = 0; i <= 4; ++i)
        m_c.Txtfields[i]->setText(QString());
    const std::pair<const char *, int> boxes[] = {
        {"Bruker", 0}, {"Fornavn", 1}, {"Etternavn", 2}, {"Status", 3}, {"Konto", 4}};
    for (const auto &[field, box] : boxes) {
        // Each field is filled under its own skipOnError, so one field that fails to read does not
        // stop the others.
        skipOnError(lcAdmin(), "filling an entry field from the chosen right",
                    [&, field = field, box = box] {
                        const QString text = present(rs, field);
                        if (!text.isEmpty())
                            m_c.Txtfields[box]->setText(text);
                    });
    }
    // An empty or unparsable date leaves its picker at the date it already shows.
    const std::pair<const char *, QDateEdit *> dates[] = {{"Gyldig til", m_c.DTPickerTo},
                                                          {"Gyldig fra", m_c.DTPickerFrom}};
    for (const auto &[field, picker] : dates) {
        const QDate date = vb::parseValidityDate(present(rs, field));
        if (date.isValid())
            picker->setDate(date);
    }
    for (const auto &[field, list] :
         {std::pair<const char *, QComboBox *>{"FraTid", m_c.FraTid}, {"TilTid", m_c.TilTid}}) {
        const QString text = present(rs, field);
        if (!text.isEmpty())
            list->setEditText(text);
    }
    skipOnError(lcAdmin(), "filling the hour lists from the chosen right", [&] {
        // The held id changes only when the row has an ID column that is not Null; otherwise the
        // previous held id stays.
        if (rs.fieldIndex(QStringLiteral("ID")) >= 0 && !rs.isNull(QStringLiteral("ID")))
            setHeldId(rs.value(QStringLiteral("ID")).toLongLong());
    });
    const QString saldo = present(rs, "Saldo");
    if (!saldo.isEmpty())
        m_c.Saldo->setText(saldo);
}

void UserPanel::DTPickerFrom_Change()
{
    // Keeps To on or after From: moving From to a day past To sets To to From plus two days.
    if (m_c.DTPickerTo->date() < m_c.DTPickerFrom->date())
        m_c.DTPickerTo->setDate(m_c.DTPickerFrom->date().addDays(2));
}

void UserPanel::Saldo_Change()
{
    // A balance is a count: letters are said as such, and stay in the box to be corrected.
    const QString typed = m_c.Saldo->text();
    // For a text that is not numeric, a message is shown only when the text is not blank, so an
    // emptied box passes silently; in both cases nothing else changes.
    if (!vb::IsNumeric(typed)) {
        if (!vb::Trim(typed).isEmpty())
            dialogs().msgBox(
                phrase(u"Saldo må være et tall: «%1» er ikke et tall. Skriv hvor mange ganger "
                       u"brukeren kan åpne, eller 0 for en periode.",
                       u"Saldo skal være et tal: »%1« er ikke et tal. Skriv hvor mange gange "
                       u"brugeren kan åbne, eller 0 for en periode.",
                       u"Saldo måste vara ett tal: ”%1” är inte ett tal. Skriv hur många gånger "
                       u"användaren kan öppna, eller 0 för en period.")
                    .arg(typed));
        return;
    }
    guarded([this] {
        const double balance = vb::CDbl(m_c.Saldo->text());
        // A positive balance means a count of openings: the hour lists and date pickers are hidden
        // and box 4 and its label speak of the balance. Zero or less shows them again and resets
        // To to today plus two days.
        const bool byBalance = balance > 0;
        setBackground(m_c.Saldo, byBalance ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x80, 0x80, 0x80));
        if (!byBalance)
            m_c.DTPickerTo->setDate(m_host.today().addDays(2));
        for (QWidget *w : std::initializer_list<QWidget *>{m_c.FraTid, m_c.TilTid, m_c.DTPickerFrom,
                                                           m_c.DTPickerTo})
            w->setVisible(!byBalance);
        m_c.Txtfields[4]->setText(byBalance ? QStringLiteral("Saldo") : m_texts.NewUserKontoText);
        if (m_c.KontoLBL)
            m_c.KontoLBL->setText(byBalance ? QStringLiteral("Antall") : m_texts.AccountLabelText);
    });
}

void UserPanel::UpDown3_DownClick()
{
    if (!vb::IsNumeric(m_c.Saldo->text()))
        return;
    const double balance = vb::CDbl(m_c.Saldo->text());
    // Counts down no further than zero: 1 goes to 0, while 0 or a negative balance is left as it
    // is.
    if (balance > 0)
        m_c.Saldo->setText(balanceText(balance - 1));
}

void UserPanel::UpDown3_UpClick()
{
    if (!vb::IsNumeric(m_c.Saldo->text()))
        return;
    // Counting up has no upper limit.
    m_c.Saldo->setText(balanceText(vb::CDbl(m_c.Saldo->text()) + 1));
}

void UserPanel::Txtfields_DblClick(int Index)
{
    // Only the status box (index 3) can be unlocked, and only at a numeric security level above 4:
    // level 5 unlocks it, while level 4 or a level that is not a number does nothing.
    if (Index != 3 || !vb::IsNumeric(m_state.CurrentSecurityLevel))
        return;
    if (vb::CDbl(m_state.CurrentSecurityLevel) > 4) {
        m_c.Txtfields[3]->setReadOnly(false);
        setBackground(m_c.Txtfields[3], QColor(0xFF, 0xFF, 0x80));
    }
}

void UserPanel::Txtfields_KeyPress(int Index, int KeyAscii)
{
    // Escape (eventFilter passes it as 27) in the number box empties boxes 0 to 4; the held id,
    // the dates and the balance are kept.
    if (Index != 0 || KeyAscii != 27)
        return;
    guarded(QStringLiteral("Cancel New"), [this] {
        for (int i = 0; i <= 4; ++i)
            m_c.Txtfields[i]->setText(QString());
    });
}

void UserPanel::loadExisting(Recordset &rs, const QString &kontoField)
{
    // Only values that are not empty overwrite the boxes, so a Null status keeps what the box
    // already held.
    const QString konto = present(rs, kontoField.toLatin1().constData());
    if (!konto.isEmpty())
        m_c.Txtfields[4]->setText(konto);
    const QString status = present(rs, "Status");
    if (!status.isEmpty())
        m_c.Txtfields[3]->setText(status);
    const QDate from = vb::parseValidityDate(present(rs, "Gyldig fra"));
    if (from.isValid())
        m_c.DTPickerFrom->setDate(from);
    const QDate to = vb::parseValidityDate(present(rs, "Gyldig til"));
    if (to.isValid())
        m_c.DTPickerTo->setDate(to);
}

// OK asks for a new period (the defaults); Cancel shows the existing one.
bool UserPanel::askAboutExisting(Recordset &rs, const QString &question)
{
    // Tells lostFocusFromFilter that a box was shown, so it can give focus back to the widget the
    // operator was moving to.
    m_askedInHandler = true;
    if (dialogs().msgBox(question, Dialogs::Buttons::OkCancel) == Dialogs::Answer::Ok)
        return true;
    loadExisting(rs, QStringLiteral("Konto"));
    return false;
}

void UserPanel::Txtfields_LostFocus(int Index)
{
    const bool ran = guarded(QStringLiteral("Lost Focus"), [this, Index] {
        const QString n = m_c.Txtfields[0]->text();
        const QString k = vb::UCase(vb::Trim(n));
        // When leaving box 0, 1 or 2 with a number typed, and the catalogue has the trimmed,
        // upper-cased number, typed names are written to the catalogue and empty name boxes are
        // filled from it.
        if (!n.isEmpty() && Index >= 0 && Index <= 2) {
            Recordset &katalog = m_admin.view(m_views.adoKatalogRS.get(), "adoKatalogRS");
            if (findFromFirst(katalog, QStringLiteral("Bruker"), k)) {
                const std::pair<const char *, int> names[] = {{"Etternavn", 2}, {"Fornavn", 1}};
                for (const auto &[field, box] : names) {
                    const QString typed = m_c.Txtfields[box]->text();
                    if (!typed.isEmpty())
                        katalog.setValue(QString::fromLatin1(field), typed);
                    else if (!present(katalog, field).isEmpty())
                        m_c.Txtfields[box]->setText(present(katalog, field));
                }
                katalog.Update();
            }
        }
        // Leaving the number box checks the unit's stored rights and then its queued new users;
        // when both match, the second answer alone decides whether the defaults are applied.
        if (!n.isEmpty() && Index == 0) {
            bool defaults = true;
            Recordset &rights =
                m_admin.view(m_views.adoSELECTEDBrukereRS.get(), "adoSELECTEDBrukereRS");
            // Read again first, so that rights stored since the last load are found.
            rights.Requery();
            if (findFromFirst(rights, QStringLiteral("KeyBruker"), k))
                defaults = askAboutExisting(rights, m_texts.UserRegisteredQuestion);
            // The unit in view, whichever list the grid showed last.
            Recordset &periods = m_admin.newUsersOf(m_c.KeyTXT[0]->text());
            if (findFromFirst(periods, QStringLiteral("Bruker"), k))
                defaults = askAboutExisting(periods, m_texts.UserQueuedQuestion);
            if (defaults) {
                m_c.Txtfields[4]->setText(m_texts.NewUserKontoText);
                m_c.Txtfields[3]->setText(QStringLiteral("NY"));
                m_c.DTPickerTo->setDate(m_host.today().addDays(2));
                m_c.DTPickerFrom->setDate(m_host.today());
            }
            // The views are reloaded and the unit's users shown after every number that is left,
            // whether it was found or not.
            m_host.OpenMainRecordsets();
            m_host.ShowKeyUsers();
        }
        // Leaving the status box locks it again after a double-click unlocked it.
        if (Index == 3) {
            m_c.Txtfields[3]->setReadOnly(true);
            setBackground(m_c.Txtfields[3], QColor(0xC0, 0xFF, 0xFF));
        }
    });
    // On a failure, focus is sent back to the number box on the next event-loop pass, after Qt has
    // finished moving focus away.
    if (!ran) {
        QLineEdit *number = m_c.Txtfields[0];
        QTimer::singleShot(0, number, [number] { number->setFocus(Qt::OtherFocusReason); });
    }
}

void UserPanel::lostFocusFromFilter(int index)
{
    // The widget the operator moved to; a box shown in the handler takes the focus away.
    QPointer<QWidget> next = QApplication::focusWidget();
    m_askedInHandler = false;
    const bool wasGuarded = m_guard;
    // Raised so that grid row changes caused by the handler's reload do not overwrite the boxes
    // being edited.
    m_guard = true;
    Txtfields_LostFocus(index);
    m_guard = wasGuarded;
    // Focus is restored only when a question was asked; otherwise Qt's own focus move stands.
    if (m_askedInHandler && next && next->window()) {
        QApplication::setActiveWindow(next->window());
        next->setFocus(Qt::MouseFocusReason);
    }
}

bool UserPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Grid focus in and out switch UserGridActive; the filter never consumes an event.
    if (watched == m_c.DataGrid1) {
        if (event->type() == QEvent::FocusIn)
            UserGridActivate();
        else if (event->type() == QEvent::FocusOut)
            UserGridDeactivate();
        return QObject::eventFilter(watched, event);
    }
    // The cast only serves the pointer lookup; any watched object not in Txtfields gives -1 and is
    // passed through untouched.
    const int index = m_c.Txtfields.indexOf(static_cast<QLineEdit *>(watched));
    if (index < 0)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusOut:
        lostFocusFromFilter(index);
        break;
    case QEvent::MouseButtonDblClick:
        Txtfields_DblClick(index);
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            Txtfields_KeyPress(index, 27);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- registration, removal, free SMS

void UserPanel::CommandRegistrerBruker_Click()
{
    skipOnError(lcAdmin(), "giving the operator time before the next send",
                [this] { restartTimerForOperator(); });
    bool stored = false;
    bool blocked = false;
    // A refusal or a failure is shown, and the panel keeps what was typed, to be corrected.
    guardedNotDone(
        phrase(u"Brukeren ble ikke registrert.", u"Brugeren blev ikke registreret.",
               u"Användaren registrerades inte."),
        [this, &stored] {
            const UserPanelValues panel = values();
            const SelectedKey key = selectedKey();
            // New-user mode queues the entry for later; any other mode registers it at once.
            stored = *m_flags.REGNYBRUKER ? m_admin.QueueNewUser(panel, key)
                                          : m_admin.RegisterUser(panel, key);
        },
        &blocked);
    // The boxes are emptied only when the entry was stored; after a refusal they keep what was
    // typed.
    if (stored)
        skipOnError(lcAdmin(), "clearing the entry panel after the registration",
                    [this] { CLEAR_INPUT(); });
    // The file could not be used: the views stay as they are rather than fail again.
    if (blocked)
        return;
    // Even after a refusal the views are reloaded and the users shown; only a blocked file skips
    // this.
    skipOnError(lcAdmin(), "reloading the main window's views after the registration",
                [this] { m_host.OpenMainRecordsets(); });
    skipOnError(lcAdmin(), "showing the unit's users after the registration",
                [this] { m_host.ShowKeyUsers(); });
}

void UserPanel::CommandSlettBruker_Click()
{
    skipOnError(lcAdmin(), "giving the operator time before the next send",
                [this] { restartTimerForOperator(); });
    UserAdmin::Removal result = UserAdmin::Removal::NotFound;
    bool blocked = false;
    const bool done = guardedNotDone(
        phrase(u"Brukeren ble ikke slettet.", u"Brugeren blev ikke slettet.",
               u"Användaren togs inte bort."),
        [&] {
            // removeUser is given reloadQuietly, so any reload it does shows no box on a failure.
            result =
                m_admin.removeUser(values(), selectedKey(), [this] { m_host.reloadQuietly(); });
        },
        &blocked);
    // done with NotFound means the call ran but matched nothing; the message names the unit by its
    // name, or by its number when the name is empty.
    if (done && result == UserAdmin::Removal::NotFound) {
        // Nothing was removed: said, and what was typed is kept to be corrected.
        const SelectedKey key = selectedKey();
        dialogs().msgBox(
            phrase(u"%1 har ingen tilgang på %2: ingenting er slettet.",
                   u"%1 har ingen adgang på %2: intet er slettet.",
                   u"%1 har ingen behörighet på %2: ingenting har tagits bort.")
                .arg(vb::Trim(values().number), key.name.isEmpty() ? key.number : key.name));
        return;
    }
    if (done)
        skipOnError(lcAdmin(), "clearing the entry panel after the removal",
                    [this] { CLEAR_INPUT(); });
    if (blocked)
        return;
    skipOnError(lcAdmin(), "reloading the main window's views after the removal",
                [this] { m_host.OpenMainRecordsets(); });
    skipOnError(lcAdmin(), "showing the unit's users after the removal",
                [this] { m_host.ShowKeyUsers(); });
}

std::optional<QString> UserPanel::askFreeText(const QString &recipient)
{
    QString typed;
    // Repeats until a text is accepted or the operator cancels or leaves it blank.
    for (;;) {
        const std::optional<QString> answer = dialogs().inputBox(
            m_texts.FreeSmsPromptText, m_texts.FreeSmsTitleText + recipient, typed);
        // Cancelled, or nothing to say: nothing goes out at the site's cost.
        if (!answer || vb::Trim(*answer).isEmpty())
            return std::nullopt;
        // An empty refusal means the text can be sent as it stands.
        const QString refusal = SendQueue::unsendableRefusal(*answer);
        if (refusal.isEmpty())
            return answer;
        dialogs().msgBox(refusal);
        // Offered again, to be corrected rather than typed anew.
        typed = *answer;
    }
}

void UserPanel::freeSms(const QString &recipient, const QString &noRecipientText,
                        const std::function<void(const QString &)> &queue)
{
    bool &busy = *m_flags.ManualSMSBusy;
    // ManualSMSBusy stays set for the whole dialogue and is cleared at the end whatever happens,
    // or earlier by any failing step.
    busy = true;
    // Any failure clears the flag at once and the next step still runs.
    auto step = [&busy](auto &&fn) {
        if (!skipOnError(lcAdmin(), "a step of the free SMS", fn))
            busy = false;
    };
    step([this] { restartTimerForOperator(); });
    std::optional<QString> text;
    // A blank recipient shows the given message instead of asking for text, so text stays empty
    // and nothing is queued.
    if (vb::Trim(recipient).isEmpty())
        step([&] { dialogs().msgBox(noRecipientText); });
    else
        step([&] { text = askFreeText(recipient); });
    if (text) {
        // The accepted text is shown back to the operator before it is queued.
        step([&] { dialogs().msgBox(*text, Dialogs::Buttons::Ok, QStringLiteral("Send SMS")); });
        guarded([&] { queue(*text); });
    }
    busy = false;
}

void UserPanel::CmdSMSDoor_Click()
{
    const SelectedKey key = selectedKey();
    // The door SMS goes to the key unit's number; the key is captured by value, so queueing uses
    // the unit that was selected when the button was clicked.
    freeSms(key.number,
            phrase(u"Ingen nøkkelenhet er valgt. SMS-en er ikke lagt i køen.",
                   u"Ingen nøgleenhed er valgt. SMS'en er ikke lagt i køen.",
                   u"Ingen nyckelenhet är vald. SMS:et har inte lagts i kön."),
            [this, key](const QString &text) { m_admin.queueDoorSms(text, key); });
}

void UserPanel::CommandSendSMS_Click()
{
    const UserPanelValues panel = values();
    // A number that can never receive an SMS is refused before any text is asked for; an empty
    // number passes this check and gets freeSms's no-number message instead.
    const QString number = vb::Trim(panel.number);
    // Refused before the text is asked for: it could never be sent.
    if (const QString refusal = userNumberRefusal(number);
        !number.isEmpty() && !refusal.isEmpty()) {
        skipOnError(lcAdmin(), "telling why the SMS was not queued",
                    [&] { dialogs().msgBox(refusal + noSmsText()); });
        return;
    }
    freeSms(number,
            phrase(u"Brukeren har ikke noe telefonnummer. SMS-en er ikke lagt i køen.",
                   u"Brugeren har intet telefonnummer. SMS'en er ikke lagt i køen.",
                   u"Användaren har inget telefonnummer. SMS:et har inte lagts i kön."),
            [this, panel](const QString &text) { m_admin.queueUserSms(text, panel); });
}

} // namespace portiva
