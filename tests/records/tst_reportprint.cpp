// What the report windows hand to the grid printer, through a recording stand-in registered
// under the component's class id.

#include "helper_reports.h"
#include "platform/ui/DataGrid.h"
#include "programstate/Phrase.h"
#include "records/frmPrintBrukere.h"
#include "records/frmPrintKEY.h"
#include "records/frmPrintKatalog.h"
#include "records/frmPrintLogg.h"
#include "tests/support/ScriptedDialogs.h"

#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>
#include <functional>

using namespace portiva;
using namespace portiva::test;

namespace
{

using Opener = std::function<ReportWindow *(AppState &)>;

// The values every report print sets, in their order.
QStringList fixedSettings(const QString &caption, const QString &title)
{
    // handsOverTheReportSettings compares these in full and in order with the recorded calls, so
    // any setting added, dropped or moved in the report code fails every row. Only the caption and
    // the title vary between reports.
    return {"ShowPreview=-1",
            "ShowPrinterDialog=-1",
            "PreviewCaption=" + caption,
            "Title=-1",
            "TitleText=" + title,
            "TitleTop=0.25",
            "AlignTitle=2",
            "TitleFontSize=12",
            "TitleFontBold=-1",
            "TitleFontItalic=-1",
            "TitleFontName=Times New Roman",
            "PageNumbering=-1",
            "PageNumberingText=Page ofTotal",
            "AlignPageNumbering=2",
            "PageNumberFontName=Arial",
            "PageNumberFontSize=11",
            "FontName=Tahoma",
            "FontSize=10",
            "Grid=1",
            "objectTop=0.75",
            "maxLines=55",
            "Headers=-1",
            "AlignHeaders=1",
            "HeaderFontBold=-1",
            "HeaderFontItalic=0"};
}

// The calls of one instance, without the instance number.
QStringList callsOf(const PrinterRecording &r, int instance)
{
    // Recorded calls start with "<instance>:". With instance 3, "3:grid=DataGrid/4" becomes
    // "grid=DataGrid/4", while "13:..." and "31:..." are skipped because neither starts with "3:".
    QStringList calls;
    const QString prefix = QString::number(instance) + u':';
    for (const QString &c : r.calls)
        if (c.startsWith(prefix))
            calls << c.mid(prefix.size());
    return calls;
}

// Demo data plus three changes: the first name of "+4790000012" is cleared, so its rows show
// "<Null>"; one log row is added; and a queued user with status "NY" is added, which the users
// report lists only when Combo1 chooses "NY".
void addData(ReportFixture &f)
{
    f.db.addDemoData();
    f.exec("UPDATE Katalog SET Fornavn = NULL WHERE Bruker = '+4790000012'");
    f.exec("INSERT INTO LOGGData (KeyNummer, KeyUser, Fornavn, Etternavn, Dato) VALUES "
           "('+4791000001', '90000011', 'Ola', 'Nordmann', '02/11,09:30')");
    f.exec("INSERT INTO NYEbrukere (Bruker, Etternavn, Fornavn, [Gyldig fra], [Gyldig til], "
           "Konto, Status, KeyNummer) VALUES ('+4777777777', 'Ny', 'Nils', '1/6/2026', "
           "'31/12/2099', 'Gjest', 'NY', '+4791000001')");
}

} // namespace

// Lets an Opener, a std::function around a ReportWindow::loaded specialisation, be a test data
// column.
Q_DECLARE_METATYPE(Opener)

class ReportPrintTest : public QObject
{
    Q_OBJECT

private slots:
    void handsOverTheReportSettings_data()
    {
        QTest::addColumn<Opener>("opener");
        QTest::addColumn<QStringList>("expected");
        // The users header row, in the form the recorder writes it.
        const QString rowsOfUsers =
            "rows=Bruker|Etternavn|Fornavn|Gyldig fra|Gyldig til|Konto|Status";
        // Column widths come first, for columns 1 to 7, then the recordset, the print call, the
        // header row, each data row, and last the grid with its column count. Each users row ends
        // with a blank after the status.
        QTest::newRow("users")
            << Opener(&ReportWindow::loaded<frmPrintBrukere>)
            << fixedSettings("Brukere", "Brukere Hovedport (Alle , Alle)") +
                   QStringList{"changeColumnWidths=1,1",
                               "changeColumnWidths=2,1.5",
                               "changeColumnWidths=3,1.5",
                               "changeColumnWidths=4,0.8",
                               "changeColumnWidths=5,0.8",
                               "changeColumnWidths=6,0.8",
                               "changeColumnWidths=7,0.8",
                               "DataGridRecordset=",
                               "printDBGRID=",
                               rowsOfUsers,
                               "row=+4590000013|Hansen|Mette|1/1/2024|31/12/2099|Gjest|Aktiv ",
                               "row=+4790000011|Nordmann|Ola|1/1/2024|31/12/2099|Gjest|Aktiv ",
                               "row=+4790000012|Nordmann|<Null>|1/1/2024|31/12/2099|Gjest|Aktiv ",
                               "grid=DataGrid/7"};
        // The catalogue hands over four rows, including "+4690000014", which the users report does
        // not list.
        QTest::newRow("catalogue, two blanks before the bracket")
            << Opener(&ReportWindow::loaded<frmPrintKatalog>)
            << fixedSettings("Brukere", "Telefonkatalog  (Alle)") +
                   QStringList{"changeColumnWidths=1,1",
                               "changeColumnWidths=2,2.1",
                               "changeColumnWidths=3,2.1",
                               "changeColumnWidths=4,1",
                               "DataGridRecordset=",
                               "printDBGRID=",
                               "rows=Bruker|Etternavn|Fornavn|Tillatelser",
                               "row=+4590000013|Hansen|Mette|1",
                               "row=+4690000014|Svensson|Sven|0",
                               "row=+4790000011|Nordmann|Ola|1",
                               "row=+4790000012|Nordmann|<Null>|1",
                               "grid=DataGrid/4"};
        // The access log hands over a single row, the one addData inserts.
        QTest::newRow("access log") << Opener(&ReportWindow::loaded<frmPrintLogg>)
                                    << fixedSettings("Brukere", "LOGG Hovedport") +
                                           QStringList{"changeColumnWidths=1,1",
                                                       "changeColumnWidths=2,1",
                                                       "changeColumnWidths=3,2.1",
                                                       "changeColumnWidths=4,2.1",
                                                       "DataGridRecordset=",
                                                       "printDBGRID=",
                                                       "rows=KeyUser|Dato|Fornavn|Etternavn",
                                                       "row=90000011|02/11,09:30|Ola|Nordmann",
                                                       "grid=DataGrid/4"};
        QTest::newRow("key units, one blank before the bracket")
            << Opener(&ReportWindow::loaded<frmPrintKEY>)
            << fixedSettings(QString::fromUtf8("Nøkler"),
                             QString::fromUtf8("Oversikt Nøkler (Alle)")) +
                   QStringList{"changeColumnWidths=1,1",
                               "changeColumnWidths=2,2",
                               "changeColumnWidths=3,2",
                               "changeColumnWidths=4,1",
                               "DataGridRecordset=",
                               "printDBGRID=",
                               "rows=KeyNummer|KeyNavn|Bygning|KeySikkerhet",
                               "row=+4691000003|Garasje|Garasje|4",
                               "row=+4791000001|Hovedport|Hovedbygg|4",
                               QString::fromUtf8("row=+4591000002|Lagerdør|Lager|4"),
                               "grid=DataGrid/4"};
    }

    // The count is read before the click, so the component the click creates is instance before +
    // 1, and its calls are compared with the whole expected list.
    void handsOverTheReportSettings()
    {
        QFETCH(Opener, opener);
        QFETCH(QStringList, expected);
        ReportFixture f;
        addData(f);
        // The recorder is registered under the component's class id, and ok() reports whether that
        // worked.
        RegisteredRecorder recorder;
        QVERIFY(recorder.ok());
        ScriptedDialogs dialogs;
        std::unique_ptr<ReportWindow> w(opener(f.state));
        const int before = recorder.recording().instancesCreated;
        w->Command1->click();
        QCOMPARE(recorder.recording().instancesCreated, before + 1);
        QCOMPARE(callsOf(recorder.recording(), before + 1), expected);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Each window creates one component and reuses it on later prints. Counts are taken relative
    // to what the recorder held before the test began.
    void oneComponentPerWindow()
    {
        ReportFixture f;
        addData(f);
        RegisteredRecorder recorder;
        ScriptedDialogs dialogs;
        PrinterRecording &r = recorder.recording();
        // The number the next created instance will carry.
        const int first = r.instancesCreated + 1;
        const int alive = r.instancesAlive;
        std::unique_ptr<ReportWindow> a(ReportWindow::loaded<frmPrintKEY>(f.state));
        std::unique_ptr<ReportWindow> b(ReportWindow::loaded<frmPrintKEY>(f.state));
        a->Command1->click();
        a->Command1->click();
        // Two prints from a create one instance, which records printDBGRID twice.
        QCOMPARE(r.instancesCreated, first);
        QCOMPARE(callsOf(r, first).count("printDBGRID="), 2);
        b->Command1->click();
        QCOMPARE(r.instancesCreated, first + 1);
        // Both windows' components are alive at once.
        QCOMPARE(r.instancesAlive, alive + 2);
        a->close(); // closing lets the window's component go
        QCOMPARE(r.instancesAlive, alive + 1);
        // Destroying b releases its component too.
        b.reset();
        QCOMPARE(r.instancesAlive, alive);
    }

    // With the class unregistered after the window has loaded, a print shows one dialog that gives
    // the error and the command to run. w stays as a raw pointer for member access while owner
    // holds the window.
    void componentThatCannotBeCreated()
    {
        ReportFixture f;
        addData(f);
        RegisteredRecorder recorder;
        ScriptedDialogs dialogs;
        auto *w = ReportWindow::loaded<frmPrintKEY>(f.state);
        std::unique_ptr<ReportWindow> owner(w);
        recorder.unregister();
        w->Command1->click();
        QCOMPARE(dialogs.texts().size(), 1);
        QVERIFY(dialogs.texts()[0].startsWith("Class not registered (0x80040154)\n"));
        QVERIFY(dialogs.texts()[0].contains("portiva-comreg")); // what to run
        // The window stays usable, and the next print tries again.
        choose(w->Combo1, "Lager");
        QCOMPARE(w->DataGrid1->model()->rowCount(), 1);
        recorder.registerAgain();
        const int created = recorder.recording().instancesCreated;
        // Once registered again, the same window creates a fresh component, and its title follows
        // the current filter.
        w->Command1->click();
        QCOMPARE(recorder.recording().instancesCreated, created + 1);
        QVERIFY(callsOf(recorder.recording(), created + 1)
                    .contains(QString::fromUtf8("TitleText=Oversikt Nøkler (Lager)")));
        // The only dialog is still the one from the failure.
        QCOMPARE(dialogs.calls().size(), 1);
    }

    void failingPrintIsReported()
    {
        ReportFixture f;
        addData(f);
        RegisteredRecorder recorder;
        ScriptedDialogs dialogs;
        std::unique_ptr<ReportWindow> w(ReportWindow::loaded<frmPrintLogg>(f.state));
        // failPrint is set only around the click and makes the recorded print fail with that text.
        // The window must show the text unchanged as its only dialog.
        recorder.recording().failPrint = "Printer error";
        w->Command1->click();
        recorder.recording().failPrint.clear();
        QCOMPARE(dialogs.texts(), QStringList{"Printer error"});
    }

    // The title names what is listed, not what was typed into a box since.
    void titleOfTheListedRows_data()
    {
        QTest::addColumn<Opener>("opener");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title");
        // Each row chooses an entry, then types another text into the same box without choosing
        // it. For the catalogue, "Aktive" is chosen, "Passive" is typed, and the title reads
        // "(Aktive)".
        QTest::newRow("catalogue") << Opener(&ReportWindow::loaded<frmPrintKatalog>) << "Combo1"
                                   << "Aktive"
                                   << "Passive"
                                   << "Telefonkatalog  (Aktive)";
        QTest::newRow("key units") << Opener(&ReportWindow::loaded<frmPrintKEY>) << "Combo1"
                                   << "Lager"
                                   << "Garasje" << QString::fromUtf8("Oversikt Nøkler (Lager)");
        // In the users report, Combo2 fills the second place in the bracket, giving "(Alle ,
        // Gjest)".
        QTest::newRow("users") << Opener(&ReportWindow::loaded<frmPrintBrukere>) << "Combo2"
                               << "Gjest"
                               << "Ukjent"
                               << "Brukere Hovedport (Alle , Gjest)";
    }

    void titleOfTheListedRows()
    {
        QFETCH(Opener, opener);
        QFETCH(QString, box);
        QFETCH(QString, chosen);
        QFETCH(QString, typed);
        QFETCH(QString, title);
        ReportFixture f;
        addData(f);
        RegisteredRecorder recorder;
        ScriptedDialogs dialogs;
        std::unique_ptr<ReportWindow> w(opener(f.state));
        auto *combo = w->findChild<QComboBox *>(box);
        choose(combo, chosen);
        combo->setEditText(typed);
        // The state's key name changes after the window opened, yet the expected users title keeps
        // "Hovedport".
        f.state.SelectedKeyName = "Annen port";
        w->Command1->click();
        // The last call is the grid with the window's column count, showing that the print ran to
        // its end.
        QVERIFY(recorder.recording().calls.last().endsWith(
            "grid=DataGrid/" + QString::number(w->DataGrid1->columnCount())));
        // The newest instance is the one this click created.
        QVERIFY(callsOf(recorder.recording(), recorder.recording().instancesCreated)
                    .contains("TitleText=" + title));
    }

    // The queued user shows only while Combo1 chooses "NY". The title takes the entry exactly as
    // it stands, so "AKTIV " with its trailing blank gives "AKTIV  ," with two blanks.
    void usersQueueIsHandedOverOnlyWhileListed()
    {
        ReportFixture f;
        addData(f);
        RegisteredRecorder recorder;
        ScriptedDialogs dialogs;
        auto *w = ReportWindow::loaded<frmPrintBrukere>(f.state);
        std::unique_ptr<ReportWindow> owner(w);
        PrinterRecording &r = recorder.recording();
        choose(w->Combo2, "Gjest");
        choose(w->Combo1, "NY");
        w->Command1->click();
        // The second print reuses this instance, so its calls are read again under the same id.
        const int id = r.instancesCreated;
        QStringList calls = callsOf(r, id);
        QVERIFY(calls.contains("TitleText=Brukere Hovedport (NY , Gjest)"));
        QCOMPARE(calls.filter("row=").join(';'),
                 QString("row=+4777777777|Ny|Nils|1/6/2026|31/12/2099|Gjest|NY"));
        choose(w->Combo1, "AKTIV ");
        // Clearing leaves only the second print's calls under id.
        r.calls.clear();
        w->Command1->click();
        calls = callsOf(r, id);
        QCOMPARE(calls.filter("row=").size(), 3);
        QVERIFY(calls.contains("TitleText=Brukere Hovedport (AKTIV  , Gjest)"));
    }

    // A report opened in a Danish or Swedish session has its fixed entries, its title and its
    // preview caption in that language, and its entries still choose what they stand for.
    void reportWordsInTheChosenLanguage_data()
    {
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<QStringList>("catalogueEntries");
        QTest::addColumn<QStringList>("settings"); // users, catalogue, log, key units
        // catalogueEntries holds Combo1's fixed entries, and its first entry must also end the
        // users and key units boxes. settings lists a caption and then a title for users,
        // catalogue, log and key units, in print order.
        QTest::newRow("Norwegian")
            << "47" << QStringList{"Alle", "Aktive", "Passive"}
            << QStringList{"PreviewCaption=Brukere",
                           "TitleText=Brukere Hovedport (Alle , Alle)",
                           "PreviewCaption=Brukere",
                           "TitleText=Telefonkatalog  (Aktive)",
                           "PreviewCaption=Brukere",
                           "TitleText=LOGG Hovedport",
                           QString::fromUtf8("PreviewCaption=Nøkler"),
                           QString::fromUtf8("TitleText=Oversikt Nøkler (Alle)")};
        // The Danish entries and catalogue title match the Norwegian ones; the captions, the log
        // title and the key units title change.
        QTest::newRow("Danish") << "45" << QStringList{"Alle", "Aktive", "Passive"}
                                << QStringList{
                                       "PreviewCaption=Brugere",
                                       "TitleText=Brugere Hovedport (Alle , Alle)",
                                       "PreviewCaption=Brugere",
                                       "TitleText=Telefonkatalog  (Aktive)",
                                       "PreviewCaption=Brugere",
                                       "TitleText=LOG Hovedport",
                                       QString::fromUtf8("PreviewCaption=Nøgler"),
                                       QString::fromUtf8("TitleText=Oversigt Nøgler (Alle)")};
        // In Swedish the entries change, while the log title stays "LOGG" and the users title
        // keeps "Hovedport".
        QTest::newRow("Swedish")
            << "46" << QStringList{"Alla", "Aktiva", "Passiva"}
            << QStringList{QString::fromUtf8("PreviewCaption=Användare"),
                           QString::fromUtf8("TitleText=Användare Hovedport (Alla , Alla)"),
                           QString::fromUtf8("PreviewCaption=Användare"),
                           "TitleText=Telefonkatalog  (Aktiva)",
                           QString::fromUtf8("PreviewCaption=Användare"),
                           "TitleText=LOGG Hovedport",
                           "PreviewCaption=Nycklar",
                           QString::fromUtf8("TitleText=Översikt Nycklar (Alla)")};
    }

    void reportWordsInTheChosenLanguage()
    {
        QFETCH(QString, countryCode);
        QFETCH(QStringList, catalogueEntries);
        QFETCH(QStringList, settings);
        ReportFixture f;
        addData(f);
        // Only the phrase language is set here, not the list language, and the guard puts it back
        // to "47".
        f.state.CountryCode = countryCode;
        setPhraseLanguage(countryCode);
        const auto back = qScopeGuard([] { setPhraseLanguage("47"); });
        RegisteredRecorder recorder;
        ScriptedDialogs dialogs;
        PrinterRecording &r = recorder.recording();
        QStringList handed;
        // The instance number is taken before the click, and only PreviewCaption and TitleText
        // calls are kept, in order, so handed gains a caption and a title per report.
        const auto print = [&](ReportWindow &w) {
            const int instance = r.instancesCreated + 1;
            w.Command1->click();
            for (const QString &call : callsOf(r, instance)) {
                if (call.startsWith("PreviewCaption=") || call.startsWith("TitleText="))
                    handed << call;
            }
        };
        std::unique_ptr<frmPrintBrukere> users(ReportWindow::loaded<frmPrintBrukere>(f.state));
        // The last entry of the users' Combo1 is the "all" entry in the session's language.
        QCOMPARE(entries(users->Combo1).last(), catalogueEntries[0]);
        QCOMPARE(users->DataGrid1->model()->rowCount(), 3); // every user: status and account all
        print(*users);
        std::unique_ptr<frmPrintKatalog> catalogue(ReportWindow::loaded<frmPrintKatalog>(f.state));
        QCOMPARE(entries(catalogue->Combo1), catalogueEntries);
        QCOMPARE(catalogue->DataGrid1->model()->rowCount(), 4);
        // Choosing by the translated text still filters: the third entry gives one row and the
        // second gives three. The catalogue is printed with the second entry chosen, so its title
        // reads "(Aktive)" or "(Aktiva)".
        choose(catalogue->Combo1, catalogueEntries[2]);
        QCOMPARE(catalogue->DataGrid1->model()->rowCount(), 1); // the passive one
        choose(catalogue->Combo1, catalogueEntries[1]);
        QCOMPARE(catalogue->DataGrid1->model()->rowCount(), 3);
        print(*catalogue);
        std::unique_ptr<ReportWindow> log(ReportWindow::loaded<frmPrintLogg>(f.state));
        print(*log);
        std::unique_ptr<frmPrintKEY> keys(ReportWindow::loaded<frmPrintKEY>(f.state));
        QCOMPARE(entries(keys->Combo1).last(), catalogueEntries[0]);
        QCOMPARE(keys->DataGrid1->model()->rowCount(), 3); // every unit
        print(*keys);
        // All four reports' captions and titles are compared at once, in print order.
        QCOMPARE(handed, settings);
        QVERIFY(dialogs.calls().isEmpty());
    }
};

// The windows the tests open need the QApplication that QTEST_MAIN sets up.
QTEST_MAIN(ReportPrintTest)
#include "tst_reportprint.moc"
