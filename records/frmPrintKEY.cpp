/*
 * A report window lists key units, optionally of one building, in a chosen order. fillBoxes first
 * marks units without a building, then fills the building box from the stored names plus the all
 * word. VisKEY opens keyListQuery for the chosen building and sort and remembers that building for
 * the print title.
 */
#include "records/frmPrintKEY.h"

#include "platform/db/Recordset.h"
#include "platform/db/TextOrder.h"
#include "programstate/AppState.h"

#include <QComboBox>
#include <QLabel>

namespace portiva
{

namespace
{

QList<ReportColumn> columns()
{
    return {
        {QStringLiteral("KeyNummer"), 1200, QString::fromUtf8("Dør Nummer"), 128},
        {QStringLiteral("KeyNavn"), 2000, QString::fromUtf8("Dør Navn"), 129},
        {QStringLiteral("Bygning"), 2000, QStringLiteral("Bygning"), 64},
        {QStringLiteral("KeySikkerhet"), 1000, QString::fromUtf8("Sikkerhetsnivå"), 63},
    };
}

} // namespace

frmPrintKEY::frmPrintKEY(AppState &state)
    : ReportWindow(state, QStringLiteral("frmPrintKEY"), QString::fromUtf8("Skriv ut NØKLER"),
                   columns())
{
    Combo1 = addChooser(QStringLiteral("Combo1"), Label1, QStringLiteral("Label1"),
                        QStringLiteral("Velg BYGNING"));
    Combo3 = addChooser(QStringLiteral("Combo3"), Label2, QStringLiteral("Label2"),
                        QStringLiteral("Velg SORTERING"));
    addLanguageTarget(142, Label1);
    addLanguageTarget(140, Label2);
}

void frmPrintKEY::fillBoxes()
{
    // Opening the window gives every unit without a building the building "?", so that it
    // can be chosen from the list.
    markUnitsWithoutBuilding(m_state.SharedConnection);
    // This read comes after the marking, so "?" is among the names. The collated ORDER BY lets
    // distinctRuns yield each building once.
    auto rows = openRows(
        QStringLiteral("SELECT Bygning FROM KEYTable ORDER BY Bygning") + listCollation(), {});
    const QStringList buildings = distinctRuns(*rows, false);
    rows->Close();
    // The all word comes last and is the preselected choice.
    fillBox(Combo1, buildings + QStringList{m_words.all}, m_words.all);
    fillBox(Combo3,
            {QStringLiteral("KeyNummer"), QStringLiteral("KeyNavn"), QStringLiteral("Bygning")},
            QStringLiteral("Bygning"));
}

void frmPrintKEY::VisKEY()
{
    const QString building = Combo1->currentText();
    adoVisKEYRS = openList(keyListQuery(building, orderBy(Combo3), m_words));
    // The building is recorded only after openList has returned, so printJob's title names the
    // building of the list on show.
    m_listedBuilding = building;
    bind(adoVisKEYRS, 4);
}

ReportPrintJob frmPrintKEY::printJob() const
{
    // The four widths follow the four report columns.
    return {m_words.keys,
            m_words.keysOverview + QStringLiteral(" (") + m_listedBuilding + u')',
            {1.0f, 2.0f, 2.0f, 1.0f}};
}

} // namespace portiva
