// What the demo builds: scripts/demo.sh builds the target "demo", which must hold every program
// the script runs from the build folder and nothing of the tests or the benchmarks, so that a
// newcomer's first demo does not wait for them. Read from the build's own Ninja rules.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace
{

const QString kSource = QStringLiteral(PORTIVA_SOURCE_DIR);
const QString kBinary = QStringLiteral(PORTIVA_BINARY_DIR);

// Every command that building the target runs in an empty build folder.
QStringList commandsOf(const QString &target)
{
    QProcess ninja;
    ninja.start(QStringLiteral("ninja"), {QStringLiteral("-C"), kBinary, QStringLiteral("-t"),
                                          QStringLiteral("commands"), target});
    if (!ninja.waitForFinished(60000) || ninja.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(ninja.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

bool compiles(const QString &command)
{
    return command.contains(QStringLiteral(" -c "));
}

// A word of a command that names something of the tests or the benchmarks.
bool testOrBenchmark(const QString &word)
{
    for (const QString &folder : {QStringLiteral("tests/"), QStringLiteral("bench/")}) {
        if (word.startsWith(folder) || word.contains(kSource + u'/' + folder) ||
            word.contains(kBinary + u'/' + folder))
            return true;
    }
    return false;
}

QString scriptText()
{
    QFile file(kSource + QStringLiteral("/scripts/demo.sh"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestDemoTarget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFile::exists(kBinary + QStringLiteral("/build.ninja")))
            QSKIP("the build folder was not made by Ninja");
    }

    void demoBuildsWhatItRunsAndNoTest()
    {
        const QString script = scriptText();
        QVERIFY2(script.contains(QRegularExpression(QStringLiteral("scripts/build.sh demo\\s"))),
                 "demo.sh does not build the target demo");
        const QStringList demo = commandsOf(QStringLiteral("demo"));
        QVERIFY(!demo.isEmpty());

        QSet<QString> made;
        static const QRegularExpression output(QStringLiteral("\\s-o\\s+(\\S+)"));
        for (const QString &command : demo) {
            for (const QString &word : command.split(u' ', Qt::SkipEmptyParts))
                QVERIFY2(!testOrBenchmark(word), qPrintable(command));
            for (auto m = output.globalMatch(command); m.hasNext();)
                made.insert(m.next().captured(1));
        }
        // Every file the script takes from the build folder is one the target makes.
        static const QRegularExpression used(QStringLiteral("\\$build/([^\"\\s]+)"));
        QStringList programs;
        for (auto m = used.globalMatch(script); m.hasNext();)
            programs << m.next().captured(1);
        QVERIFY(programs.contains(QStringLiteral("Portiva3")));
        for (const QString &program : programs)
            QVERIFY2(made.contains(program), qPrintable(program + " is not built by the demo"));

        const QStringList all = commandsOf(QStringLiteral("all"));
        const auto compileCount = [](const QStringList &commands) {
            return std::count_if(commands.begin(), commands.end(), compiles);
        };
        qInfo("The demo compiles %d files of %d, in %d of %d build steps.", int(compileCount(demo)),
              int(compileCount(all)), int(demo.size()), int(all.size()));
        QVERIFY(compileCount(demo) < compileCount(all));
    }
};

QTEST_GUILESS_MAIN(TestDemoTarget)
#include "tst_demotarget.moc"
