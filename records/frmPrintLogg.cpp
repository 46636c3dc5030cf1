/*
 * Lists the log of the currently selected key unit, sorted by the field chosen in Combo1, and
 * prints it. The constructor adds the sort chooser, fillBoxes offers the four column fields with
 * Dato preselected, VisLogg opens the list, and printJob titles the printout with the unit listed.
 */
#include "records/frmPrintLogg.h"

#include "platform/db/Recordset.h"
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
        {QStringLiteral("KeyUser"), 1200, QStringLiteral("Bruker"), 122},
        {QStringLiteral("Dato"), 1200, QStringLiteral("Dato"), 53},
        {QStringLiteral("Fornavn"), 2900, QStringLiteral("Fornavn"), 114},
        {QStringLiteral("Etternavn"), 2900, QStringLiteral("Etternavn"), 115},
    };
}

} // namespace

frmPrintLogg::frmPrintLogg(AppState &state)
    : ReportWindow(state, QStringLiteral("frmPrintLogg"), QStringLiteral("Skriv ut LOGG"),
                   columns())
{
    Combo1 = addChooser(QStringLiteral("Combo1"), Label1, QStringLiteral("Label1"),
                        QStringLiteral("Velg SORTERING"));
    addLanguageTarget(140, Label1);
}

void frmPrintLogg::fillBoxes()
{
    fillBox(Combo1,
            {QStringLiteral("Dato"), QStringLiteral("KeyUser"), QStringLiteral("Fornavn"),
             QStringLiteral("Etternavn")},
            QStringLiteral("Dato"));
}

void frmPrintLogg::VisLogg()
{
    adoVisLoggRS = openList(logListQuery(m_state.SelectedKeyNummer, orderBy(Combo1)));
    // Kept so the printed title names the unit whose rows were listed, even if the selection
    // changes before printing.
    m_listedKeyName = m_state.SelectedKeyName;
    bind(adoVisLoggRS, 4);
}

ReportPrintJob frmPrintLogg::printJob() const
{
    // One relative width for each of the four report columns, in the same order.
    return {m_words.users, m_words.log + u' ' + m_listedKeyName, {1.0f, 1.0f, 2.1f, 2.1f}};
}

} // namespace portiva
