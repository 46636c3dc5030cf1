#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

// The subsystems sit below the application core and share only what lies under them; an
// include that reaches up a layer ties a subsystem to the main window's start-up and build,
// and one from logic into the window layer ties the logic to widgets.
class TestIncludes : public QObject
{
    Q_OBJECT
private slots:
    void includesRunDownward_data();
    void includesRunDownward();
    void boxesGoThroughTheDialogService();
};

namespace
{

// The layer a path of the tree belongs to: each library of platform/ its own, a subsystem's
// window layer (its panels/, core/mainwindow) apart from the subsystem.
QString layerOf(const QString &path)
{
    const QStringList parts = path.split(u'/');
    if (parts.size() < 2)
        return parts.value(0);
    if (parts[0] == u"platform" || parts[1] == u"panels" ||
        (parts[0] == u"core" && parts[1] == u"mainwindow"))
        return parts[0] + u'/' + parts[1];
    return parts[0];
}

const QStringList platformLogic{"platform/phrase", "platform/vb",      "platform/settings",
                                "platform/db",     "platform/dialogs", "platform/link",
                                "platform/com",    "portiva"};
const QStringList platformWindow{"platform/ui", "platform/faces"};

} // namespace

void TestIncludes::includesRunDownward_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QStringList>("allowed");
    for (const QString &library : platformLogic.mid(0, platformLogic.size() - 1))
        QTest::newRow(qPrintable(library)) << library << platformLogic;
    for (const QString &library : platformWindow)
        QTest::newRow(qPrintable(library)) << library << platformLogic + platformWindow;
    QTest::newRow("database") << "database" << platformLogic + QStringList{"database"};
    const QStringList state = platformLogic + QStringList{"programstate"};
    QTest::newRow("programstate") << "programstate" << state;
    const QStringList modem = state + QStringList{"modem"};
    QTest::newRow("modem") << "modem" << modem;
    QTest::newRow("modem/panels") << "modem/panels" << modem + platformWindow;
    QTest::newRow("inbox") << "inbox" << modem + QStringList{"inbox"};
    const QStringList admin = modem + QStringList{"admin"};
    QTest::newRow("admin") << "admin" << admin;
    const QStringList panels = admin + platformWindow + QStringList{"admin/panels"};
    QTest::newRow("admin/panels") << "admin/panels" << panels;
    QTest::newRow("records") << "records" << panels + QStringList{"records", "gridprint"};
    QTest::newRow("gridprint") << "gridprint"
                               << platformLogic + platformWindow + QStringList{"gridprint"};
}

// Each layer includes only what lies below it; the libraries of logic nothing of the window
// layer (the build keeps them from Qt Widgets, this from the window layer's own headers).
void TestIncludes::includesRunDownward()
{
    QFETCH(QString, layer);
    QFETCH(QStringList, allowed);
    static const QRegularExpression include(QStringLiteral("^#include \"([a-z]+/[^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    const QString root = QStringLiteral(PORTIVA_SOURCE_DIR "/");
    QStringList upward;
    int files = 0;
    QDirIterator it(root + layer.section(u'/', 0, 0), {"*.h", "*.cpp"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = it.next().mid(root.size());
        if (layerOf(relative) != layer)
            continue;
        ++files;
        QFile file(root + relative);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString target = layerOf(m.next().captured(1));
            if (!allowed.contains(target) && target != layer)
                upward << relative + QStringLiteral(" -> ") + target;
        }
    }
    QVERIFY2(files > 0, "no sources in the layer");
    QVERIFY2(upward.isEmpty(), qPrintable(upward.join(QStringLiteral(", "))));
}

// A box opened past the dialog service cannot be answered by a test's script, and one opened
// below the windows stops work that has no window to return to. Tabulon, a component of its
// own, shows its own boxes.
void TestIncludes::boxesGoThroughTheDialogService()
{
    static const QRegularExpression box(QStringLiteral("\\bQ(MessageBox|InputDialog)\\b"));
    QStringList outside;
    for (const char *folder : {"platform", "database", "programstate", "modem", "inbox", "admin",
                               "records", "core", "app"}) {
        QDirIterator it(QStringLiteral(PORTIVA_SOURCE_DIR "/") + QLatin1String(folder),
                        {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String("/platform/ui/QtDialogs.cpp")) ||
                path.endsWith(QLatin1String("/platform/ui/QtDialogs.h")))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            if (box.match(QString::fromUtf8(file.readAll())).hasMatch())
                outside << QLatin1String(folder) + u'/' + it.fileName();
        }
    }
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(TestIncludes)
#include "tst_includes.moc"
