/*
 * Names each window kind and builds the window for a kind from the shared program state. The
 * constructor registers one creator per kind: the key properties panel is constructed directly,
 * print windows go through ReportWindow::loaded and record windows through RecordWindow::loaded.
 * create looks the kind up and runs its creator with the state the factory was given.
 */
#include "core/mainwindow/WindowFactory.h"

#include "admin/panels/frmKeyProperties.h"
#include "records/frmBrukere.h"
#include "records/frmKEY.h"
#include "records/frmLOGG.h"
#include "records/frmLanguage.h"
#include "records/frmPassword.h"
#include "records/frmPrintBrukere.h"
#include "records/frmPrintKEY.h"
#include "records/frmPrintKatalog.h"
#include "records/frmPrintLogg.h"
#include "records/frmSMSReceived.h"
#include "records/frmSMSSent.h"

namespace portiva
{

// Gives the enumerator's own name as text; a value outside the twelve listed cases falls through
// to an empty string.
QString windowKindName(WindowKind kind)
{
    switch (kind) {
    case WindowKind::frmBrukere:
        return QStringLiteral("frmBrukere");
    case WindowKind::frmKEY:
        return QStringLiteral("frmKEY");
    case WindowKind::frmLOGG:
        return QStringLiteral("frmLOGG");
    case WindowKind::frmKeyProperties:
        return QStringLiteral("frmKeyProperties");
    case WindowKind::frmPassword:
        return QStringLiteral("frmPassword");
    case WindowKind::frmSMSSent:
        return QStringLiteral("frmSMSSent");
    case WindowKind::frmSMSReceived:
        return QStringLiteral("frmSMSReceived");
    case WindowKind::frmLanguage:
        return QStringLiteral("frmLanguage");
    case WindowKind::frmPrintBrukere:
        return QStringLiteral("frmPrintBrukere");
    case WindowKind::frmPrintKatalog:
        return QStringLiteral("frmPrintKatalog");
    case WindowKind::frmPrintLogg:
        return QStringLiteral("frmPrintLogg");
    case WindowKind::frmPrintKEY:
        return QStringLiteral("frmPrintKEY");
    }
    return QString();
}

ProgramWindowFactory::ProgramWindowFactory(AppState &state) : m_state(state)
{
    // Twelve kinds are registered here, the same twelve that windowKindName names.
    add(WindowKind::frmKeyProperties, [](AppState &s) { return new frmKeyProperties(s); });
    // The print windows share ReportWindow's loaded template, instantiated once per window type;
    // the record windows below use RecordWindow's loaded in the same way.
    add(WindowKind::frmPrintBrukere, &ReportWindow::loaded<frmPrintBrukere>);
    add(WindowKind::frmPrintKatalog, &ReportWindow::loaded<frmPrintKatalog>);
    add(WindowKind::frmPrintLogg, &ReportWindow::loaded<frmPrintLogg>);
    add(WindowKind::frmPrintKEY, &ReportWindow::loaded<frmPrintKEY>);
    add(WindowKind::frmBrukere, &RecordWindow::loaded<frmBrukere>);
    add(WindowKind::frmSMSReceived, &RecordWindow::loaded<frmSMSReceived>);
    add(WindowKind::frmPassword, &RecordWindow::loaded<frmPassword>);
    add(WindowKind::frmLanguage, &RecordWindow::loaded<frmLanguage>);
    add(WindowKind::frmKEY, &RecordWindow::loaded<frmKEY>);
    add(WindowKind::frmSMSSent, &RecordWindow::loaded<frmSMSSent>);
    add(WindowKind::frmLOGG, &RecordWindow::loaded<frmLOGG>);
}

// A kind with no registered creator yields null rather than a window. Otherwise the creator's new
// widget is returned, and the factory keeps no pointer to it.
QWidget *ProgramWindowFactory::create(WindowKind kind)
{
    const auto it = m_creators.find(kind);
    return it == m_creators.end() ? nullptr : it->second(m_state);
}

} // namespace portiva
