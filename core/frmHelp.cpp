#include "core/frmHelp.h"

#include "programstate/Phrase.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace portiva
{

frmHelp::frmHelp(const QString &helpFile, QWidget *parent)
    : QDialog(parent), m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("frmHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links out of the file go to the desktop; those inside it stay in this window.
    m_browser->setOpenExternalLinks(true);
    m_browser->setSource(QUrl::fromLocalFile(helpFile));

    auto *buttons = new QDialogButtonBox(this);
    // The program's word for the button: a standard one would take Qt's, in English where Qt
    // has no catalogue of the language.
    m_close = buttons->addButton(closeButtonText(), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    showTexts();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addWidget(buttons);

    // A page of text wants room, but never more than the screen it opens on.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() * 0.8 : QSize(700, 600);
    resize(qMin(700, room.width()), qMin(600, room.height()));
}

void frmHelp::showTexts()
{
    setWindowTitle(phrase(u"Hjelp", u"Hjælp", u"Hjälp"));
    m_close->setText(closeButtonText());
}

void frmHelp::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        showTexts();
    QDialog::changeEvent(event);
}

} // namespace portiva
