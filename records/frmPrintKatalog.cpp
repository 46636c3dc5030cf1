#include "records/frmPrintKatalog.h"

#include "records/PermissionRecount.h"

#include "platform/db/Recordset.h"
#include "platform/dialogs/Guard.h"
#include "platform/ui/DataGrid.h"
#include "programstate/AppState.h"
#include "records/RecordsLog.h"

#include <QComboBox>
#include <QLabel>

namespace portiva
{

namespace
{

QList<ReportColumn> columns()
{
    return {
        {QStringLiteral("Bruker"), 1200, QStringLiteral("Bruker"), 122},
        {QStringLiteral("Etternavn"), 2900, QStringLiteral("Etternavn"), 115},
        {QStringLiteral("Fornavn"), 2900, QStringLiteral("Fornavn"), 114},
        {QStringLiteral("Tillatelser"), 1000, QStringLiteral("Tillatelser"), 126},
    };
}

} // namespace

frmPrintKatalog::frmPrintKatalog(AppState &state)
    : ReportWindow(state, QStringLiteral("frmPrintKatalog"), QStringLiteral("Skriv ut Katalog"),
                   columns())
{
    Combo1 = addChooser(QStringLiteral("Combo1"), Label1, QStringLiteral("Label1"),
                        QStringLiteral("VELG STATUS"));
    Combo3 = addChooser(QStringLiteral("Combo3"), Label3, QStringLiteral("Label3"),
                        QStringLiteral("SORTERING"));
    addLanguageTarget(138, Label1);
    addLanguageTarget(140, Label3);
}

frmPrintKatalog::~frmPrintKatalog() = default;

void frmPrintKatalog::fillBoxes()
{
    fillBox(Combo1, {m_words.all, m_words.active, m_words.passive}, m_words.all);
    fillBox(Combo3,
            {QStringLiteral("Bruker"), QStringLiteral("Fornavn"), QStringLiteral("Etternavn")},
            QStringLiteral("Bruker"));
}

void frmPrintKatalog::VisKatalog()
{
    const QString filter = Combo1->currentText();
    ListQuery query;
    // A typed filter that is none of the three lists nothing new: the shown list stays.
    if (!catalogueListQuery(filter, orderBy(Combo3), query, m_words))
        return;
    if (m_recount) {
        // The list chosen now reads the stored counts: what the recount has still to write is
        // written first. As before, a recount that cannot run leaves them as they are.
        skipOnError(lcRecords(), "writing the counted rights first",
                    [this] { m_recount->finish(); });
    } else if (!m_countsChecked) {
        // Only the opening counts: later lists read the counts as they are stored.
        m_countsChecked = true;
        skipOnError(lcRecords(), "checking the stored counts of rights", [this] {
            if (!permissionCountsRight(m_state.SharedConnection))
                m_recount = std::make_unique<PermissionRecount>(m_state.SharedConnection);
        });
    }
    // The first list shows the counts as the opening's recount writes them: it is read once,
    // before they are written, and the window shows before the writing ends.
    if (m_recount && !m_recount->done())
        catalogueListQuery(filter, orderBy(Combo3), query, m_words, true);
    adoVisKatalogRS = openList(query);
    m_listedFilter = filter;
    bind(adoVisKatalogRS, 4);
}

void frmPrintKatalog::UpdateUserPermissionCounts()
{
    // The counts of a large catalogue are written behind the window, a small one's now. As
    // before, a recount that cannot run leaves the stored counts as they were; the list shows
    // them counted all the same.
    if (m_recount)
        skipOnError(lcRecords(), "writing the counted rights", [this] { m_recount->start(); });
}

ReportPrintJob frmPrintKatalog::printJob() const
{
    return {m_words.users,
            QStringLiteral("Telefonkatalog ") + QStringLiteral(" (") + m_listedFilter + u')',
            {1.0f, 2.1f, 2.1f, 1.0f}};
}

} // namespace portiva
