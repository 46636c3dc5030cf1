// The key and user panels of the real main window, offscreen, controls found by name.

#include "admin/MainViews.h"
#include "admin/panels/KeyUsers.h"
#include "core/mainwindow/frmMain.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/settings/Settings.h"
#include "programstate/AppState.h"
#include "tests/support/GridRows.h"
#include "tests/support/ModelTesters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace portiva;

// Each test builds its own main window over its own database and drives it through controls found
// by object name. ScriptedDialogs answers the message and input boxes and records them.
class MainPanelsTest : public QObject
{
    Q_OBJECT

    struct Window {
        // Members are destroyed in reverse order, so the window goes before the settings it was
        // given and before the database.
        TestDatabase db;
        AppState state;
        std::unique_ptr<Settings> settings;
        std::unique_ptr<frmMain> w;

        // A missing control aborts the run with its name, rather than leaving a null pointer to
        // crash a later line.
        template <class T> T *find(const QString &name) const
        {
            T *found = w->findChild<T *>(name);
            if (!found)
                qFatal("no control %s", qPrintable(name));
            return found;
        }
        // Controls in an array are named with their index in parentheses: box("Txtfields", 0)
        // finds "Txtfields(0)".
        QLineEdit *box(const char *name, int i) const
        {
            return find<QLineEdit>(QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i));
        }
        // An up-down control's two buttons are named after it, as "UpDown1.Up" and "UpDown1.Down".
        QToolButton *arrow(const QString &upDown, bool up) const
        {
            return find<QToolButton>(upDown + (up ? ".Up" : ".Down"));
        }
        // A real mouse click, so the button reacts as it does for the operator.
        void click(const QString &button) const
        {
            QTest::mouseClick(find<QAbstractButton>(button), Qt::LeftButton);
        }
        QVariant scalar(const QString &sql) { return db.connection()->scalar(sql); }
    };

    // One settings file per window, numbered by m_count as s1.ini, s2.ini, so no test sees a key
    // that another test saved.
    QTemporaryDir m_dir;
    int m_count = 0;

    // Seeds three units, two rights at +4711111111 with their catalogue names, and two received
    // messages, then opens the window on that unit. The settings and a clock fixed at 9 December
    // 2026 are given before Form_Load, so every date the tests expect follows from that day. The
    // window is made active because the grid and number-box tests depend on focus changes.
    std::unique_ptr<Window> open()
    {
        auto f = std::make_unique<Window>();
        auto c = f->db.connection();
        c->exec("INSERT INTO KEYTable (KeyNummer, KeyNavn, KeySikkerhet) VALUES "
                "('+4711111111', 'Hovedport', '4'), ('+4722222222', 'Garasje', '4'), "
                "('+4733333333', 'Lager', '4')");
        // Two rights at the first unit: a Gjest period from 1 to 5 February 2026, hours 07 to 16,
        // and an open-ended MobReg right. Dates are day/month/year, as the date pickers later
        // show.
        c->exec("INSERT INTO TBLbrukere (KeyBruker, KeyNummer, [Gyldig fra], FraTid, [Gyldig til], "
                "TilTid, Konto, Saldo, Status) VALUES "
                "('+4790000002', '+4711111111', '1/2/2026', '07', '5/2/2026', '16', 'Gjest', '0', "
                "'Aktiv '), "
                "('+4790000001', '+4711111111', '1/1/2026', '00', '31/12/2099', '24', 'MobReg', "
                "'0', 'Aktiv ')");
        c->exec("INSERT INTO Katalog (Bruker, BrukerKort, Etternavn, Fornavn) VALUES "
                "('+4790000002', '90000002', 'Berg', 'Kari'), "
                "('+4790000001', '90000001', 'Aas', 'Ola')");
        // The message dated 26/12/02 is the newer of the two and has a two-line text, so the
        // viewer opens on it.
        c->exec("INSERT INTO SMS_Received (FraNummer, FraNummerKort, Etternavn, Dato, SMS_Text) "
                "VALUES ('+4711111111', '11111111', 'Hovedport', '26/12/01,10:00:00', 'eldste'), "
                "('+4722222222', '22222222', 'Garasje', '26/12/02,11:30:00', 'linje 1\nlinje 2')");
        f->settings =
            std::make_unique<Settings>(m_dir.filePath(QStringLiteral("s%1.ini").arg(++m_count)));
        f->settings->setText("KeySelect", "+4711111111");
        f->state.DBPath = f->db.path();
        f->state.CurrentUserName = "Forvaltermann";
        f->state.CurrentSecurityLevel = "6";
        f->state.CurrentComputerName = "PC-TEST";
        f->w = std::make_unique<frmMain>(f->state);
        test::testModels(f->w.get());
        f->w->setSettings(f->settings.get());
        f->w->setClock([] { return QDate(2026, 12, 9); });
        f->w->Form_Load();
        f->w->show();
        QApplication::setActiveWindow(f->w.get());
        if (!QTest::qWaitForWindowActive(f->w.get()))
            qWarning("main window not active");
        f->w->CLEAR_INPUT();
        f->w->ShowKeyUsers();
        return f;
    }

    // Finds the tab by caption because the captions come from the unit's rights, so a caption's
    // index differs between units.
    static void selectTab(Window &f, const QString &caption)
    {
        auto *tabs = f.find<QTabBar>("TabStrip1");
        const int i = f.w->keyUsers().tabCaptions().indexOf(caption);
        QVERIFY(i >= 0);
        tabs->setCurrentIndex(i);
    }

private slots:
    // Units step in number order and wrap: Down from the first, +4711111111, goes to the last,
    // +4733333333; Up goes back to the first and then to +4722222222. A step clears the typed
    // number but keeps the Alle tab, which is index 1 on Lager's strip and index 3 on Hovedport's.
    void keyStepsWrapAndKeepTheTab()
    {
        ScriptedDialogs dialogs;
        auto f = open();
        selectTab(*f, "Alle");
        f->box("Txtfields", 0)->setText("+4712345678");
        QTest::mouseClick(f->arrow("UpDown1", false), Qt::LeftButton);
        QCOMPARE(f->state.SelectedKeyNummer, QString("+4733333333"));
        QCOMPARE(f->box("KeyTXT", 1)->text(), QString("Lager"));
        QCOMPARE(f->box("Txtfields", 0)->text(), QString());
        QCOMPARE(f->state.SelectedUserTab, QString("Alle"));
        QCOMPARE(f->find<QTabBar>("TabStrip1")->currentIndex(), 1);
        QTest::mouseClick(f->arrow("UpDown1", true), Qt::LeftButton);
        QCOMPARE(f->state.SelectedKeyNummer, QString("+4711111111"));
        QTest::mouseClick(f->arrow("UpDown1", true), Qt::LeftButton);
        QCOMPARE(f->box("KeyTXT", 0)->text(), QString("+4722222222"));
        // Stepping past either end wraps without a beep or a message.
        QCOMPARE(dialogs.beeps(), 0);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Another workstation holds the file while the operator picks another tab: the box says so,
    // and the tabs, the chosen tab and where a registration goes stay those of the list shown.
    void tabRefusedByALockKeepsTheListShown()
    {
        ScriptedDialogs dialogs;
        auto f = open();
        selectTab(*f, "Alle");
        auto *tabs = f->find<QTabBar>("TabStrip1");
        const QStringList captions = f->w->keyUsers().tabCaptions();
        QCOMPARE(captions, (QStringList{"Nye", "Gjest", "MobReg", "Alle"}));
        // A second connection's exclusive transaction holds the file, as another workstation
        // would.
        auto other = f->db.openConnection();
        other->exec("BEGIN EXCLUSIVE");
        tabs->setCurrentIndex(0);
        QCOMPARE(dialogs.texts().size(), 1);
        QVERIFY2(dialogs.lastText().contains("er i bruk på en annen arbeidsstasjon"),
                 qPrintable(dialogs.lastText()));
        QCOMPARE(f->w->keyUsers().tabCaptions(), captions);
        QCOMPARE(tabs->count(), captions.size());
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QString("Alle"));
        QCOMPARE(f->state.SelectedUserTab, QString("Alle"));
        // REGNYBRUKER stays false, as on the Alle tab; it turns true only once Nye is really
        // shown.
        QVERIFY(!f->w->REGNYBRUKER);

        other->exec("ROLLBACK");
        // The strip stayed on Alle, so index 0 is a change again; with the lock gone it switches
        // to Nye and shows no message.
        tabs->setCurrentIndex(0);
        QCOMPARE(dialogs.texts().size(), 1);
        QCOMPARE(f->state.SelectedUserTab, QString("Nye"));
        QVERIFY(f->w->REGNYBRUKER);
    }

    void receivedSmsViewer()
    {
        ScriptedDialogs dialogs;
        auto f = open();
        auto *display = f->find<QPlainTextEdit>("PhoneDisplay");
        // The newer of the two is message number 2; the display shows the number, the short
        // sender, the name, the date and the text with its line break.
        const QString newest = "Nummer: 2\nFra  : 22222222\nNavn: Garasje\n26/12/02,11:30:00"
                               "\n\nlinje 1\nlinje 2";
        QCOMPARE(display->toPlainText(), newest);
        // The up-down stays at the ends; the arrows wrap round; each end beeps.
        QTest::mouseClick(f->arrow("UpDown2", true), Qt::LeftButton);
        QCOMPARE(display->toPlainText(), newest);
        QCOMPARE(dialogs.beeps(), 1);
        // From the newest, ArrowRight wraps to the oldest, eldste; below it, the up-down stays on
        // message 1 and beeps; ArrowLeft wraps back to the newest.
        QTest::mouseClick(f->find<QToolButton>("ArrowRight"), Qt::LeftButton);
        QCOMPARE(f->box("SMSRectxt", 3)->text(), QString("eldste"));
        QCOMPARE(dialogs.beeps(), 2);
        QTest::mouseClick(f->arrow("UpDown2", false), Qt::LeftButton);
        QCOMPARE(f->box("SMSRectxt", 0)->text(), QString("1"));
        QCOMPARE(dialogs.beeps(), 3);
        QTest::mouseClick(f->find<QToolButton>("ArrowLeft"), Qt::LeftButton);
        QCOMPARE(display->toPlainText(), newest);
        QCOMPARE(dialogs.beeps(), 4);
    }

    // A long history is stepped through a message at a time, each read alone; a message that
    // came since the view was opened is there to step to.
    void longHistoryIsSteppedAMessageAtATime()
    {
        ScriptedDialogs dialogs;
        auto f = open();
        // 3000 more messages from Garasje with one date, numbered in their text; reopening the
        // recordsets puts the view on the last, melding 3000.
        f->db.connection()->exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO SMS_Received (FraNummer, FraNummerKort, Etternavn, Dato, SMS_Text) "
            "SELECT '+4722222222', '22222222', 'Garasje', '26/12/02,12:00:00', 'melding ' || i "
            "FROM n");
        f->w->OpenMainRecordsets();
        QCOMPARE(f->box("SMSRectxt", 3)->text(), QString("melding 3000"));
        // ArrowLeft steps to older messages: two clicks go from 3000 to 2998.
        QTest::mouseClick(f->find<QToolButton>("ArrowLeft"), Qt::LeftButton);
        QTest::mouseClick(f->find<QToolButton>("ArrowLeft"), Qt::LeftButton);
        QCOMPARE(f->box("SMSRectxt", 3)->text(), QString("melding 2998"));
        // The recordset holds only the message shown, not the 3000-row history.
        QCOMPARE(f->w->views().adoSMSReceivedRS->RecordCount(), 1);
        f->db.connection()->exec(
            "INSERT INTO SMS_Received (FraNummer, FraNummerKort, Etternavn, Dato, SMS_Text) "
            "VALUES ('+4711111111', '11111111', 'Hovedport', '26/12/03,09:00:00', 'ny')");
        // Up steps to newer messages: 2999, 3000, then ny, the message added after opening, so no
        // end is hit and nothing beeps.
        for (int step = 0; step < 3; ++step)
            QTest::mouseClick(f->arrow("UpDown2", true), Qt::LeftButton);
        QCOMPARE(f->box("SMSRectxt", 3)->text(), QString("ny"));
        QVERIFY(dialogs.beeps() == 0);
        // From the newest, ny, ArrowRight wraps to the oldest, eldste, with one beep.
        QTest::mouseClick(f->find<QToolButton>("ArrowRight"), Qt::LeftButton);
        QCOMPARE(f->box("SMSRectxt", 3)->text(), QString("eldste"));
        QCOMPARE(dialogs.beeps(), 1);
    }

    void newUserButtonQueuesAPeriod()
    {
        ScriptedDialogs dialogs;
        auto f = open();
        selectTab(*f, "Alle");
        f->click("cmdNyBruker");
        QLineEdit *number = f->box("Txtfields", 0);
        // The new-user button leaves +47 with the cursor after it, so the keys typed next make
        // +4712345678.
        QCOMPARE(number->text(), QString("+47"));
        QCOMPARE(number->cursorPosition(), 3);
        QCOMPARE(f->find<QLabel>("Label2")->text(), QString("True"));
        QTest::keyClicks(number, "12345678");
        f->box("Txtfields", 3)->setText("NY");
        f->click("CommandRegistrerBruker");
        // Status NY puts the period in NYEbrukere from the clock's day, 9/12/2026, to two days
        // later, queues no SMS and clears the panel.
        QCOMPARE(f->scalar("SELECT Bruker || ' ' || KeyNummer || ' ' || [Gyldig fra] || ' ' || "
                           "[Gyldig til] FROM NYEbrukere")
                     .toString(),
                 QString("+4712345678 +4711111111 9/12/2026 11/12/2026"));
        QCOMPARE(f->scalar("SELECT count(*) FROM SMS_Sent").toInt(), 0);
        QCOMPARE(number->text(), QString());
        QCOMPARE(f->box("Txtfields", 5)->text(), QString("9999"));
    }

    void balanceModeFollowsTheBox()
    {
        ScriptedDialogs dialogs;
        auto f = open();
        auto *saldo = f->find<QLineEdit>("Saldo");
        // A non-zero balance switches the panel to a count: the period pickers and the hours hide,
        // the account box says Saldo and the label says Antall.
        saldo->setText("10");
        QVERIFY(f->find<QDateEdit>("DTPickerFrom")->isHidden());
        QVERIFY(f->find<QComboBox>("TilTid")->isHidden());
        QCOMPARE(f->box("Txtfields", 4)->text(), QString("Saldo"));
        QCOMPARE(f->find<QLabel>("KontoLBL")->text(), QString("Antall"));
        saldo->setText("0,5");
        // Down subtracts 1, so 0,5 becomes -0,5, written with a decimal comma; the negative
        // balance brings back the period controls and the Gjest account.
        QTest::mouseClick(f->arrow("UpDown3", false), Qt::LeftButton);
        QCOMPARE(saldo->text(), QString("-0,5"));
        QVERIFY(!f->find<QDateEdit>("DTPickerTo")->isHidden());
        QCOMPARE(f->box("Txtfields", 4)->text(), QString("Gjest"));
        QCOMPARE(f->find<QLabel>("KontoLBL")->text(), QString("Konto"));
        // A second Down leaves -0,5 and says nothing, so the balance goes no lower.
        QTest::mouseClick(f->arrow("UpDown3", false), Qt::LeftButton);
        QCOMPARE(saldo->text(), QString("-0,5"));
        QVERIFY(dialogs.calls().isEmpty());
        // Letters give one message box; Up then leaves the text as it was typed.
        saldo->setText("abc");
        QCOMPARE(dialogs.calls().size(), 1);
        QTest::mouseClick(f->arrow("UpDown3", true), Qt::LeftButton);
        QCOMPARE(saldo->text(), QString("abc"));
    }

    // What is typed as a balance, and the message it gets ("" for none).
    void balanceTypedIsSaidWhenItIsNoNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString no = "Saldo må være et tall: «%1» er ikke et tall. Skriv hvor mange ganger "
                           "brukeren kan åpne, eller 0 for en periode.";
        QTest::newRow("letters") << "abc" << no.arg("abc");
        QTest::newRow("digits and letters") << "12a" << no.arg("12a");
        // Counts, a decimal comma, an emptied box and blanks are taken without a message.
        QTest::newRow("a count") << "12"
                                 << "";
        QTest::newRow("a decimal comma") << "2,5"
                                         << "";
        QTest::newRow("emptied") << ""
                                 << "";
        QTest::newRow("blanks") << "  "
                                << "";
    }
    void balanceTypedIsSaidWhenItIsNoNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        ScriptedDialogs dialogs;
        auto f = open();
        auto *saldo = f->find<QLineEdit>("Saldo");
        // A number is set first, so every typed value, the empty one included, changes the box's
        // text.
        saldo->setText("5");
        saldo->setText(typed);
        QCOMPARE(dialogs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(saldo->text(), typed); // kept, to be corrected
        if (!message.isEmpty())
            QCOMPARE(dialogs.calls().last().buttons, Dialogs::Buttons::Ok);
    }

    void gridLoadsThePanelOnlyFromTheOperator()
    {
        ScriptedDialogs dialogs;
        auto f = open();
        selectTab(*f, "Alle");
        auto *grid = f->find<QTableView>("DataGrid1");
        // Two rights at Hovedport; +4790000002 is the second row until the grid is sorted.
        QCOMPARE(grid->model()->rowCount(), 2);
        // Moved by code while unfocused: nothing loads.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QCOMPARE(f->box("Txtfields", 0)->text(), QString());
        // A click on the unfocused grid loads the row clicked.
        const QRect cell = grid->visualRect(grid->model()->index(1, 1));
        // A click gives the grid the focus first, then moves its current row.
        grid->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(f->w->UserGridActive);
        // The click on row 1 fills the panel from that row: the number, the catalogue's first
        // name, the start hour 07 and the dates 1 and 5 February 2026.
        QCOMPARE(f->box("Txtfields", 0)->text(), QString("+4790000002"));
        QCOMPARE(f->box("Txtfields", 1)->text(), QString("Kari"));
        QCOMPARE(f->find<QComboBox>("FraTid")->currentText(), QString("07"));
        QCOMPARE(f->find<QDateEdit>("DTPickerFrom")->date(), QDate(2026, 2, 1));
        QCOMPARE(f->find<QDateEdit>("DTPickerTo")->date(), QDate(2026, 2, 5));
        QCOMPARE(f->box("Txtfields", 5)->text(), QString("9999"));
        // A header click sorts and clears the panel; it selects no column and loads no row.
        QHeaderView *header = grid->horizontalHeader();
        // The click lands 5 pixels into section 7, the Konto column. Sorted on it, the Gjest right
        // comes before MobReg, so +4790000002 becomes row 0.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(7) + 5, header->height() / 2));
        QCOMPARE(f->w->UserGridSortKey, QString("Konto"));
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QString("+4790000002"));
        QCOMPARE(f->box("Txtfields", 0)->text(), QString());
        QVERIFY(grid->selectionModel()->selectedColumns().isEmpty());
    }

    void leavingTheNumberAsksAboutAnExistingRight()
    {
        ScriptedDialogs dialogs;
        auto f = open();
        QLineEdit *number = f->box("Txtfields", 0);
        number->setFocus();
        // A leading blank is typed before the number, and the existing right is still found.
        QTest::keyClicks(number, " +4790000002");
        // The answer is queued before the focus leaves the number box, because leaving the box is
        // what asks the question.
        dialogs.answer(Dialogs::Answer::Cancel);
        f->box("Txtfields", 2)->setFocus(Qt::MouseFocusReason);
        QCOMPARE(dialogs.texts(), QStringList{MainTexts().UserRegisteredQuestion});
        // Cancel shows the existing right; the catalogue's names fill the empty boxes.
        QCOMPARE(f->box("Txtfields", 4)->text(), QString("Gjest"));
        QCOMPARE(f->box("Txtfields", 3)->text(), QString("Aktiv "));
        QCOMPARE(f->box("Txtfields", 2)->text(), QString("Berg"));
        QCOMPARE(f->find<QDateEdit>("DTPickerFrom")->date(), QDate(2026, 2, 1));
        // Focus ends in the box that was clicked, not back in the number box.
        QCOMPARE(QApplication::focusWidget(), f->box("Txtfields", 2));

        // OK proposes a new period with the new-user defaults.
        dialogs.answer(Dialogs::Answer::Ok);
        number->setFocus();
        f->box("Txtfields", 1)->setFocus(Qt::MouseFocusReason);
        QCOMPARE(f->box("Txtfields", 3)->text(), QString("NY"));
        QCOMPARE(f->box("Txtfields", 4)->text(), QString("Gjest"));
        // The proposed end, 11/12/2026, is two days after the clock's day, as with the new-user
        // button.
        QCOMPARE(f->find<QDateEdit>("DTPickerTo")->date(), QDate(2026, 12, 11));
    }

    // What the operator types into the free-SMS box, one answer a line ("<Cancel>" cancels):
    // the refusals in between, and the row queued at the end.
    void freeSmsToTheDoor_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("refusals");
        QTest::addColumn<QString>("queued");
        // A refusal lists the characters that cannot be sent in the order typed, with a tab as
        // <TAB> and a no-break space as <U+00A0>.
        const QString refusal = "Teksten har tegn som ikke kan sendes som SMS: ";
        QTest::newRow("sendable") << QStringList{"K"} << QStringList{} << "K";
        QTest::newRow("æøå and line break")
            << QStringList{"Dør åpen\nfør 7"} << QStringList{} << "Dør åpen\nfør 7";
        QTest::newRow("braces, then cancelled")
            << QStringList{"Kode {A2}", "<Cancel>"} << QStringList{refusal + "{}"} << "";
        QTest::newRow("euro, then corrected")
            << QStringList{"100€", "100 kr"} << QStringList{refusal + "€"} << "100 kr";
        QTest::newRow("typographic dash and quotes") << QStringList{"Åpne – “nå”", "Åpne - nå"}
                                                     << QStringList{refusal + "–“”"} << "Åpne - nå";
        QTest::newRow("tab and no-break space, twice")
            << QStringList{"a\tb", "a\tb\u00a0c", "a b"}
            << QStringList{refusal + "<TAB>", refusal + "<TAB><U+00A0>"} << "a b";
        // 160 characters is the most; 161 and 200 are refused with their length.
        const QString full(160, u'x');
        const QString tooLong = "Teksten er %1 tegn lang, men en SMS kan ha høyst 160 tegn.";
        QTest::newRow("160 characters") << QStringList{full} << QStringList{} << full;
        QTest::newRow("161 characters, then shortened")
            << QStringList{full + "y", full} << QStringList{tooLong.arg(161)} << full;
        QTest::newRow("200 characters, then cancelled")
            << QStringList{QString(200, u'z'), "<Cancel>"} << QStringList{tooLong.arg(200)} << "";
        // 157 å, a line break, ø and Æ make 160 and are taken, so each of these counts as one
        // character.
        QTest::newRow("160 with æøå and a line break")
            << QStringList{QString(157, u'å') + "\nøÆ"} << QStringList{}
            << QString(157, u'å') + "\nøÆ";
        // Empty, blank and cancelled input queue nothing and show no refusal or confirmation.
        QTest::newRow("empty") << QStringList{""} << QStringList{} << "";
        QTest::newRow("blanks") << QStringList{"   "} << QStringList{} << "";
        QTest::newRow("cancelled") << QStringList{"<Cancel>"} << QStringList{} << "";
    }
    void freeSmsToTheDoor()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, refusals);
        QFETCH(QString, queued);
        ScriptedDialogs dialogs;
        auto f = open();
        // Every answer is queued before the click; afterwards, pendingAnswers 0 and the call count
        // show that each answer was used and no input box was asked beyond them.
        for (const QString &answer : typed)
            dialogs.answerInput(answer == "<Cancel>" ? std::nullopt
                                                     : std::optional<QString>(answer));
        f->click("CmdSMSDoor");

        QCOMPARE(dialogs.pendingAnswers(), 0);
        const QList<ScriptedDialogs::Call> &calls = dialogs.calls();
        int at = 0;
        // Calls alternate input box and refusal, the last input has none, and a final Send SMS box
        // shows the text queued. The tab and no-break space row gives six calls: input, refusal,
        // input offering the first text, refusal, input offering the second, confirmation.
        for (int i = 0; i < typed.size(); ++i) {
            QCOMPARE(calls.value(at).kind, ScriptedDialogs::Kind::InputBox);
            QCOMPARE(calls.value(at).title, QString("Send SMS til :+4711111111"));
            // After a refusal the box offers the text typed, to be corrected.
            QCOMPARE(calls.value(at).defaultText, i == 0 ? QString() : typed[i - 1]);
            ++at;
            if (i < refusals.size())
                QCOMPARE(calls.value(at++).text, refusals[i]);
        }
        if (!queued.isEmpty()) {
            QCOMPARE(calls.value(at).title, QString("Send SMS"));
            QCOMPARE(calls.value(at++).text, queued);
        }
        QCOMPARE(calls.size(), at);
        QVERIFY(!f->w->ManualSMSBusy);
        // A queued message carries the door number, the text, UNSENT and the unit's name,
        // Hovedport.
        QCOMPARE(f->scalar("SELECT group_concat(TilNummer || '|' || SMS_Text || '|' || CMGS || "
                           "'|' || ifnull(Etternavn, ''), ';') FROM SMS_Sent")
                     .toString(),
                 queued.isEmpty() ? QString() : "+4711111111|" + queued + "|UNSENT|Hovedport");
    }

    void freeSmsToTheUser()
    {
        ScriptedDialogs dialogs;
        auto f = open();
        f->box("Txtfields", 0)->setText("+4790000002 ");
        f->box("Txtfields", 2)->setText("Berg");
        // The single answer is the text: calls[0] is the input box, titled with the number without
        // its trailing blank, and calls[1] is the Send SMS box showing the text.
        dialogs.answerInput(QString("Velkommen"));
        f->click("CommandSendSMS");
        QCOMPARE(dialogs.calls()[0].title, QString("Send SMS til :+4790000002"));
        QCOMPARE(dialogs.calls()[1].text, QString("Velkommen"));
        QCOMPARE(f->scalar("SELECT TilNummer || '|' || SMS_Text || '|' || Etternavn FROM SMS_Sent")
                     .toString(),
                 QString("+4790000002|Velkommen|Berg"));

        // No recipient: said so at once, nothing asked or queued.
        dialogs.clear();
        f->box("Txtfields", 0)->setText(" ");
        f->click("CommandSendSMS");
        f->box("KeyTXT", 0)->setText("");
        f->click("CmdSMSDoor");
        QCOMPARE(dialogs.texts(),
                 (QStringList{"Brukeren har ikke noe telefonnummer. SMS-en er ikke lagt i køen.",
                              "Ingen nøkkelenhet er valgt. SMS-en er ikke lagt i køen."}));
        // Only the first message is queued.
        QCOMPARE(f->scalar("SELECT count(*) FROM SMS_Sent").toInt(), 1);
        QVERIFY(!f->w->ManualSMSBusy);
    }

    void refusedRegistrationKeepsThePanel()
    {
        ScriptedDialogs dialogs;
        auto f = open();
        selectTab(*f, "Alle");
        auto *fraTid = f->find<QComboBox>("FraTid");
        f->box("Txtfields", 0)->setText("+4712345678");
        f->box("Txtfields", 2)->setText("Dahl");
        f->box("Txtfields", 3)->setText("NY");
        fraTid->setEditText("25");
        // Hour 25 is outside 00 to 24; the refusal keeps every box as typed and saves no catalogue
        // entry.
        f->click("CommandRegistrerBruker");
        QCOMPARE(dialogs.texts(),
                 QStringList{"Timen \"25\" finnes ikke: skriv en time fra 00 til 24. Brukeren er "
                             "ikke lagret."});
        QCOMPARE(f->box("Txtfields", 0)->text(), QString("+4712345678"));
        QCOMPARE(f->box("Txtfields", 2)->text(), QString("Dahl"));
        QCOMPARE(fraTid->currentText(), QString("25"));
        QCOMPARE(f->scalar("SELECT count(*) FROM Katalog WHERE Bruker = '+4712345678'").toInt(), 0);

        // The end picked on its own before the start.
        fraTid->setEditText("7");
        // The start is the clock's day, 9/12/2026, so an end of 1/12/2026 is refused.
        f->find<QDateEdit>("DTPickerTo")->setDate(QDate(2026, 12, 1));
        f->click("CommandRegistrerBruker");
        QVERIFY(dialogs.lastText().startsWith("Perioden slutter før den begynner"));
        QCOMPARE(
            f->scalar("SELECT count(*) FROM TBLbrukere WHERE KeyBruker = '+4712345678'").toInt(),
            0);

        f->find<QDateEdit>("DTPickerTo")->setDate(QDate(2026, 12, 11));
        // Now it is saved with no new message, two dialogs in all; the hour 7 is stored as 07, and
        // the end hour is 24 as the panel left it.
        f->click("CommandRegistrerBruker");
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(f->scalar("SELECT FraTid || TilTid FROM TBLbrukere WHERE KeyBruker = "
                           "'+4712345678'")
                     .toString(),
                 QString("0724"));
        // The queued command holds the national number, then the start and the end as year, month,
        // day and hour: 26120907 and 26121124.
        QCOMPARE(f->scalar("SELECT SMS_Text FROM SMS_Sent").toString(),
                 QString("I 12345678>26120907<26121124"));
        QCOMPARE(f->box("Txtfields", 0)->text(), QString());
    }

    // Each grid row read as text, for comparing the grid before and after an action.
    static QStringList gridRows(Window &f)
    {
        return test::gridRows(f.find<QTableView>("DataGrid1"));
    }

    // A right the operator makes or removes shows in the grid at once, in the tab the operator
    // is on.
    void rightChangeShowsInTheGridAtOnce_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("action"); // register, queue (the "new user" button), remove
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("row"); // "" : the grid is as before
        // Rows are read as number and status. "all users, queued" expects no change, because a
        // queued period goes to the Nye list and not to Alle.
        QTest::newRow("all users, registered") << "Alle"
                                               << "register"
                                               << "+4712345678"
                                               << "+4712345678 NY";
        QTest::newRow("new users, queued") << "Nye"
                                           << "queue"
                                           << "+4712345678"
                                           << "+4712345678 NY";
        QTest::newRow("all users, queued") << "Alle"
                                           << "queue"
                                           << "+4712345678"
                                           << "";
        // A removal shows the right with status Slett in Alle and in its account's tab, MobReg.
        QTest::newRow("all users, removed") << "Alle"
                                            << "remove"
                                            << "+4790000001"
                                            << "+4790000001 Slett";
        QTest::newRow("account, removed") << "MobReg"
                                          << "remove"
                                          << "+4790000001"
                                          << "+4790000001 Slett";
    }
    void rightChangeShowsInTheGridAtOnce()
    {
        QFETCH(QString, tab);
        QFETCH(QString, action);
        QFETCH(QString, number);
        QFETCH(QString, row);
        ScriptedDialogs dialogs;
        auto f = open();
        selectTab(*f, tab);
        const QStringList before = gridRows(*f);
        QVERIFY(!before.contains(row));
        if (action == "queue") {
            // The new-user button leaves +47, so only the national part is typed: +4712345678
            // gives 12345678.
            f->click("cmdNyBruker");
            QTest::keyClicks(f->box("Txtfields", 0), number.mid(3));
        } else {
            f->box("Txtfields", 0)->setText(number);
        }
        if (action == "remove") {
            f->click("CommandSlettBruker");
        } else {
            f->box("Txtfields", 2)->setText("Dahl");
            f->box("Txtfields", 3)->setText("NY");
            f->click("CommandRegistrerBruker");
        }
        // Any dialog at all, a question or a refusal, fails the row.
        QVERIFY2(dialogs.calls().isEmpty(), qPrintable(dialogs.texts().join('|')));
        QCOMPARE(f->box("Txtfields", 0)->text(), QString()); // done: the panel cleared
        const QStringList after = gridRows(*f);
        if (row.isEmpty())
            QCOMPARE(after, before);
        else
            QVERIFY2(after.contains(row), qPrintable(after.join(';')));
        // The tab strip still shows the tab the row started on.
        QCOMPARE(
            f->w->keyUsers().tabCaptions().value(f->find<QTabBar>("TabStrip1")->currentIndex()),
            tab);
    }

    // A removal that finds no right of the typed number at the unit says so, keeps what was
    // typed, and touches no one else's right, not even a right with the same national number;
    // one with no user chosen says that.
    void removalOfNoRightIsSaid_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("said"); // "" for "<number> har ingen tilgang på <unit>: ..."
        QTest::newRow("nobody's number") << "+4712345678"
                                         << "";
        // +4590000001 has the same national digits as the +4790000001 right but another country
        // code, and must leave that right alone.
        QTest::newRow("national twin of a right") << "+4590000001"
                                                  << "";
        const QString noUser = QStringLiteral("Ingen bruker er valgt: ingenting er slettet.");
        QTest::newRow("none typed") << "" << noUser;
        // +47 alone counts as no user chosen.
        QTest::newRow("as the new-user button leaves it") << "+47" << noUser;
        QTest::newRow("blanks") << "  " << noUser;
    }
    void removalOfNoRightIsSaid()
    {
        QFETCH(QString, number);
        QFETCH(QString, said);
        ScriptedDialogs dialogs;
        auto f = open();
        selectTab(*f, "Alle");
        const QStringList before = gridRows(*f);
        f->box("Txtfields", 0)->setText(number);
        // A number with no right is answered OK; both cases give exactly one message.
        if (said.isEmpty())
            dialogs.answer(Dialogs::Answer::Ok);
        f->click("CommandSlettBruker");
        QCOMPARE(dialogs.texts().size(), 1);
        if (!said.isEmpty())
            QCOMPARE(dialogs.lastText(), said);
        else
            QVERIFY2(dialogs.lastText().startsWith(number + " har ingen tilgang på ") &&
                         dialogs.lastText().endsWith(": ingenting er slettet."),
                     qPrintable(dialogs.lastText()));
        // The typed text stays, the grid is unchanged and no command is queued.
        QCOMPARE(f->box("Txtfields", 0)->text(), number);
        QCOMPARE(gridRows(*f), before);
        QCOMPARE(f->scalar("SELECT count(*) FROM SMS_Sent").toInt(), 0);
    }
};

QTEST_MAIN(MainPanelsTest)
#include "tst_mainpanels.moc"
