/*
 * The About dialog shows the application's name and version. Its System Info button starts the
 * first configured system information program found on the search path. The constructor builds the
 * labels and buttons, then Form_Load fills the texts by looking the labels up by object name, so
 * it depends on the constructor having created them first.
 */
#include "core/frmAbout.h"

#include "core/BrandPictures.h"
#include "core/CoreLog.h"
#include "core/Version.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <exception>

namespace portiva
{

namespace
{

QStringList configuredSysInfoPrograms()
{
    // PORTIVA_SYSINFO_PROGRAMS is a comma-separated list fixed at build time; empty entries
    // between commas are dropped.
    return QStringLiteral(PORTIVA_SYSINFO_PROGRAMS).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

bool startDetached(const QString &program)
{
    return QProcess::startDetached(program, {});
}

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent), m_sysInfoPrograms(configuredSysInfoPrograms()), m_launcher(startDetached)
{
    setObjectName(QStringLiteral("frmAbout"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Om Portiva"));

    auto *texts = new QVBoxLayout;
    auto addLabel = [&](const char *name, const QString &text) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        texts->addWidget(label);
        return label;
    };
    QLabel *title = addLabel("lblTitle", QString());
    QFont big = title->font();
    big.setBold(true);
    // Half as large again, in whole points: 8 becomes 12, 9 becomes 13.
    big.setPointSize(big.pointSize() * 3 / 2);
    title->setFont(big);
    addLabel("lblVersion", QString());
    addLabel("lblDescription", QStringLiteral("GSM Key PC system"));
    texts->addStretch();
    addLabel("lblDisclaimer",
             tr("This program is provided as it is. Keep a backup copy of the database."));

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto *sysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(sysInfo);
    buttons->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(makeMakerLogo(this), 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    layout->addLayout(buttons);
    addHiddenPartnerLogos(this, layout);

    connect(ok, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(sysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    Form_Load();
}

void frmAbout::Form_Load()
{
    findChild<QLabel *>(QStringLiteral("lblVersion"))
        ->setText(versionText(QCoreApplication::applicationVersion()));
    findChild<QLabel *>(QStringLiteral("lblTitle"))->setText(QCoreApplication::applicationName());
    findChild<QLabel *>(QStringLiteral("imgLogo"))->setVisible(true);
}

void frmAbout::cmdOK_Click()
{
    accept();
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}

void frmAbout::StartSysInfo()
{
    try {
        // Programs are tried in configured order. One not found on the search path is skipped, but
        // the first one found ends the search, and a failed start of it shows the message rather
        // than trying the next.
        for (const QString &program : std::as_const(m_sysInfoPrograms)) {
            const QString path = QStandardPaths::findExecutable(program);
            if (path.isEmpty())
                continue;
            if (m_launcher && m_launcher(path))
                return;
            break;
        }
    } catch (const std::exception &e) {
        // Any failure to start it ends in the same message below.
        qCWarning(lcCore).noquote() << "Not done: starting the system information -" << e.what();
    }
    // Reached when no program was found, when the launcher is unset or its start failed, or when
    // an exception was thrown; only a successful start returns before it.
    dialogs().msgBox(QStringLiteral("System Information Is Unavailable At This Time"));
}

} // namespace portiva
