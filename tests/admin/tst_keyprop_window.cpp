// The properties window: what a load shows, the own-number check, the lists and models, the
// reload on new data, stepping between units, and the main window's menu that opens it.

#include "core/mainwindow/frmMain.h"
#include "platform/db/DbTexts.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/vb/Error.h"
#include "programstate/Phrase.h"
#include "tests/support/Forms.h"
#include "tests/support/ScriptedDialogs.h"
#include "tst_keyprop_fixture.h"

#include <QAction>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// One tick of the window's timer, as its interval running out gives it.
void tick(QTimer *timer)
{
    // QMetaObject::invokeMethod with a direct connection emits timeout at once, so the window's
    // slot runs before tick returns, with no event loop and no wait for the interval. A failing
    // QVERIFY here returns only from tick, not from the test that called it.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
}

} // namespace

// Each test builds its own KeyPropFixture and ScriptedDialogs, so no state carries from one test
// to the next; the dialogs object must exist before the window opens so that the window's
// questions and messages are scripted and recorded.
class KeyPropWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void loadShowsTheSelectedUnit()
    {
        // Opens the fixture's default unit, +4711111111, whose Admin is "0", so the load runs
        // without any own-number question.
        KeyPropFixture f;
        ScriptedDialogs dialogs;
        // Kept so that the test can show below that opening put a different connection into the
        // shared state.
        const auto before = f.state.SharedConnection;
        // Raised before the load so that the check further down shows that a load clears it.
        f.state.ReloadRequested = true;
        auto w = f.open();
        QVERIFY(dialogs.calls().isEmpty()); // Admin "0": no own-number check
        // The expected texts of boxes 0 to 21, in box order; an empty string is a field the unit
        // has no text for.
        const QStringList expected = {"+4711111111",
                                      "Hovedport",
                                      "5",
                                      "Bygg A",
                                      "87654321",
                                      "",
                                      "",
                                      "",
                                      "",
                                      "11111111",
                                      "Port",
                                      "ALARM AV",
                                      "Normal  (N)",
                                      "3",
                                      "0",
                                      "Velkommen",
                                      "",
                                      "",
                                      "",
                                      "",
                                      "Mvh",
                                      "Ring: 11111111"};
        // Twenty-two boxes, from box 0 up to box 21.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(box(w.get(), i)->text(), expected[i]);
        // The stored texts stand in the lists' edit fields, but nothing is chosen.
        const QStringList listTexts = {"07", "16", "08", "18", "ALARM AV", "Normal  (N)"};
        // The six lists: for each one the stored text stands in its edit field while ListIndex
        // stays -1, and the list stays hidden until a model is chosen.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(list(w.get(), i)->currentText(), listTexts[i]);
            QCOMPARE(frmKeyProperties::ListIndex(list(w.get(), i)), -1);
            QVERIFY(list(w.get(), i)->isHidden());
        }
        // List 0 holds 25 entries and list 4 holds 9; these counts come from the window's own
        // lists, not from the unit.
        QCOMPARE(list(w.get(), 0)->count(), 25);
        QCOMPARE(list(w.get(), 3)->itemText(24), QString("24"));
        QCOMPARE(list(w.get(), 4)->count(), 9);
        QCOMPARE(list(w.get(), 5)->itemText(2), QString("Oppe    (O)"));
        // After a load only send buttons 1 and 13 are shown; every other send button appears only
        // through an edit or a model choice.
        QCOMPARE(shownButtons(w.get()), (QList<int>{1, 13}));
        QCOMPARE(sendButton(w.get(), 1)->text(), QString("Registrer ADMIN"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!model(w.get(), i)->isChecked());
        QVERIFY(w->findChild<QLabel *>("Label1(13)")->isHidden());
        // Box 10 accepts at most 20 characters, and box 14 is read-only, which is why
        // editedBoxShowsItsSendButton skips it.
        QCOMPARE(box(w.get(), 10)->maxLength(), 20);
        QVERIFY(box(w.get(), 14)->isReadOnly());
        QVERIFY(!f.state.ReloadRequested);
        // A connection of its own, which the rest of the program now shares.
        QVERIFY(f.state.SharedConnection && f.state.SharedConnection != before);
        // Found by its object name; the interval of 10000 ms is the time between reload checks.
        auto *timer = w->findChild<QTimer *>("Timer1");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 10000);
    }

    void ownNumberCheck_data()
    {
        // Admin and own number are written into the unit before the load. An answer of -1 scripts
        // no dialog; message is the one text expected, or empty for none; stored is the
        // Eget_Nummer expected in the table and box 9 afterwards; ownButton tells whether send
        // button 9 shows.
        QTest::addColumn<QString>("admin");
        QTest::addColumn<QString>("own");
        QTest::addColumn<int>("answer"); // -1 no question expected
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("ownButton");
        const QString missing = "Eget nummer er ikke angitt. Du bør sende dette til nøkkelenhet!!";
        // With Admin "1" and an own number of 99999999 or "6" the window asks. OK stores 22222222,
        // which is the unit's number +4722222222 less its first three characters, and shows button
        // 9; Cancel keeps 99999999 and leaves the button hidden.
        QTest::newRow("not set, OK")
            << "1"
            << "99999999" << int(Dialogs::Answer::Ok) << missing << "22222222" << true;
        QTest::newRow("6, OK") << "1"
                               << "6" << int(Dialogs::Answer::Ok) << missing << "22222222" << true;
        QTest::newRow("not set, Cancel")
            << "1"
            << "99999999" << int(Dialogs::Answer::Cancel) << missing << "99999999" << false;
        // A different eight-digit number only warns: a message is shown, but no answer is scripted
        // and nothing is stored.
        QTest::newRow("other number") << "1"
                                      << "87654321" << -1 << "Sjekk om EGET NUMMER er riktig !!!"
                                      << "87654321" << false;
        QTest::newRow("right number") << "1"
                                      << "22222222" << -1 << ""
                                      << "22222222" << false;
        QTest::newRow("no admin") << "0"
                                  << "99999999" << -1 << ""
                                  << "99999999" << false;
        // An Admin text that is no number must not stop the load.
        QTest::newRow("admin not a number") << "x"
                                            << "99999999" << -1 << ""
                                            << "99999999" << false;
    }
    // The rows cover Admin "1" with a missing, short, wrong or right own number, Admin "0", and an
    // Admin that is not a number; each time the load must still reach its end.
    void ownNumberCheck()
    {
        QFETCH(QString, admin);
        QFETCH(QString, own);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QFETCH(bool, ownButton);
        KeyPropFixture f;
        // Written before SelectedKeyNummer points at that unit, so that the window reads the new
        // values on its first load.
        f.exec("UPDATE KEYTable SET Admin = ?, Eget_Nummer = ? WHERE KeyNummer = '+4722222222'",
               {admin, own});
        f.state.SelectedKeyNummer = "+4722222222";
        ScriptedDialogs dialogs;
        // An answer is scripted only when a question is expected, so an unexpected question is not
        // answered.
        if (answer >= 0)
            dialogs.answer(Dialogs::Answer(answer));
        auto w = f.open();
        // Exactly one dialog text, or none at all.
        QCOMPARE(dialogs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(f.unitField("+4722222222", "Eget_Nummer"), stored);
        QCOMPARE(box(w.get(), 9)->text(), stored);
        // Box 21 is built from the stored number; after OK, for example, it reads "Ring:
        // 22222222".
        QCOMPARE(box(w.get(), 21)->text(), "Ring: " + stored);
        QCOMPARE(!sendButton(w.get(), 9)->isHidden(), ownButton);
        // Send button 13 is always shown at the end of a load, so finding it shown proves that the
        // dialog did not cut the load short.
        QVERIFY(!sendButton(w.get(), 13)->isHidden()); // the load went to its end
    }

    void editedBoxShowsItsSendButton()
    {
        KeyPropFixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        // Boxes 4 to 20; box 14 is read-only and is skipped.
        for (int i = 4; i <= 20; ++i) {
            if (i == 14)
                continue;
            // Appending "1" makes each text differ from the stored one, whatever that text is, so
            // every box counts as edited.
            type(box(w.get(), i), box(w.get(), i)->text() + "1");
            QVERIFY2(!sendButton(w.get(), i)->isHidden(), qPrintable(QString::number(i)));
        }
        // Typing the stored text back does not hide it again.
        type(box(w.get(), 4), "87654321");
        QVERIFY(!sendButton(w.get(), 4)->isHidden());
    }

    void modelChoiceShowsTheModelControls()
    {
        KeyPropFixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        // Model 1 shows send buttons 11, 12, 14 and 21 besides 1 and 13, and all six lists.
        model(w.get(), 1)->click();
        QCOMPARE(shownButtons(w.get()), (QList<int>{1, 11, 12, 13, 14, 21}));
        for (int i = 0; i < 6; ++i)
            QVERIFY(!list(w.get(), i)->isHidden());
        // Model 2 goes back to the load's buttons and hides list 5 together with Label1(16).
        model(w.get(), 2)->click();
        QCOMPARE(shownButtons(w.get()), (QList<int>{1, 13}));
        QVERIFY(list(w.get(), 5)->isHidden());
        QVERIFY(w->findChild<QLabel *>("Label1(16)")->isHidden());
    }

    void listChoiceAsksAndStores_data()
    {
        // List 4 stores Alarmstatus and list 5 stores KeyStatus; each change asks its own question
        // first.
        QTest::addColumn<int>("listIndex");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("field");
        QTest::newRow("alarm") << 4 << "Dette vil endre ALARMFUNKSJONEN. Vil du fortsette?"
                               << "Alarmstatus";
        QTest::newRow("lock") << 5
                              << "Dette vil Åpne eller Lukke port eller dør for alle brukere. Vil "
                                 "du fortsette?"
                              << "KeyStatus";
    }
    void listChoiceAsksAndStores()
    {
        QFETCH(int, listIndex);
        QFETCH(QString, question);
        QFETCH(QString, field);
        KeyPropFixture f;
        ScriptedDialogs dialogs;
        // Every unit gets the same status texts, which are entry 1 of their lists, so that entry 3
        // is a real change.
        f.exec("UPDATE KEYTable SET Alarmstatus = 'ALARM PÅ', KeyStatus = 'Lukket  (L)'");
        auto w = f.open();
        // List 4 works with box and send button 11, and list 5 with box and send button 12.
        const int button = listIndex == 4 ? 11 : 12;
        QComboBox *l = list(w.get(), listIndex);
        const QString stored = f.unitField("+4711111111", field);

        // The first choice is refused: the table, the list text and the list's choice all go back
        // to entry 1.
        dialogs.answer(Dialogs::Answer::Cancel);
        choose(l, 3);
        QCOMPARE(dialogs.lastText(), question);
        QCOMPARE(f.unitField("+4711111111", field), stored);
        QCOMPARE(l->currentText(), stored);
        // The cancelled entry is not left chosen for the button to send.
        QCOMPARE(frmKeyProperties::ListIndex(l), 1);
        QVERIFY(sendButton(w.get(), button)->isHidden());

        // Accepted, entry 3's text is written to the table and to the box, and the send button
        // shows.
        dialogs.answer(Dialogs::Answer::Ok);
        choose(l, 3);
        QCOMPARE(f.unitField("+4711111111", field), l->itemText(3));
        QCOMPARE(box(w.get(), button)->text(), l->itemText(3));
        QVERIFY(!sendButton(w.get(), button)->isHidden());
        QCOMPARE(f.queued(), 0); // saved at once, sent only by the button
    }

    void reloadOnNewData()
    {
        KeyPropFixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        auto *timer = w->findChild<QTimer *>("Timer1");
        // The table changes but no reload is requested, so the window must not reread it.
        f.exec("UPDATE KEYTable SET KeyNavn = 'Ny port' WHERE KeyNummer = '+4711111111'");
        // Checks a model so that a real reload can be seen by the model being cleared.
        model(w.get(), 0)->click();

        // Nothing new: a tick changes nothing.
        tick(timer);
        QCOMPARE(box(w.get(), 1)->text(), QString("Hovedport"));
        QVERIFY(model(w.get(), 0)->isChecked());

        // A reload only happens on a tick that finds the flag raised; it rereads the unit, clears
        // the model choice, goes back to buttons 1 and 13, and lowers the flag.
        f.state.ReloadRequested = true;
        tick(timer);
        QCOMPARE(box(w.get(), 1)->text(), QString("Ny port"));
        QVERIFY(!model(w.get(), 0)->isChecked());
        QCOMPARE(shownButtons(w.get()), (QList<int>{1, 13}));
        QVERIFY(!f.state.ReloadRequested);
    }

    void openedWindowStillReloads()
    {
        KeyPropFixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        // Shown and made active as an operator would see it, so that real focus events happen.
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // The window hands its first box the focus as it opens; the operator entered nothing.
        QCOMPARE(QApplication::focusWidget(), box(w.get(), 0));
        // Focus that the window gives itself while opening does not stop the timer.
        auto *timer = w->findChild<QTimer *>("Timer1");
        QVERIFY(timer->isActive());
        model(w.get(), 0)->click();
        f.state.ReloadRequested = true;
        tick(timer);
        QVERIFY(!model(w.get(), 0)->isChecked());
        QVERIFY(!f.state.ReloadRequested);

        // Typing into the box that already has the focus holds the reload back all the same.
        QTest::keyClicks(box(w.get(), 0), "9");
        QVERIFY(!timer->isActive());
    }

    void typingStopsTheReloadUntilTheNextSend()
    {
        KeyPropFixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        auto *timer = w->findChild<QTimer *>("Timer1");
        // A focus-in from the mouse, sent straight to box 4, stops the timer before anything is
        // typed.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(box(w.get(), 4), &focusIn);
        QVERIFY(!timer->isActive());
        type(box(w.get(), 4), "11112222");
        // Even a send that is cancelled at its question starts the timer again.
        dialogs.answer(Dialogs::Answer::Cancel);
        sendButton(w.get(), 4)->click();
        QVERIFY(timer->isActive());
    }

    void noReloadUnderItsOwnQuestion()
    {
        KeyPropFixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        auto *timer = w->findChild<QTimer *>("Timer1");
        model(w.get(), 0)->click();
        // New data arrive while the operator reads the question of a send.
        dialogs.answer(Dialogs::Answer::Ok, [&] {
            f.state.ReloadRequested = true;
            tick(timer);
        });
        // Send button 14 shows only under a model choice, which is why model 0 is checked first.
        sendButton(w.get(), 14)->click();
        QCOMPARE(f.queued(), 1);
        // The tick under the question did not reload, and the flag stays raised so that the reload
        // is deferred, not lost.
        QVERIFY(model(w.get(), 0)->isChecked()); // not reloaded under the click
        QVERIFY(f.state.ReloadRequested);
        // The next tick, with no question open, performs the deferred reload.
        tick(timer);
        QVERIFY(!f.state.ReloadRequested);
        QVERIFY(!model(w.get(), 0)->isChecked());
    }

    void longStoredTextIsNeverCut()
    {
        KeyPropFixture f;
        ScriptedDialogs dialogs;
        // 26 characters, against the 15 that box 20 allows for typing.
        const QString footer = "Med vennlig hilsen fra oss"; // more than the box's 15
        f.exec("UPDATE KEYTable SET Tekst6 = ? WHERE KeyNummer = '+4711111111'", {footer});
        auto w = f.open();
        // Shown in full, and not marked as edited.
        QCOMPARE(box(w.get(), 20)->text(), footer);
        QVERIFY(sendButton(w.get(), 20)->isHidden());
        // A send from another box, even a cancelled one, leaves Tekst6 as it was stored and does
        // not cut it to the box's length.
        type(box(w.get(), 4), "12345678");
        dialogs.answer(Dialogs::Answer::Cancel);
        sendButton(w.get(), 4)->click();
        QCOMPARE(f.unitField("+4711111111", "Tekst6"), footer);
    }

    // In every language the window lays itself out wide enough that the unit's number, and
    // every number of the left column, stands whole beside its label.
    void numbersStandWholeInEveryLanguage_data()
    {
        QTest::addColumn<QString>("countryCode");
        QTest::newRow("Norwegian") << "47";
        QTest::newRow("Danish") << "45";
        QTest::newRow("Swedish") << "46";
    }
    void numbersStandWholeInEveryLanguage()
    {
        QFETCH(QString, countryCode);
        KeyPropFixture f;
        f.state.CountryCode = countryCode;
        // Phrases are global; the scope guard sets Norwegian back even when a QVERIFY returns
        // early.
        setPhraseLanguage(countryCode);
        const auto back = qScopeGuard([] { setPhraseLanguage("47"); });
        ScriptedDialogs dialogs;
        auto w = f.open();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // A twelve-character international number, used as the widest one that must fit.
        const QString widest = QStringLiteral("+46701234567");
        // Boxes 0 to 14, visible ones only; box 21 and the other text boxes are not checked.
        for (int i = 0; i <= 14; ++i) {
            QLineEdit *number = box(w.get(), i);
            if (!number->isVisible())
                continue;
            // Four pixels are taken off the contents width for the field's text margins.
            const int room = number->contentsRect().width() - 4; // the field's text margins
            QVERIFY2(number->fontMetrics().horizontalAdvance(widest) <= room,
                     qPrintable(QStringLiteral("box %1: %2 px").arg(i).arg(room)));
        }
    }

    void steppingFollowsTheUnits()
    {
        KeyPropFixture f;
        ScriptedDialogs dialogs;
        // Starts on the last of the three units that the fixture's level sees.
        f.state.SelectedKeyNummer = "+4744444444";
        auto w = f.open();
        auto *up = w->findChild<QToolButton *>("UpDown1.Up");
        auto *down = w->findChild<QToolButton *>("UpDown1.Down");
        // A model choice and an edit, to show what a step keeps and what it drops.
        model(w.get(), 0)->click();
        type(box(w.get(), 4), "12121212");

        // The units the level sees, in table order: +4711111111, +4722222222, +4744444444.
        up->click();
        QCOMPARE(dialogs.beeps(), 1);
        QCOMPARE(box(w.get(), 0)->text(), QString("+4744444444"));
        QCOMPARE(box(w.get(), 4)->text(), QString("87654321")); // the edit is dropped

        // Down steps back to +4722222222 and reloads everything for that unit.
        down->click();
        QCOMPARE(f.state.SelectedKeyNummer, QString("+4722222222"));
        QCOMPARE(box(w.get(), 1)->text(), QString("Bakdør"));
        QCOMPARE(box(w.get(), 21)->text(), QString("Ring: 99999999"));
        // The lists show the unit now in view, so its hours are what a send would write.
        QCOMPARE(list(w.get(), 4)->currentText(), QString("ALARM PÅ"));
        QCOMPARE(list(w.get(), 5)->currentText(), QString("Lukket  (L)"));
        QCOMPARE(frmKeyProperties::ListIndex(list(w.get(), 5)), -1);
        // The model choice survives the step, and button 1's caption follows the new unit.
        QVERIFY(model(w.get(), 0)->isChecked());
        QCOMPARE(sendButton(w.get(), 1)->text(), QString("Reset ADMIN"));

        // The first down reaches +4711111111; the second finds no unit before it and beeps, which
        // makes two beeps in all.
        down->click();
        down->click();
        QCOMPARE(dialogs.beeps(), 2);
        QCOMPARE(f.state.SelectedKeyNummer, QString("+4711111111"));
        QVERIFY(dialogs.calls().isEmpty());
        // The edit dropped at the first step was never written to the table.
        QCOMPARE(f.unitField("+4744444444", "Admin1"), QString("87654321"));
    }

    void unitNotVisibleFailsTheLoad_data()
    {
        QTest::addColumn<QString>("unit");
        // One unit is above the fixture's level and the other does not exist; both fail in the
        // same way.
        QTest::newRow("above the level") << "+4733333333";
        QTest::newRow("no such unit") << "+4799999999";
    }
    void unitNotVisibleFailsTheLoad()
    {
        QFETCH(QString, unit);
        KeyPropFixture f;
        ScriptedDialogs dialogs;
        f.state.SelectedKeyNummer = unit;
        try {
            // Building the window throws Error; QFAIL is reached only if construction succeeded.
            frmKeyProperties w(f.state);
            QFAIL("a window was built");
        } catch (const Error &e) {
            QCOMPARE(e.description(),
                     noCurrentRowText() + "\r Er det opprettet noen nøkkel under Key Data??");
        }
        // A reload that fails shows it and leaves the window as it was.
        f.state.SelectedKeyNummer = "+4711111111";
        auto w = f.open();
        f.state.SelectedKeyNummer = unit;
        f.state.ReloadRequested = true;
        tick(w->findChild<QTimer *>("Timer1"));
        // A failing reload shows the error text as a dialog instead of throwing, and box 0 keeps
        // the earlier unit.
        QCOMPARE(dialogs.texts(), QStringList{noCurrentRowText() +
                                              "\r Er det opprettet noen nøkkel under Key Data??"});
        QCOMPARE(box(w.get(), 0)->text(), QString("+4711111111"));
    }

    void languageReplacesCaptionsAndMessages()
    {
        KeyPropFixture f;
        // Texts are set for language rows 94, 171, 188, 61 and 158; row 62 is left empty.
        f.setLanguageText(94, "Dansk", "Send lås");
        f.setLanguageText(171, "Dansk", "Ny indstilling (");
        f.setLanguageText(188, "Dansk", "Normal");
        f.setLanguageText(61, "Dansk", "DØR NR");
        f.setLanguageText(158, "Dansk", "Pulslængde");
        f.setLanguageText(62, "Dansk", QString()); // no text: the window's own stays
        // Country code 45 makes the window use the rows' "Dansk" texts.
        f.state.CountryCode = "45";
        ScriptedDialogs dialogs;
        auto w = f.open();
        QCOMPARE(w->findChild<QLabel *>("lblKEYNumber")->text(), QString("DØR NR"));
        // Row 62 has no text, so the label keeps the window's own caption.
        QCOMPARE(w->findChild<QLabel *>("LblKeyName")->text(), QString("DØR NAVN")); // kept
        QCOMPARE(box(w.get(), 13)->toolTip(), QString("Pulslængde"));
        QCOMPARE(list(w.get(), 5)->itemText(0), QString("Normal"));
        // Model 0 shows list 5 and send button 12; entry 0 is accepted and then sent.
        model(w.get(), 0)->click();
        dialogs.answer(Dialogs::Answer::Ok);
        choose(list(w.get(), 5), 0);
        dialogs.answer(Dialogs::Answer::Ok);
        sendButton(w.get(), 12)->click();
        // Row 172 comes from the new database's own Danish text.
        QCOMPARE(dialogs.lastText(), QString("Ny indstilling (Send lås :N) sendes til "
                                             "nøgleenheden"));
    }

    void menuOpensANewWindowEachTime()
    {
        KeyPropFixture f;
        ScriptedDialogs dialogs;
        // The main window is built on the fixture's state, so the windows it opens read the same
        // database.
        frmMain main(f.state);
        auto *action = main.findChild<QAction *>("mnuDatafrmKeyOppsett");
        QVERIFY(action);
        // Enabled by hand, so that the action can be triggered.
        action->setEnabled(true);
        // Two triggers give two separate windows; an open window is not reused.
        action->trigger();
        action->trigger();
        const QList<QWidget *> opened = formsNamed("frmKeyProperties");
        QCOMPARE(opened.size(), 2);
        for (QWidget *w : opened) {
            // Each window takes the menu text as its title and opens visible and non-modal.
            QCOMPARE(w->windowTitle(), action->text());
            QVERIFY(w->isVisible());
            QVERIFY(!w->isModal());
            QCOMPARE(box(w, 0)->text(), QString("+4711111111"));
        }
        QVERIFY(dialogs.calls().isEmpty());

        // A unit the operator may not see: the reason is shown and no window opens.
        f.state.SelectedKeyNummer = "+4733333333";
        // The failing load shows its reason as a dialog, and no third window appears.
        action->trigger();
        QCOMPARE(dialogs.texts(), QStringList{noCurrentRowText() +
                                              "\r Er det opprettet noen nøkkel under Key Data??"});
        QCOMPARE(formsNamed("frmKeyProperties").size(), 2);
        // Closes the two windows opened above, which outlive this test function.
        closeForms(opened);
    }
};

// QTEST_MAIN supplies main and the application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(KeyPropWindowTest)
#include "tst_keyprop_window.moc"
