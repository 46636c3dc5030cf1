// Report windows printing through the built grid printer, from its preview into a PDF file.

#include "helper_gridprint.h"
#include "helper_reports.h"
#include "platform/db/TextOrder.h"
#include "platform/ui/DataGrid.h"
#include "programstate/Phrase.h"
#include "records/frmPrintBrukere.h"
#include "records/frmPrintKEY.h"
#include "records/frmPrintKatalog.h"
#include "records/frmPrintLogg.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;
using namespace portiva::gridprint::test;

namespace
{

// Prints from the preview the print button opens, then closes the preview; returns the PDF's
// pages as text.
QStringList printToPdf(ReportWindow &w, const QString &file)
{
    // The hooks are set on the window's own component before the print button is clicked, so the
    // print that button starts runs with them.
    gridprint::I_VeskDGPrinterL *component = w.reportPrinter().component();
    gridprint::ITabulonTestHooks *hooks = hooksOf(component);
    // Messages the component would otherwise show are held back here, so that takeMessages can
    // read them after the print and the check below can require that there are none.
    hooks->captureMessages(com::VTrue);
    // Output goes to the given file instead of a printer. The path is passed as UTF-16 from
    // file.utf16(), which stays valid for as long as file does.
    hooks->usePdfOutput(reinterpret_cast<const char16_t *>(file.utf16()), 300, -1);
    // The print dialog is answered in advance, so no modal dialog waits for a user during the
    // print.
    hooks->answerPrintDialog(com::VTrue, 0, 0);
    bool previewed = false;
    // A zero-delay single shot runs only once an event loop turns. That happens inside the modal
    // preview that the click opens, so the lambda finds that preview as the active modal widget.
    // If no preview opens, previewed stays false and the check below fails.
    QTimer::singleShot(0, [&previewed] {
        auto *preview = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        previewed = true;
        // Command9 is clicked before reject. Rejecting ends the preview's modal loop, which lets
        // the click on Command1 return.
        preview->findChild<QPushButton *>("Command9")->click();
        preview->reject();
    });
    w.Command1->click();
    // QVERIFY and QCOMPARE return from the function they stand in when they fail. Wrapping them in
    // lambdas lets them fail the test without a bare return in a function that returns a
    // QStringList.
    [&] { QVERIFY(previewed); }();
    // An empty string means the component held back no message during the print.
    [&] { QCOMPARE(takeMessages(component), QString()); }();
    // The pages are read back from the file just written, one string per page.
    return pdfPages(file);
}

// The text standing whole in the page, not cut to "..." nor run into a neighbour.
bool printedWhole(const QString &page, const QString &text)
{
    // The lookbehind and lookahead need whitespace or the page's edge on both sides, and escape
    // keeps "+" and "." literal. For example, "+46701234567" matches in "x +46701234567 y" but not
    // in "+46701234567...", because a "." after it is not whitespace.
    return page.contains(QRegularExpression(
        QStringLiteral("(?<!\\S)") + QRegularExpression::escape(text) + QStringLiteral("(?!\\S)")));
}

// The four report windows the data-driven tests run over. Q_DECLARE_METATYPE below lets a value be
// a test data column.
enum class Report { Users, Catalogue, AccessLog, KeyUnits };

// Opens the chosen report's window loaded from state. Each caller takes ownership in a unique_ptr.
ReportWindow *openReport(Report report, AppState &state)
{
    switch (report) {
    case Report::Users:
        return ReportWindow::loaded<frmPrintBrukere>(state);
    case Report::Catalogue:
        return ReportWindow::loaded<frmPrintKatalog>(state);
    case Report::AccessLog:
        return ReportWindow::loaded<frmPrintLogg>(state);
    case Report::KeyUnits:
        return ReportWindow::loaded<frmPrintKEY>(state);
    }
    // Reached only for a value outside the four enumerators.
    return nullptr;
}

// The names of the sort test, and their order in each language: Norwegian and Danish put Æ, Ø,
// Å after Z and read "Aa" as "Å", Swedish puts Å, Ä, Ö after Z and reads "Aa" as "A".
const QStringList sortedNames = {"Zorro", "Äng", "Ærlig", "Öst", "Østby",
                                 "øvre",  "Ås",  "Aas",   "ÅSE"};

// Any code other than "45" and "46" gets the Norwegian order. The Danish and Norwegian lists
// differ only in whether Aas comes before or after Ås. The Swedish list starts with Aas, ahead of
// Zorro.
QStringList namesInOrderOf(const QString &countryCode)
{
    if (countryCode == QLatin1String("45"))
        return {"Zorro", "Äng", "Ærlig", "Öst", "Østby", "øvre", "Aas", "Ås", "ÅSE"};
    if (countryCode == QLatin1String("46"))
        return {"Aas", "Zorro", "Ås", "ÅSE", "Äng", "Ærlig", "Öst", "Østby", "øvre"};
    return {"Zorro", "Äng", "Ærlig", "Öst", "Østby", "øvre", "Ås", "Aas", "ÅSE"};
}

// The language the operator chooses from the Språk menu, as far as the lists are concerned.
void chooseLanguage(AppState &state, const QString &countryCode)
{
    // The code goes into the state and into both the phrase language and the list language, so
    // everything the test reads follows one language. The callers set "47" again afterwards.
    state.CountryCode = countryCode;
    setPhraseLanguage(countryCode);
    setListLanguage(countryCode);
}

// Each report over the same names, sorted by the column that holds them.
struct SortedReport {
    // The combo box whose entry chooses the sort column. It is null only in the default value that
    // sortedBy returns after its switch.
    QComboBox *sortBox = nullptr;
    // The text handed to choose() on sortBox.
    QString sortEntry;
    int column = 0; // the grid column of the names
};

// Inserts each of the sortedNames as one row of the table the report lists. The user numbers come
// from the index padded to two digits, so i = 3 gives "+47980003". The access log rows all share
// one date. Key units take the name as KeyNavn and "Hus-" plus the name as the building, which the
// buildings check later compares.
void addNamesFor(Report report, ReportFixture &f)
{
    for (int i = 0; i < sortedNames.size(); ++i) {
        const QString user = QStringLiteral("+479800%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString name = sortedNames.at(i);
        switch (report) {
        case Report::Users:
            f.addPerson(user, name, "Kari");
            // The right ties each person to the state's selected key, with account Gjest and
            // status Aktiv.
            f.addRight(user, f.state.SelectedKeyNummer, "Gjest", "Aktiv");
            break;
        case Report::Catalogue:
            f.addPerson(user, name, "Kari");
            break;
        case Report::AccessLog:
            f.exec("INSERT INTO LOGGData (KeyNummer, KeyUser, Fornavn, Etternavn, Dato) VALUES "
                   "(?, ?, 'Kari', ?, '05/03,07:45')",
                   {f.state.SelectedKeyNummer, user, name});
            break;
        case Report::KeyUnits:
            f.exec("INSERT INTO KEYTable (KeyNummer, KeyNavn, Bygning, KeySikkerhet) VALUES "
                   "(?, ?, ?, '4')",
                   {user, name, QStringLiteral("Hus-") + name});
            break;
        }
    }
}

// Names the box that sorts each report, the entry that sorts by the names, and the names' grid
// column. In the access log that column is 3, since Etternavn comes after KeyUser, Dato and
// Fornavn. The static_cast needs w to have been opened by openReport with the same report.
SortedReport sortedBy(Report report, ReportWindow &w)
{
    switch (report) {
    case Report::Users:
        return {static_cast<frmPrintBrukere &>(w).Combo3, "Etternavn", 1};
    case Report::Catalogue:
        return {static_cast<frmPrintKatalog &>(w).Combo3, "Etternavn", 1};
    case Report::AccessLog:
        return {static_cast<frmPrintLogg &>(w).Combo1, "Etternavn", 3};
    case Report::KeyUnits:
        return {static_cast<frmPrintKEY &>(w).Combo3, "KeyNavn", 1};
    }
    // Reached only for a value outside the four enumerators; it leaves sortBox null.
    return {};
}

// Splits each row from gridRows at '|' and keeps one field, so column 1 of "a|b|c" is "b".
QStringList gridColumn(const DataGrid *grid, int column)
{
    QStringList cells;
    for (const QString &row : gridRows(grid))
        cells << row.section(u'|', column, column);
    return cells;
}

// The names as a printed page lists them, top to bottom.
QStringList printedNames(const QString &page)
{
    QStringList names;
    for (const QString &line : page.split(u'\n')) {
        for (const QString &word : line.split(u' ', Qt::SkipEmptyParts)) {
            // Only words equal to one of the sortedNames count, so numbers, "Kari", headers and
            // buildings such as "Hus-Ås" (one word) are dropped. A name cut to "..." or run into a
            // neighbour is dropped as well, so the order check fails.
            if (sortedNames.contains(word))
                names << word;
        }
    }
    return names;
}

} // namespace

// Lets Report be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(Report)

class ReportPdfTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Runs after every test function. surnamesPrintInTheSiteLanguage sets the list language
    // without restoring it, so this reset keeps each row and the tests after it starting from
    // "47".
    void cleanup() { setListLanguage(QStringLiteral("47")); }

    // The catalogue sorted by surname prints in the site's language's order, each name's
    // spellings side by side whatever their case.
    void surnamesPrintInTheSiteLanguage_data()
    {
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<QStringList>("expected");
        // The Norwegian and Danish rules read "Aa" as "Å"; the Swedish ones as "A".
        QTest::newRow("Norwegian")
            << "47" << QStringList{"zorro", "äng", "ærlig", "öst", "østby", "åberg", "ås", "aas"};
        // The Danish order differs from the Norwegian one only in aas coming before ås.
        QTest::newRow("Danish") << "45" << QStringList{"zorro", "äng",   "ærlig", "öst",
                                                       "østby", "åberg", "aas",   "ås"};
        // Swedish reads aas as plain a, so it comes before zorro; åberg and ås then follow zorro,
        // ahead of äng, ærlig, öst and østby.
        QTest::newRow("Swedish") << "46" << QStringList{"aas", "zorro", "åberg", "ås",
                                                        "äng", "ærlig", "öst",   "østby"};
    }
    void surnamesPrintInTheSiteLanguage()
    {
        QFETCH(QString, countryCode);
        QFETCH(QStringList, expected);
        RegisteredTabulon reg;
        QVERIFY(reg.ok());
        ReportFixture f;
        // Sixteen surnames: each of eight spellings appears twice, in different case (Aas and AAS,
        // Ås and ÅS, and so on). The user numbers run from "+47980000" to "+47980015".
        const QStringList names = {"Aas", "Ås",    "Ærlig", "Østby", "Zorro", "Öst",
                                   "Äng", "Åberg", "ZORRO", "ØSTBY", "ærlig", "ÅS",
                                   "äng", "åberg", "AAS",   "öst"};
        for (int i = 0; i < names.size(); ++i)
            f.addPerson(QStringLiteral("+479800%1").arg(i, 2, 10, QLatin1Char('0')), names.at(i),
                        "Kari");
        // Only the state's code and the list language are set, not the phrase language; cleanup()
        // restores the list language.
        f.state.CountryCode = countryCode;
        setListLanguage(countryCode);
        // Any dialog the window would show goes to ScriptedDialogs, and the test ends by requiring
        // that its calls() stay empty.
        ScriptedDialogs dialogs;
        std::unique_ptr<frmPrintKatalog> w(ReportWindow::loaded<frmPrintKatalog>(f.state));
        choose(w->Combo3, "Etternavn");
        const QStringList pages = printToPdf(*w, m_dir.filePath(countryCode + "-sorted.pdf"));
        QCOMPARE(pages.size(), 1);
        QStringList printed;
        // Each printed row is a user number, a surname and "Kari". Capturing the surname skips the
        // title and header text, and lowercasing makes each case pair read as one word.
        static const QRegularExpression row(QStringLiteral("\\+479800\\d\\d\\s+(\\S+)\\s+Kari"));
        for (auto m = row.globalMatch(pages[0]); m.hasNext();)
            printed << m.next().captured(1).toLower();
        // Each expected name is doubled, so {"zorro", "äng"} becomes {"zorro", "zorro", "äng",
        // "äng"}. The two spellings of a name must print next to each other, in either case order.
        QStringList twice;
        for (const QString &name : expected)
            twice << name << name;
        QCOMPARE(printed, twice);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A report sorted, previewed and printed in one language and closed; the language
    // switched; the same report opened and sorted again lists and prints in the new language's
    // order, whatever the grid printer kept of the first one.
    void sortFollowsTheLanguageChosenNow_data()
    {
        QTest::addColumn<Report>("report");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QList<std::pair<const char *, Report>> reports = {{"users", Report::Users},
                                                                {"catalogue", Report::Catalogue},
                                                                {"access log", Report::AccessLog},
                                                                {"key units", Report::KeyUnits}};
        // Every ordered pair of distinct codes gives six rows per report and 24 in all, tagged
        // like "users 47 to 45".
        const QStringList codes = {"47", "45", "46"};
        for (const auto &[name, report] : reports) {
            for (const QString &before : codes) {
                for (const QString &after : codes) {
                    if (before != after)
                        QTest::addRow("%s %s to %s", name, qPrintable(before), qPrintable(after))
                            << report << before << after;
                }
            }
        }
    }
    void sortFollowsTheLanguageChosenNow()
    {
        QFETCH(Report, report);
        QFETCH(QString, before);
        QFETCH(QString, after);
        RegisteredTabulon reg;
        QVERIFY(reg.ok());
        ReportFixture f;
        // The names go in before any window opens, so both passes list the same rows.
        addNamesFor(report, f);
        ScriptedDialogs dialogs;
        // The guard puts the state and both languages back to "47" however the function ends,
        // including the early return of a failed check.
        const auto cleanup = qScopeGuard([&f] { chooseLanguage(f.state, "47"); });
        // The data tag plus the language gives each pass its own PDF, so the second print does not
        // overwrite the first.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // The second pass opens a new window, so any order kept outside the window from the first
        // pass would show up in its grid or on its page.
        for (const QString &language : {before, after}) {
            chooseLanguage(f.state, language);
            std::unique_ptr<ReportWindow> w(openReport(report, f.state));
            const SortedReport sorted = sortedBy(report, *w);
            choose(sorted.sortBox, sorted.sortEntry);
            QCOMPARE(gridColumn(w->DataGrid1, sorted.column), namesInOrderOf(language));
            if (report == Report::KeyUnits) {
                // In the key units window, Combo1 lists the buildings. Each building is "Hus-"
                // plus a name, so the buildings must come in the names' order.
                QStringList buildings = entries(static_cast<frmPrintKEY &>(*w).Combo1);
                buildings.removeLast(); // the entry for all buildings
                QStringList expected;
                for (const QString &name : namesInOrderOf(language))
                    expected << QStringLiteral("Hus-") + name;
                QCOMPARE(buildings, expected);
            }
            const QStringList pages = printToPdf(*w, m_dir.filePath(tag + language + ".pdf"));
            QCOMPARE(pages.size(), 1);
            // The printed order is checked on its own, apart from the grid's, because the page
            // comes from the grid printer.
            QCOMPARE(printedNames(pages[0]), namesInOrderOf(language));
            w->close();
        }
        QVERIFY(dialogs.calls().isEmpty());
    }

    // The widest texts the reports hold, in the widths the reports give their columns: a full
    // international number, a day-first date with four-digit year, every header of the report.
    void numbersDatesAndHeadersPrintWhole_data()
    {
        // headerLine is a regular expression: \s+ between the headers accepts any spacing, but the
        // headers must come in this order.
        QTest::addColumn<Report>("report");
        QTest::addColumn<QString>("headerLine");
        QTest::addColumn<QStringList>("whole");
        QTest::newRow("users") << Report::Users
                               << "Bruker\\s+Etternavn\\s+Fornavn\\s+Gyldig fra\\s+Gyldig "
                                  "til\\s+Konto\\s+Status"
                               << QStringList{"+46701234567", "01/02/2024", "28/12/2099"};
        QTest::newRow("catalogue")
            << Report::Catalogue << "Bruker\\s+Etternavn\\s+Fornavn\\s+Tillatelser"
            << QStringList{"+46701234567", "+4790000011"};
        QTest::newRow("access log")
            << Report::AccessLog << "KeyUser\\s+Dato\\s+Fornavn\\s+Etternavn"
            << QStringList{"+46701234567", "05/03,07:45"};
        QTest::newRow("key units")
            << Report::KeyUnits << "KeyNummer\\s+KeyNavn\\s+Bygning\\s+KeySikkerhet"
            << QStringList{"+46701234568", "+4791000001"};
    }
    void numbersDatesAndHeadersPrintWhole()
    {
        QFETCH(Report, report);
        QFETCH(QString, headerLine);
        QFETCH(QStringList, whole);
        RegisteredTabulon reg;
        QVERIFY(reg.ok());
        ReportFixture f;
        // Demo data plus one Swedish user with a twelve-character number, a right, a log row and a
        // key unit, so each report holds its widest values.
        f.db.addDemoData();
        f.addPerson("+46701234567", "Andersson", "Anna", "1");
        // The right's dates are day-first with four-digit years, and the users row in the data
        // must print both of them whole.
        f.exec("INSERT INTO TBLbrukere (KeyBruker, KeyNummer, [Gyldig fra], FraTid, [Gyldig til], "
               "TilTid, Konto, Saldo, Status) VALUES ('+46701234567', '+4791000001', "
               "'01/02/2024', '00', '28/12/2099', '24', 'Gjest', '0', 'Aktiv')");
        f.exec("INSERT INTO LOGGData (KeyNummer, KeyUser, Fornavn, Etternavn, Dato) VALUES "
               "('+4791000001', '+46701234567', 'Anna', 'Andersson', '05/03,07:45')");
        f.exec("INSERT INTO KEYTable (KeyNummer, KeyNavn, Bygning, KeySikkerhet) VALUES "
               "('+46701234568', 'Portrom', 'Hovedbygg', '5')");
        ScriptedDialogs dialogs;
        std::unique_ptr<ReportWindow> w(openReport(report, f.state));
        // The file is named after the data tag, for example "access log.pdf".
        const QString file = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".pdf");
        const QStringList pages = printToPdf(*w, file);
        QCOMPARE(pages.size(), 1);
        // On failure, QVERIFY2 prints the page's text, so the layout that broke the match can be
        // seen.
        QVERIFY2(pages[0].contains(QRegularExpression(headerLine)), qPrintable(pages[0]));
        for (const QString &text : whole)
            QVERIFY2(printedWhole(pages[0], text), qPrintable(text + " in\n" + pages[0]));
        // No cell anywhere on the page may be cut to "...", not only the listed texts.
        QVERIFY2(!pages[0].contains("..."), qPrintable(pages[0]));
        QVERIFY(dialogs.calls().isEmpty());
    }

    void keyUnitsReport()
    {
        RegisteredTabulon reg;
        QVERIFY(reg.ok());
        ReportFixture f;
        f.db.addDemoData();
        // A key unit with a NULL KeyNavn is added to the demo data.
        f.exec("INSERT INTO KEYTable (KeyNummer, KeyNavn, Bygning, KeySikkerhet) VALUES "
               "('+4799000009', NULL, 'Verksted', '5')");
        ScriptedDialogs dialogs;
        std::unique_ptr<ReportWindow> w(ReportWindow::loaded<frmPrintKEY>(f.state));
        const QStringList pages = printToPdf(*w, m_dir.filePath("keys.pdf"));
        QCOMPARE(pages.size(), 1);
        const QString &page = pages[0];
        // With no building chosen, the title's bracket holds "Alle".
        QVERIFY(page.contains(QString::fromUtf8("Oversikt Nøkler (Alle)")));
        QVERIFY(
            page.contains(QRegularExpression("KeyNummer\\s+KeyNavn\\s+Bygning\\s+KeySikkerhet")));
        QVERIFY(page.contains(
            QRegularExpression(QString::fromUtf8("\\+4591000002\\s+Lagerdør\\s+Lager\\s+4"))));
        // The unit without a name prints its other cells, the name left empty.
        QVERIFY(page.contains(QRegularExpression("\\+4799000009\\s+Verksted\\s+5")));
        QVERIFY(page.contains("Page 1 of 1"));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // The grid's first caption takes the Swedish text set for 122, while the printed header still
    // reads "Bruker".
    void usersReportShowsFieldNames()
    {
        RegisteredTabulon reg;
        QVERIFY(reg.ok());
        ReportFixture f;
        f.db.addDemoData();
        // With the first name NULL, this user's row prints the surname straight before the date.
        f.exec("UPDATE Katalog SET Fornavn = NULL WHERE Bruker = '+4790000012'");
        f.state.CountryCode = "46";
        f.setLanguageText(122, "Svensk", QString::fromUtf8("Användare"));
        ScriptedDialogs dialogs;
        std::unique_ptr<ReportWindow> w(ReportWindow::loaded<frmPrintBrukere>(f.state));
        QCOMPARE(w->DataGrid1->columnCaption(0), QString::fromUtf8("Användare"));
        const QStringList pages = printToPdf(*w, m_dir.filePath("users.pdf"));
        QCOMPARE(pages.size(), 1);
        const QString &page = pages[0];
        // The title keeps a blank before the comma.
        QVERIFY(page.contains("Brukere Hovedport (Alle , Alle)"));
        QVERIFY(page.contains(QRegularExpression(
            "Bruker\\s+Etternavn\\s+Fornavn\\s+Gyldig fra\\s+Gyldig til\\s+Konto\\s+Status")));
        // Dates print as "1/1/2024", without zero padding.
        QVERIFY(page.contains(QRegularExpression("\\+4790000011\\s+Nordmann\\s+Ola\\s+1/1/2024")));
        QVERIFY(page.contains(QRegularExpression("\\+4790000012\\s+Nordmann\\s+1/1/2024")));
        QVERIFY(dialogs.calls().isEmpty());
    }
};

// The windows and the preview dialog need the QApplication that QTEST_MAIN sets up.
QTEST_MAIN(ReportPdfTest)
#include "tst_reportpdf.moc"
