// The received-SMS window: the list in ID order, the text box that follows the current
// message, and the reload when new messages were stored.

#include "helper_reports.h"
#include "platform/db/Recordset.h"
#include "platform/ui/DataGrid.h"
#include "records/frmSMSReceived.h"
#include "tests/support/ModelTesters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// Four messages stored in the order 3, 1, 2, 4, so ID order must come from the window's own query.
// ID 2 has a NULL text and ID 4 an empty one.
struct Fixture : ReportFixture {
    Fixture()
    {
        exec(QStringLiteral("DELETE FROM SMS_Received"));
        // Stored out of ID order; the third has no text.
        addMessage(3, QStringLiteral("tredje"));
        // The CR LF pair must reach the text box as a single line break.
        addMessage(1, QStringLiteral("Velkommen\r\nlinje to"));
        addMessage(2, QVariant());
        addMessage(4, QString());
    }
    void addMessage(int id, const QVariant &text)
    {
        // The two placeholders take the ID and the text in that order. Sender, name and date are
        // the same for every message.
        exec(QStringLiteral("INSERT INTO SMS_Received (ID, FraNummer, FraNummerKort, Etternavn, "
                            "Fornavn, Dato, SMS_Text) VALUES (?, '+4791000001', '91000001', "
                            "'Nordmann', 'Ola', '24/05/01,12:00:00', ?)"),
             {id, text});
    }
    std::unique_ptr<frmSMSReceived> open()
    {
        return std::unique_ptr<frmSMSReceived>(
            test::tested(RecordWindow::loaded<frmSMSReceived>(state)));
    }
};

int currentId(const frmSMSReceived &w)
{
    // The ID field of the recordset's current row.
    return w.adoPrimaryRS()->value(QStringLiteral("ID")).toInt();
}

} // namespace

class ReceivedTest : public QObject
{
    Q_OBJECT

private slots:
    // ReloadRequested is set before the load, so the test can see that opening the window clears
    // it.
    void loadListsByIdAndShowsTheFirstText()
    {
        Fixture f;
        f.state.ReloadRequested = true;
        f.setLanguageText(112, QStringLiteral("Norsk"), QVariant()); // no text: "Til"
        ScriptedDialogs dialogs;
        auto w = f.open();
        // The current message is ID 1, the lowest, although ID 3 was stored first.
        QCOMPARE(currentId(*w), 1);
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: 1"));
        // The box shows message 1's text with CR LF turned into one newline, and the user cannot
        // edit it.
        QCOMPARE(w->SMSText->toPlainText(), QStringLiteral("Velkommen\nlinje to"));
        QVERIFY(w->SMSText->isReadOnly());
        QVERIFY(!f.state.ReloadRequested);
        // The reload timer starts with the load.
        QVERIFY(w->Timer1->isActive());
        QStringList ids;
        for (const QString &row : gridRows(w->grdDataGrid))
            ids << row.section(u'|', 0, 0);
        // The first field of every grid row, in order, gives the IDs 1 to 4.
        QCOMPARE(ids, (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(w->grdDataGrid->columnCaption(1), QStringLiteral("Til"));
        // The text column, index 5, is 4300 twips wide, compared as 43. It wraps its lines.
        QCOMPARE(qRound(w->grdDataGrid->columnWidthTwips(5) / 100), 43);
        QVERIFY(w->grdDataGrid->wordWrap());
        // Nothing in the grid is edited or added.
        QAbstractItemModel *model = w->grdDataGrid->model();
        QCOMPARE(model->rowCount(), 4);
        // Four messages give four rows, so there is no new-row line, and the text cell is not
        // editable.
        QVERIFY(!(model->flags(model->index(0, 5)) & Qt::ItemIsEditable));
        // The buttons shown and enabled; no add or edit buttons of its own.
        for (const char *name : {"cmdDelete", "cmdRefresh", "cmdClose"})
            QVERIFY(!w->findChild<QPushButton *>(name)->isHidden());
        // None of these buttons exist as children of this window.
        for (const char *name : {"cmdAdd", "cmdEdit", "cmdUpdate", "cmdCancel"})
            QVERIFY(!w->findChild<QPushButton *>(name));
        QVERIFY(w->cmdNext->isEnabled());
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A message with no text, whether NULL or empty, leaves the box showing the last text it had.
    void emptyTextKeepsThePreviousOne()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        // Message 2's text is NULL, so message 1's text stays.
        w->cmdNext_Click(); // 2: Null text
        QCOMPARE(currentId(*w), 2);
        QCOMPARE(w->SMSText->toPlainText(), QStringLiteral("Velkommen\nlinje to"));
        w->cmdNext_Click(); // 3
        QCOMPARE(w->SMSText->toPlainText(), QStringLiteral("tredje"));
        // Message 4's text is empty, so message 3's text stays.
        w->cmdNext_Click(); // 4: empty text
        QCOMPARE(w->SMSText->toPlainText(), QStringLiteral("tredje"));
        // The grid's own row change shows the text too.
        w->grdDataGrid->setCurrentIndex(w->grdDataGrid->model()->index(0, 2));
        // Choosing model row 0 in the grid updates the box just as the move buttons do.
        QCOMPARE(w->SMSText->toPlainText(), QStringLiteral("Velkommen\nlinje to"));
        // The last message deleted: nothing current, the box keeps its text.
        w->cmdLast_Click();
        // Deleting the last of four messages leaves no current row. The position line then reads
        // "Record: -3", and the box keeps its last text.
        w->cmdDelete_Click();
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: -3"));
        QCOMPARE(w->SMSText->toPlainText(), QStringLiteral("Velkommen\nlinje to"));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A timer tick with ReloadRequested set re-reads the list and returns to the lowest ID, even
    // from the last row.
    void reloadReturnsToTheFirstMessage()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        w->cmdLast_Click();
        f.addMessage(5, QStringLiteral("ny melding"));
        f.state.ReloadRequested = true;
        // The timer fires every 10000 ms.
        QCOMPARE(w->Timer1->interval(), 10000);
        // Firing timeout directly runs the tick without waiting ten seconds.
        QMetaObject::invokeMethod(w->Timer1, "timeout");
        QCOMPARE(w->grdDataGrid->model()->rowCount(), 5);
        QCOMPARE(currentId(*w), 1);
        QCOMPARE(w->SMSText->toPlainText(), QStringLiteral("Velkommen\nlinje to"));
        // The reload clears the request so the next tick does nothing.
        QVERIFY(!f.state.ReloadRequested);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Refresh picks up messages stored since the load and puts the text of the first by ID in the
    // box.
    void refreshShowsNewMessagesAndTheText()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        // Deleting message 1 makes message 2 current. Its NULL text leaves the box unchanged.
        w->cmdDelete_Click(); // 1 goes, 2 (no text) is current
        QCOMPARE(currentId(*w), 2);
        f.addMessage(0, QStringLiteral("eldst"));
        w->cmdRefresh_Click();
        // The new message 0 has the lowest ID, so after the refresh it is first and current.
        QCOMPARE(currentId(*w), 0);
        QCOMPARE(w->SMSText->toPlainText(), QStringLiteral("eldst"));
        // The ID column is set back to 500 twips, compared as 5.
        QCOMPARE(qRound(w->grdDataGrid->columnWidthTwips(0) / 100), 5);
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM SMS_Received WHERE ID = 1")).toInt(),
                 0);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Danish texts: row 121 labels the text box, row 116 captions column 5, and row 109 captions
    // the refresh button.
    void texts()
    {
        Fixture f;
        f.state.CountryCode = QStringLiteral("45");
        f.setLanguageText(121, QStringLiteral("Dansk"), QStringLiteral("SMS-TEKST"));
        f.setLanguageText(116, QStringLiteral("Dansk"), QStringLiteral(" "));
        // Row 109's Dansk text is NULL while its Norsk text is "Frisk". The button must show its
        // built-in caption.
        f.setLanguageText(109, QStringLiteral("Dansk"), QVariant());
        f.setLanguageText(109, QStringLiteral("Norsk"), QStringLiteral("Frisk"));
        auto w = f.open();
        QCOMPARE(w->Label3->text(), QStringLiteral("SMS-TEKST"));
        QCOMPARE(w->grdDataGrid->columnCaption(5), QStringLiteral(" ")); // a blank is a text
        QCOMPARE(w->cmdRefresh->text(), QStringLiteral("&Oppdater"));    // no fallback to Norsk
    }

    // The list is read in ID order by its own query: the window's sort does not wait for the
    // last of many messages, and the first one's text shows at once.
    void manyMessagesShowTheFirstAtOnce()
    {
        Fixture f;
        // Adds IDs 5 to 600, so with the fixture's four there are 600 messages.
        for (int id = 5; id <= 600; ++id)
            f.addMessage(id, QStringLiteral("melding %1").arg(id));
        ScriptedDialogs dialogs;
        auto w = f.open();
        // The recordset is read as a stream, sorted on ID.
        QVERIFY(w->adoPrimaryRS()->streaming());
        QCOMPARE(w->adoPrimaryRS()->Sort(), QStringLiteral("ID"));
        // Message 1 is current and its text shown before all 600 rows have reached the grid.
        QCOMPARE(currentId(*w), 1);
        QCOMPARE(w->SMSText->toPlainText(), QStringLiteral("Velkommen\nlinje to"));
        // Waits until the stream has delivered every row. The last row then holds ID 600.
        QTRY_COMPARE(w->grdDataGrid->model()->rowCount(), 600);
        QCOMPARE(w->grdDataGrid->model()->index(599, 0).data().toString(), QStringLiteral("600"));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A history of a hundred thousand messages: the largest ID reads whole.
    void idsReadWhole()
    {
        Fixture f;
        // A fifth message whose six-digit ID sorts after 1 to 4, so it sits at model row 4.
        f.addMessage(123456, QStringLiteral("seks sifre"));
        ScriptedDialogs dialogs;
        auto w = f.open();
        const QModelIndex last = w->grdDataGrid->model()->index(4, 0);
        QCOMPARE(last.data().toString(), QStringLiteral("123456"));
        // The ID's drawn width plus 4 pixels must fit inside the cell. The cell's width is printed
        // on failure.
        QVERIFY2(QFontMetrics(w->grdDataGrid->font()).horizontalAdvance(QStringLiteral("123456")) +
                         4 <=
                     w->grdDataGrid->visualRect(last).width(),
                 qPrintable(QString::number(w->grdDataGrid->visualRect(last).width())));
    }

    // With no messages, the grid has no rows and the text box stays empty.
    void emptyTableOpens()
    {
        Fixture f;
        f.exec(QStringLiteral("DELETE FROM SMS_Received"));
        ScriptedDialogs dialogs;
        auto w = f.open();
        QCOMPARE(w->grdDataGrid->model()->rowCount(), 0);
        QVERIFY(w->SMSText->toPlainText().isEmpty());
        QVERIFY(dialogs.calls().isEmpty());
    }
};

QTEST_MAIN(ReceivedTest)
#include "tst_received.moc"
