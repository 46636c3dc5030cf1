/*
 * Checks the splash and about dialogs through Qt Test. For the splash, it checks the labels,
 * registry entry, frameless flag and 3000 ms timer, and that keys, clicks and close() leave it
 * shown until the timer slot accepts it. For the about dialog, it checks the labels, the OK
 * button, and the system-information button. That button is driven through an injected launcher
 * and scripted message boxes, so no real program starts. initTestCase sets the application version
 * that every "Version 3.2.7" comparison expects.
 */
#include "core/Version.h"
#include "core/frmAbout.h"
#include "core/frmSplash.h"
#include "platform/ui/WindowRegistry.h"
#include "tests/support/ScriptedDialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace portiva;

class TestSplashAbout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void splashShowsNameAndVersion();
    void splashIgnoresTheOperator();
    void splashClosesItselfAfterThreeSeconds();
    void aboutShowsNameAndVersion();
    void aboutOkCloses();
    void sysInfoUnavailable_data();
    void sysInfoUnavailable();
    void sysInfoStartsTheFirstProgramFound();
};

void TestSplashAbout::initTestCase()
{
    setApplicationIdentity();
    // The version set here is what the version labels of both dialogs must show; Qt Test runs
    // initTestCase before any test slot.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.2.7"));
}

void TestSplashAbout::splashShowsNameAndVersion()
{
    frmSplash splash;
    QVERIFY(WindowRegistry::instance().isRegistered(&splash));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash.findChild<QLabel *>(QStringLiteral("lblProductName"))->text(),
             QStringLiteral("Portiva3"));
    QCOMPARE(splash.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(),
             QStringLiteral("Version 3.2.7"));
    splash.show();
    QVERIFY(splash.findChild<QLabel *>(QStringLiteral("imgLogo"))->isVisible());
    // Once shown, only imgLogo may be visible; the "S" label and the three numbered logos stay
    // hidden.
    QVERIFY(!splash.findChild<QLabel *>(QStringLiteral("S"))->isVisible());
    for (const char *partner : {"imgLogo47", "imgLogo46", "imgLogo45"})
        QVERIFY(!splash.findChild<QLabel *>(QLatin1String(partner))->isVisible());
    auto *timer = splash.findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer->isActive());
    // The timer is already running after construction, so the three seconds count from when the
    // dialog is built, not from show().
    QCOMPARE(timer->interval(), 3000);
}

void TestSplashAbout::splashIgnoresTheOperator()
{
    frmSplash splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    QTest::keyClick(&splash, Qt::Key_Escape);
    QVERIFY(splash.isVisible());
    QTest::mouseClick(&splash, Qt::LeftButton);
    QVERIFY(splash.isVisible());
    // QWidget::close() returns false when the close event is ignored, so the splash refuses a
    // plain close as well.
    QVERIFY(!splash.close());
    QVERIFY(splash.isVisible());

    // Calling the slot directly avoids a three-second wait; it alone must hide the splash and
    // leave the result Accepted.
    splash.Timer1_Timer();
    QVERIFY(!splash.isVisible());
    QCOMPARE(splash.result(), int(QDialog::Accepted));
}

void TestSplashAbout::splashClosesItselfAfterThreeSeconds()
{
    frmSplash splash;
    // Presses meanwhile change nothing.
    QTimer::singleShot(500, &splash, [&splash] { QTest::keyClick(&splash, Qt::Key_Escape); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(splash.exec(), int(QDialog::Accepted));
    const qint64 elapsed = clock.elapsed();
    // Allows 50 ms below the 3000 ms interval for timer coarseness and a wide upper bound for slow
    // machines; the elapsed time is printed on failure.
    QVERIFY2(elapsed >= 2950 && elapsed < 6000, qPrintable(QString::number(elapsed)));
}

void TestSplashAbout::aboutShowsNameAndVersion()
{
    frmAbout about;
    QVERIFY(WindowRegistry::instance().isRegistered(&about));
    QCOMPARE(about.windowTitle(), QStringLiteral("Om Portiva"));
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(),
             QStringLiteral("Portiva3"));
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(),
             QStringLiteral("Version 3.2.7"));
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblDescription"))->text(),
             QStringLiteral("GSM Key PC system"));
    QCOMPARE(about.findChild<QPushButton *>(QStringLiteral("cmdSysInfo"))->text(),
             QStringLiteral("&System Info..."));
    about.show();
    QVERIFY(about.findChild<QLabel *>(QStringLiteral("imgLogo"))->isVisible());
    for (const char *partner : {"imgLogo47", "imgLogo46", "imgLogo45"})
        QVERIFY(!about.findChild<QLabel *>(QLatin1String(partner))->isVisible());
}

void TestSplashAbout::aboutOkCloses()
{
    frmAbout about;
    // A zero-delay shot runs only after exec has entered its loop, so the click reaches a shown
    // dialog and exec can return.
    QTimer::singleShot(0, &about, [&about] {
        QTest::mouseClick(about.findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
    });
    QCOMPARE(about.exec(), int(QDialog::Accepted));
}

void TestSplashAbout::sysInfoUnavailable_data()
{
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("logged");
    // The first two rows give a launcher that would succeed, so the message must come from no
    // program being found, not from a failed start.
    QTest::newRow("none configured") << QStringList() << true << "";
    QTest::newRow("not installed") << QStringList{"portiva-no-such-sysinfo"} << true << "";
    QTest::newRow("start fails") << QStringList{"sh"} << false << "";
    // The launcher's own failure leaves its reason in the log.
    QTest::newRow("start throws") << QStringList{"sh"} << false
                                  << "Not done: starting the system information - exec refused";
}

void TestSplashAbout::sysInfoUnavailable()
{
    QFETCH(QStringList, programs);
    QFETCH(bool, starts);
    QFETCH(QString, logged);
    ScriptedDialogs boxes;
    frmAbout about;
    about.setSysInfoPrograms(programs);
    about.setLauncher([starts, logged](const QString &) {
        // The launcher throws whenever a log line is expected; otherwise it reports the row's
        // start result.
        if (!logged.isEmpty())
            throw std::runtime_error("exec refused");
        return starts;
    });
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(logged));
    QTest::mouseClick(about.findChild<QPushButton *>(QStringLiteral("cmdSysInfo")), Qt::LeftButton);
    QCOMPARE(boxes.texts(),
             QStringList{QStringLiteral("System Information Is Unavailable At This Time")});
    // The unavailable message is shown with an empty title.
    QCOMPARE(boxes.calls().at(0).title, QString());
}

void TestSplashAbout::sysInfoStartsTheFirstProgramFound()
{
    ScriptedDialogs boxes;
    frmAbout about;
    QStringList started;
    about.setSysInfoPrograms({"portiva-no-such-sysinfo", "sh", "true"});
    about.setLauncher([&started](const QString &program) {
        started << program;
        return true;
    });
    about.StartSysInfo();
    QCOMPARE(boxes.calls().size(), 0);
    // The first name does not resolve and "sh" does, so exactly one start is made, with the full
    // path findExecutable gives; "true" is never tried.
    QCOMPARE(started, QStringList{QStandardPaths::findExecutable(QStringLiteral("sh"))});
}

QTEST_MAIN(TestSplashAbout)
#include "tst_splashabout.moc"
