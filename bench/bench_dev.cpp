// dev harness, not committed
#include "LargeSite.h"
#include "platform/db/Recordset.h"
#include "platform/db/TextOrder.h"
#include "records/ReportQueries.h"
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
using namespace portiva;
// Returns the milliseconds since the last call and restarts the timer, so consecutive calls time
// consecutive steps.
static double ms(QElapsedTimer &t)
{
    double r = t.nsecsElapsed() / 1e6;
    t.restart();
    return r;
}
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppState state;
    // argv[1] is the site's file; tracking is on, so its tables get their change counters.
    bench::openSite(state, argv[1], true);
    auto c = state.SharedConnection;
    // Each person's count of rights is computed in the query by permissionCountTerm, named
    // Tillatelser.
    const QString base = QStringLiteral("SELECT Bruker,Etternavn,Fornavn,") +
                         permissionCountTerm() + QStringLiteral(" AS Tillatelser FROM Katalog");
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        // The same list five ways: ordered with listCollation, ordered plainly then setSort, a
        // stored Tillatelser column, and the grouped counts alone.
        auto a =
            Recordset::open(c, base + QStringLiteral(" ORDER BY \"Bruker\"") + listCollation());
        double x = ms(t);
        auto b = Recordset::open(c, base + QStringLiteral(" ORDER BY \"Bruker\""));
        double y = ms(t);
        b->setSort(QStringLiteral("Bruker"));
        double z = ms(t);
        auto d = Recordset::open(
            c, QStringLiteral(
                   "SELECT Bruker,Etternavn,Fornavn,Tillatelser FROM Katalog ORDER BY \"Bruker\""));
        double w = ms(t);
        auto e = Recordset::open(
            c, QStringLiteral(
                   "SELECT KeyBruker, count(KeyNummer) FROM TBLbrukere GROUP BY KeyBruker"));
        double v = ms(t);
        std::printf("counted LISTORDER %.0f, counted NOCASE %.0f + sort %.0f, stored NOCASE %.0f, "
                    "grouped counts %.0f\n",
                    x, y, z, w, v);
    }
    return 0;
}
