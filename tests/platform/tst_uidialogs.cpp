/*
 * Checks the program's dialog layer in three ways: how dialog text turns carriage returns into
 * line breaks, what the production QtDialogs boxes really show and answer, and how ScriptedDialogs
 * and the guarded helpers stand in for them. The tests of real boxes queue a poll with onModal
 * before the blocking call; the poll finds the modal window inside the box's nested event loop,
 * records what it shows and closes it with a key or accept/reject. A ScriptedDialogs object takes
 * over what dialogs() returns for as long as it lives, records each call and hands out queued
 * answers. Tests that change the phrase language put Norwegian ("47") back through a scope guard.
 */
#include "platform/phrase/Phrase.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/vb/Error.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using namespace portiva;

namespace
{

// Runs fn on the first modal dialog that appears, once the nested loop is running.
template <class Fn> void onModal(Fn fn)
{
    // The timer has no parent, so it is freed only by the deleteLater below. A timer is needed at
    // all because msgBox and inputBox do not return until the box closes, and its timeouts still
    // fire in the box's nested loop.
    auto *poll = new QTimer;
    // The lambda's context object is the timer itself, so the connection ends when the timer is
    // deleted.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, fn]() {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopping before fn runs means a timeout queued while fn closes the box cannot run fn
            // a second time.
            poll->stop();
            // deleteLater, not delete, because this code runs inside the timer's own timeout.
            poll->deleteLater();
            fn(modal);
        }
    });
    poll->start(10);
}

} // namespace

class TestUiDialogs : public QObject
{
    Q_OBJECT
private slots:
    // The application name is the title a box gets when it is given none; productionMessageBox
    // expects "Portiva3" for its empty-title rows.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Portiva3")); }

    void renderedLineBreaks_data();
    void renderedLineBreaks();
    void productionMessageBox_data();
    void productionMessageBox();
    void productionInputBox_data();
    void productionInputBox();
    void inputBoxWideEnoughForItsTitle();
    void buttonsInTheChosenLanguage_data();
    void buttonsInTheChosenLanguage();
    void qtsOwnWordsWhereQtHasTheLanguage();

    void scriptedRecordsTextsAsBuilt();
    void scriptedAnswersInOrderAndRunsMeanwhile();
    void unscriptedOkCancelFails();
    void scriptedRestoresPrevious();

    void guardedShowsDescriptionAndStep_data();
    void guardedShowsDescriptionAndStep();
    void guardedSuccessShowsNothing();
    void skipOnErrorIsSilent();
};

void TestUiDialogs::renderedLineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("cr") << "desc\rForm Load"
                        << "desc\nForm Load";
    QTest::newRow("crlf is one break") << "a\r\nb"
                                       << "a\nb";
    QTest::newRow("lf") << "a\nb"
                        << "a\nb";
    // Only the pair CR LF counts as one break; here "\n" stays and the following "\r" becomes a
    // second "\n", giving "a\n\nb".
    QTest::newRow("lf cr is two") << "a\n\rb"
                                  << "a\n\nb";
    // Spaces at either end survive; only the line break character changes.
    QTest::newRow("outer blanks kept") << "  a \r"
                                       << "  a \n";
}

void TestUiDialogs::renderedLineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(renderDialogText(text), shown);
}

void TestUiDialogs::productionMessageBox_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<int>("expected");
    // Answers and button sets travel through the table as int and are cast back in the test.
    const int ok = int(Dialogs::Answer::Ok);
    const int cancel = int(Dialogs::Answer::Cancel);
    const int okOnly = int(Dialogs::Buttons::Ok);
    const int okCancel = int(Dialogs::Buttons::OkCancel);
    QTest::newRow("ok, default title") << okOnly << QString() << false << ok;
    QTest::newRow("ok alone, escape = ok") << okOnly << "Login" << true << ok;
    QTest::newRow("ok/cancel, enter = ok") << okCancel << "DELETE KEY" << false << ok;
    QTest::newRow("ok/cancel, escape = cancel") << okCancel << QString() << true << cancel;
}

void TestUiDialogs::productionMessageBox()
{
    QFETCH(int, buttons);
    QFETCH(QString, title);
    QFETCH(bool, escape);
    QFETCH(int, expected);
    QString seenTitle, seenText;
    int seenButtons = -1;
    bool iconless = false;
    Qt::TextFormat format = Qt::AutoText;
    // The lambda captures locals by reference; that is sound because msgBox returns only after
    // this lambda has closed the box. A failing QVERIFY here returns from the lambda, not from the
    // test.
    onModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenButtons = int(box->buttons().size());
        iconless = box->icon() == QMessageBox::NoIcon;
        format = box->textFormat();
        // Escape on an OK-only box still answers Ok (row two), while on OK/Cancel it answers
        // Cancel.
        QTest::keyClick(box, escape ? Qt::Key_Escape : Qt::Key_Return);
    });
    QtDialogs service;
    // The markup in the text is there to show it comes back literally: the box uses plain text, so
    // "<b>" is not bold, and "\r" reaches the box as "\n".
    const auto answer =
        service.msgBox(QStringLiteral("<b>x</b>\rStep"), Dialogs::Buttons(buttons), title);
    QCOMPARE(int(answer), expected);
    QCOMPARE(seenTitle, title.isEmpty() ? QStringLiteral("Portiva3") : title);
    QCOMPARE(seenText, QStringLiteral("<b>x</b>\nStep"));
    QCOMPARE(format, Qt::PlainText);
    // One button for an OK-only box, two for OK/Cancel.
    QCOMPARE(seenButtons, buttons == int(Dialogs::Buttons::Ok) ? 1 : 2);
    QVERIFY(iconless);
}

void TestUiDialogs::buttonsInTheChosenLanguage_data()
{
    QTest::addColumn<QString>("countryCode");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("Norwegian") << "47"
                               << "Avbryt";
    QTest::newRow("Danish") << "45"
                            << "Annuller";
    QTest::newRow("Swedish") << "46"
                             << "Avbryt";
}

// The program's own boxes name their buttons in the chosen language, whatever Qt has.
void TestUiDialogs::buttonsInTheChosenLanguage()
{
    QFETCH(QString, countryCode);
    QFETCH(QString, cancel);
    // The guard puts Norwegian back however the test ends, so later tests see the default
    // language.
    const auto back = qScopeGuard([] { setPhraseLanguage("47"); });
    setPhraseLanguage(countryCode);
    const auto buttonTexts = [](QWidget *modal) {
        QStringList texts;
        for (QAbstractButton *b : modal->findChildren<QDialogButtonBox *>().value(0)->buttons())
            texts << b->text();
        // Sorting makes the comparison independent of the order the platform lays buttons out in.
        texts.sort();
        return texts;
    };
    QStringList inMessage, inInput;
    onModal([&](QWidget *modal) {
        inMessage = buttonTexts(modal);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QtDialogs service;
    QCOMPARE(service.msgBox("Kobler til: 127.0.0.1 Port 23", Dialogs::Buttons::OkCancel),
             Dialogs::Answer::Cancel);
    onModal([&](QWidget *modal) {
        inInput = buttonTexts(modal);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // Escape on the input box gives no value at all, not an empty string.
    QCOMPARE(service.inputBox("Skriv meldingstekst"), std::nullopt);
    QStringList expected{"OK", cancel};
    expected.sort();
    QCOMPARE(inMessage, expected);
    QCOMPARE(inInput, expected);
}

// Qt's own words (a standard button, the print dialog's) follow the language where the system
// has Qt's catalogue of it, and go back to Qt's English where it has none.
void TestUiDialogs::qtsOwnWordsWhereQtHasTheLanguage()
{
    const auto back = qScopeGuard([] { setPhraseLanguage("47"); });
    const auto qtsCancel = [] {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.buttons().value(0)->text();
    };
    // Taken before this test switches language, so it holds the text Qt shows without a catalogue
    // for the language.
    const QString english = qtsCancel();
    setPhraseLanguage("45");
    // Danish needs Qt's own translation catalogue on the system; the message names the package
    // that supplies it.
    QVERIFY2(qtsCancel() == QStringLiteral("Annuller"),
             "Qt's Danish catalogue (Debian's qt6-translations-l10n) is not installed");
    setPhraseLanguage("46");
    // Swedish falls back to the same words as at the start, so no Swedish catalogue is expected to
    // be present.
    QCOMPARE(qtsCancel(), english);
}

void TestUiDialogs::productionInputBox_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("typed");
    QTest::newRow("ok with typed text") << true << "COM7";
    // An empty typed value leaves the box's default untouched, so the answer is the default "1".
    QTest::newRow("ok with the default") << true << QString();
    QTest::newRow("cancel") << false << "ignored";
}

void TestUiDialogs::productionInputBox()
{
    QFETCH(bool, accept);
    QFETCH(QString, typed);
    QString seenTitle, seenLabel, seenDefault;
    onModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        seenTitle = dialog->windowTitle();
        seenLabel = dialog->labelText();
        seenDefault = dialog->textValue();
        // Only a non-empty value replaces the default; the cancel row types text but still expects
        // no answer.
        if (!typed.isEmpty()) {
            dialog->setTextValue(typed);
        }
        accept ? dialog->accept() : dialog->reject();
    });
    QtDialogs service;
    const auto answer = service.inputBox(QStringLiteral("Port?\rOne line"),
                                         QStringLiteral("Com Port"), QStringLiteral("1"));
    QCOMPARE(seenTitle, QStringLiteral("Com Port"));
    QCOMPARE(seenLabel, QStringLiteral("Port?\nOne line"));
    QCOMPARE(seenDefault, QStringLiteral("1"));
    if (!accept) {
        QVERIFY(!answer.has_value());
    } else {
        QCOMPARE(answer.value(), typed.isEmpty() ? QStringLiteral("1") : typed);
    }
}

// The title names the recipient of a free SMS; the box must not be so narrow that the frame
// cuts the number.
void TestUiDialogs::inputBoxWideEnoughForItsTitle()
{
    const QString title = QStringLiteral("Send SMS til :+46701234567");
    int width = 0;
    int titleWidth = 0;
    onModal([&](QWidget *modal) {
        // The title is measured in a bold version of the box's font, and the box must leave 100
        // pixels beyond it for the frame and its buttons.
        QFont bold = modal->font();
        bold.setBold(true);
        titleWidth = QFontMetrics(bold).horizontalAdvance(title);
        width = modal->width();
        static_cast<QDialog *>(modal)->reject();
    });
    QtDialogs service;
    service.inputBox(QStringLiteral("Skriv meldingstekst"), title, QString());
    QVERIFY2(width >= titleWidth + 100,
             qPrintable(QStringLiteral("%1 < %2").arg(width).arg(titleWidth)));
}

void TestUiDialogs::scriptedRecordsTextsAsBuilt()
{
    ScriptedDialogs script;
    // Creating the script is enough to make dialogs() return it.
    QCOMPARE(&dialogs(), static_cast<Dialogs *>(&script));
    dialogs().msgBox(QStringLiteral("desc\rForm Load"));
    script.answerInput(QStringLiteral("7"));
    QCOMPARE(
        dialogs().inputBox(QStringLiteral("Port"), QStringLiteral("Com Port"), QStringLiteral("1")),
        std::optional<QString>(QStringLiteral("7")));
    dialogs().beep();
    dialogs().beep();
    // Beeps do not count as calls; they are only tallied by beeps().
    QCOMPARE(script.calls().size(), 2);
    const auto &box = script.calls().at(0);
    QCOMPARE(box.kind, ScriptedDialogs::Kind::MsgBox);
    // The script keeps the text as the caller built it, with "\r" unrendered.
    QCOMPARE(box.text, QStringLiteral("desc\rForm Load"));
    QCOMPARE(box.title, QString());
    QCOMPARE(box.buttons, Dialogs::Buttons::Ok);
    const auto &input = script.calls().at(1);
    QCOMPARE(input.kind, ScriptedDialogs::Kind::InputBox);
    QCOMPARE(input.title, QStringLiteral("Com Port"));
    QCOMPARE(input.defaultText, QStringLiteral("1"));
    QCOMPARE(script.beeps(), 2);
}

void TestUiDialogs::scriptedAnswersInOrderAndRunsMeanwhile()
{
    ScriptedDialogs script;
    int step = 0;
    int seenAt = -1;
    // The callback runs when this answer is used: seenAt becomes 1, the value step has at the
    // msgBox call, not 0 from when the answer was queued.
    script.answer(Dialogs::Answer::Cancel, [&] { seenAt = step; });
    script.answer(Dialogs::Answer::Ok);
    script.answerInput(std::nullopt);
    step = 1;
    QCOMPARE(dialogs().msgBox(QStringLiteral("a"), Dialogs::Buttons::OkCancel),
             Dialogs::Answer::Cancel);
    QCOMPARE(seenAt, 1);
    // An OK-only box in between takes no scripted answer.
    QCOMPARE(dialogs().msgBox(QStringLiteral("info")), Dialogs::Answer::Ok);
    QCOMPARE(dialogs().msgBox(QStringLiteral("b"), Dialogs::Buttons::OkCancel),
             Dialogs::Answer::Ok);
    QVERIFY(!dialogs().inputBox(QStringLiteral("c")).has_value());
    // All three queued answers were used: two OK/Cancel boxes and one input box.
    QCOMPARE(script.pendingAnswers(), 0);
}

void TestUiDialogs::unscriptedOkCancelFails()
{
    ScriptedDialogs script;
    // The unscripted box is expected to record a failure; Continue lets the test go on to check
    // what it answered and recorded.
    QEXPECT_FAIL("", "an OK/Cancel box nobody scripted must fail the test", Continue);
    const auto answer =
        dialogs().msgBox(QStringLiteral("Er Du sikker?"), Dialogs::Buttons::OkCancel);
    // With no scripted answer, an OK/Cancel box answers Cancel and is still recorded.
    QCOMPARE(answer, Dialogs::Answer::Cancel);
    QCOMPARE(script.calls().size(), 1);
}

void TestUiDialogs::scriptedRestoresPrevious()
{
    // Scripts nest: each one, when destroyed, restores whatever dialogs() returned when it was
    // made.
    Dialogs *production = &dialogs();
    {
        ScriptedDialogs outer;
        {
            ScriptedDialogs inner;
            QCOMPARE(&dialogs(), static_cast<Dialogs *>(&inner));
        }
        QCOMPARE(&dialogs(), static_cast<Dialogs *>(&outer));
    }
    QCOMPARE(&dialogs(), production);
}

void TestUiDialogs::guardedShowsDescriptionAndStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("portivaError");
    QTest::addColumn<QString>("shown");
    // The step follows the description after a "\r"; with no step the description stands alone; a
    // std::exception shows its what() text.
    QTest::newRow("error and step") << "Form Load" << true << "No current row.\rForm Load";
    QTest::newRow("no step word") << QString() << true << "No current row.";
    QTest::newRow("std exception") << "COMPACT DB" << false << "disk full\rCOMPACT DB";
}

void TestUiDialogs::guardedShowsDescriptionAndStep()
{
    QFETCH(QString, step);
    QFETCH(bool, portivaError);
    QFETCH(QString, shown);
    ScriptedDialogs script;
    bool after = false;
    // guarded returns false when the work throws, and the throw comes before after is set, so it
    // stays false.
    const bool ran = guarded(step, [&] {
        if (portivaError) {
            throw Error(QStringLiteral("No current row."), 3021);
        }
        throw std::runtime_error("disk full");
        after = true;
    });
    QVERIFY(!ran);
    QVERIFY(!after);
    QCOMPARE(script.texts(), QStringList{shown});
    // The error box uses the default title and only an OK button.
    QCOMPARE(script.calls().first().title, QString());
    QCOMPARE(script.calls().first().buttons, Dialogs::Buttons::Ok);
}

void TestUiDialogs::guardedSuccessShowsNothing()
{
    ScriptedDialogs script;
    int runs = 0;
    QVERIFY(guarded(QStringLiteral("Prev"), [&] { ++runs; }));
    QVERIFY(guarded([&] { ++runs; }));
    QCOMPARE(runs, 2);
    QVERIFY(script.calls().isEmpty());
    // guardedWith builds the shown text from the description through the given function; with no
    // step, nothing is appended after it.
    QVERIFY(!guardedWith([](const QString &d) { return d + QStringLiteral(" DB QUERY ERROR"); },
                         [] { throw Error(QStringLiteral("no such table: Brukere")); }));
    QCOMPARE(script.lastText(), QStringLiteral("no such table: Brukere DB QUERY ERROR"));
}

void TestUiDialogs::skipOnErrorIsSilent()
{
    ScriptedDialogs script;
    // skipOnError returns false both for an Error and for a thrown non-exception value such as 42,
    // and shows no box for either.
    QVERIFY(!skipOnError([] { throw Error(QStringLiteral("x")); }));
    QVERIFY(!skipOnError([] { throw 42; }));
    QVERIFY(skipOnError([] {}));
    QVERIFY(script.calls().isEmpty());
}

QTEST_MAIN(TestUiDialogs)
#include "tst_uidialogs.moc"
