// Every text a window shows, read in a Norwegian, a Danish and a Swedish session: none that
// is Norwegian only shows in the other two, beyond the texts the program is given in English
// or that read alike in the three languages; and every text with a letter of the three
// languages stands whole in its control, its marks inside the control's line.

#include "admin/KeyPanel.h"
#include "core/frmAbout.h"
#include "core/frmLogin.h"
#include "core/frmSplash.h"
#include "core/mainwindow/frmMain.h"
#include "modem/StatusTexts.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/settings/Settings.h"
#include "platform/ui/Dialogs.h"
#include "programstate/AppState.h"
#include "programstate/LanguageTable.h"
#include "programstate/Phrase.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using namespace portiva;

namespace
{

// Texts by where they show: the window, the control's path of names, what of it.
using Texts = QMap<QString, QString>;

QString pathOf(const QWidget *w, const QWidget *window)
{
    QStringList names;
    for (const QWidget *p = w; p && p != window; p = p->parentWidget()) {
        const int index = p->parentWidget()
                              ? int(p->parentWidget()->children().indexOf(const_cast<QWidget *>(p)))
                              : 0;
        names.prepend(p->objectName().isEmpty()
                          ? QStringLiteral("%1#%2").arg(p->metaObject()->className()).arg(index)
                          : p->objectName());
    }
    return names.join(u'/');
}

void addText(Texts &texts, const QString &key, const QString &text)
{
    if (!text.trimmed().isEmpty())
        texts.insert(key, text);
}

void addMenus(Texts &texts, const QString &prefix, const QList<QAction *> &actions)
{
    for (QAction *a : actions) {
        const QString key =
            prefix + u'/' + a->objectName() + u'/' + QString::number(actions.indexOf(a));
        addText(texts, key + QStringLiteral(":text"), a->text());
        addText(texts, key + QStringLiteral(":tip"),
                a->toolTip() == a->text().remove(u'&') ? QString() : a->toolTip());
        if (a->menu())
            addMenus(texts, key, a->menu()->actions());
    }
}

// What the window shows of its own: captions, tips, entries, tabs and headings. Cells and
// edit fields hold data, not the program's texts.
Texts textsOf(QWidget *window)
{
    Texts texts;
    const QString name = window->objectName();
    addText(texts, name + QStringLiteral(":title"), window->windowTitle());
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        // Hidden controls too: the network modem's show once it is chosen.
        const QString key = name + u'/' + pathOf(w, window);
        if (!qobject_cast<QLineEdit *>(w) || w->parentWidget() == window)
            addText(texts, key + QStringLiteral(":tip"), w->toolTip());
        if (auto *l = qobject_cast<QLabel *>(w))
            addText(texts, key + QStringLiteral(":text"), l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            addText(texts, key + QStringLiteral(":text"), b->text());
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            addText(texts, key + QStringLiteral(":title"), g->title());
        else if (auto *c = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < c->count(); ++i)
                addText(texts, key + QStringLiteral(":item%1").arg(i), c->itemText(i));
        } else if (auto *t = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < t->count(); ++i)
                addText(texts, key + QStringLiteral(":tab%1").arg(i), t->tabText(i));
        } else if (auto *v = qobject_cast<QTableView *>(w)) {
            if (QAbstractItemModel *m = v->model()) {
                for (int i = 0; i < m->columnCount(); ++i)
                    addText(texts, key + QStringLiteral(":heading%1").arg(i),
                            m->headerData(i, Qt::Horizontal).toString());
            }
        } else if (auto *bar = qobject_cast<QMenuBar *>(w)) {
            addMenus(texts, key, bar->actions());
        }
    }
    return texts;
}

// The texts with a letter of the three languages that carries a mark (or is one of Æ, Ø) whose
// ink does not stand inside the line their control gives them: a control lower than the
// face's line, or a letter reaching above the line's ascent.
QStringList cutTexts(QWidget *window)
{
    static const QRegularExpression marked(QStringLiteral("[ÆØÅÄÖÜÉæøåäöüé]"));
    QStringList cut;
    const auto check = [&](QWidget *w, const QString &text, int room) {
        if (!w->isVisible() || !text.contains(marked))
            return;
        const QFontMetrics metrics(w->font());
        const QRect ink = metrics.tightBoundingRect(QString(text).remove(u'&'));
        if (room < metrics.height() || -ink.top() > metrics.ascent())
            cut << QStringLiteral("%1/%2 \"%3\": room %4, line %5, ink %6 above, ascent %7")
                       .arg(window->objectName(), w->objectName(), text)
                       .arg(room)
                       .arg(metrics.height())
                       .arg(-ink.top())
                       .arg(metrics.ascent());
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (auto *l = qobject_cast<QLabel *>(w))
            check(l, l->text(), l->contentsRect().height());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            check(b, b->text(), b->height());
        else if (auto *c = qobject_cast<QComboBox *>(w))
            check(c, c->currentText(), c->height());
        else if (auto *t = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < t->count(); ++i)
                check(t, t->tabText(i), t->tabRect(i).height());
        }
    }
    return cut;
}

// Answers every box with Cancel, or an input box with the next of the answers given, and keeps
// what each said.
class BoxRecorder : public Dialogs
{
public:
    BoxRecorder() : m_previous(setDialogs(this)) {}
    ~BoxRecorder() override { setDialogs(m_previous); }
    Answer msgBox(const QString &text, Buttons, const QString &title) override
    {
        said << text << title;
        return Answer::Cancel;
    }
    std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                    const QString &) override
    {
        said << prompt << title;
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    }
    void beep() override {}
    QStringList said;
    QStringList answers;

private:
    Dialogs *m_previous;
};

// Texts the program is given in English, which stay as given in every language.
const QStringList givenInEnglish = {
    "&Language Table", "&System Info...", "OK", "Cancel", "Login",
    "User ID:", "Password:", "Machine ID:", "GSM Key PC system", "False", "Reset ADMIN",
    // The key-unit window's delete question keeps this title in every language.
    "DELETE KEY",
    // The about and splash windows' own notices.
    "This program is provided as it is. Keep a backup copy of the database.",
    "Operator program for GSM key units",
    "Registers key units, users and SMS in one shared database."};

// Texts that read alike in the three languages.
const QStringList alikeInTheThree = {"Om Portiva", "Portiva3", "Status",    "ID", "SMS",
                                     "KEY",        "Modem",    "Saldo",     "NY", "Com Port",
                                     "AT",         "Port",     "Init Modem"};

// Danish words spelt as the Norwegian ones.
const QStringList alikeInDanish = {
    "Alle",
    "Aktive",
    "Passive",
    "Registrer ADMIN",
    "N - Normal, L - Låst, O - Oppe",
    "Sender SMS",
    "SMS 17 SENDT",
    "Nummer: 3\nFra  : +4790000011\nNavn: Ola\n24/12/31,10:00:00\n\nHei"};

// One column of a query's rows, as texts (a Null as "").
QStringList firstColumn(const std::shared_ptr<Connection> &c, const QString &sql, int column = 0)
{
    const auto rows = Recordset::open(c, sql);
    QStringList out;
    for (int r = 0; r < rows->rowCount(); ++r)
        out << rows->cell(r, column).toString();
    return out;
}

bool hasLetter(const QString &text)
{
    for (const QChar c : text) {
        if (c.isLetter())
            return true;
    }
    return false;
}

} // namespace

class LanguageScanTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    TestDatabase m_db;
    QSet<QString> m_data; // every text the database holds, and its column names
    QStringList m_cut;    // texts whose marks their control cuts, in every session

    // The texts the database gives: its column names and the values of its rows, which the
    // windows show as they are stored (a building, a status, an account).
    void readData()
    {
        auto c = m_db.connection();
        const QStringList tables = firstColumn(
            c, "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name "
               "<> 'TBLLanguage'");
        for (const QString &table : tables) {
            const QStringList columns =
                firstColumn(c, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table), 1);
            for (const QString &column : columns) {
                m_data.insert(column.toLower());
                for (const QString &v : firstColumn(c, QStringLiteral("SELECT DISTINCT \"%1\" FROM "
                                                                      "\"%2\"")
                                                           .arg(column, table)))
                    m_data.insert(v.trimmed().toLower());
            }
        }
    }

    // Whether the text shown there is a text of that language, one the database gives (an
    // entry, a tab or a heading may be stored data or a column's name) or one given as it is.
    bool acknowledged(const QString &key, const QString &text, const QString &code,
                      const QSet<QString> &ownColumn) const
    {
        static const QRegularExpression dataPlace(QStringLiteral(":(item|tab|heading)\\d+$"));
        static const QRegularExpression trailingNumber(QStringLiteral("[+\\d]+$"));
        QString bare = text.trimmed();
        if (bare.startsWith(u'[') && bare.endsWith(u']'))
            bare = bare.mid(1, bare.size() - 2);
        if (dataPlace.match(key).hasMatch() && m_data.contains(bare.toLower()))
            return true;
        // A row's text with a number after it ("Send SMS til :+4791000001").
        if (ownColumn.contains(QString(text).remove(trailingNumber)))
            return true;
        return !hasLetter(text) || ownColumn.contains(text) || text.startsWith(u'/') ||
               givenInEnglish.contains(text) || alikeInTheThree.contains(text) ||
               (code == QLatin1String("45") && alikeInDanish.contains(text)) ||
               text.startsWith(QLatin1String("Record: ")) ||
               text.startsWith(QLatin1String("Version ")) ||
               text == QCoreApplication::applicationName();
    }

    // What the boxes say that the operator's first steps bring up, each answered Cancel.
    Texts boxesOf(frmMain &main)
    {
        // The network modem's host and port are answered, so that its question is asked too.
        const QList<std::tuple<QString, QStringList, std::function<void()>>> steps = {
            {"register nothing", {}, [&] { main.CommandRegistrerBruker->click(); }},
            {"remove nothing", {}, [&] { main.CommandSlettBruker->click(); }},
            {"SMS to the door", {}, [&] { main.CmdSMSDoor->click(); }},
            {"SMS to nobody", {}, [&] { main.CommandSendSMS->click(); }},
            {"other port", {}, [&] { main.mnuComPortComOther->trigger(); }},
            {"network modem", {"127.0.0.1", "23"}, [&] { main.mnuComPortWinsock->trigger(); }},
            {"compact", {}, [&] { main.mnuFileCompactDatabase->trigger(); }},
            {"help",
             {},
             [&] {
                 main.HelpFile = m_dir.filePath(QStringLiteral("none.html"));
                 main.mnuHelpHelp->trigger();
             }},
            {"key unit commands", {}, [&] { keyUnitCommands(main); }},
            {"record deletions", {}, [&] { recordDeletions(main); }}};
        Texts texts;
        for (const auto &[name, answers, step] : steps) {
            BoxRecorder boxes;
            boxes.answers = answers;
            step();
            for (int i = 0; i < boxes.said.size(); ++i)
                addText(texts, QStringLiteral("box %1 %2").arg(name).arg(i), boxes.said[i]);
        }
        return texts;
    }

    // What the modem dialogue writes into the status bar's panels and the status box as it
    // works, and the received message as the main window shows it.
    static Texts statusLines()
    {
        return {{"status/ready", readyForMessagesText()},
                {"status/receiving", receivingMessagesText()},
                {"status/report", receivingReportText()},
                {"status/received", messageReceivedText(3)},
                {"status/sending", sendingText()},
                {"status/sent", sentText(QStringLiteral("17"))},
                {"status/send error", sendErrorText()},
                {"status/timeout", sendTimeoutText()},
                {"status/not stored", resultNotStoredText(QStringLiteral("disk I/O error"))},
                {"status/connecting", connectingText(QStringLiteral("127.0.0.1"), "23")},
                {"status/connected", connectedText()},
                {"status/disconnected", disconnectedText()},
                {"status/winsock", winsockErrorText(10061, QStringLiteral("refused"))},
                {"status/telnet port", telnetPortText()},
                {"status/phone display",
                 phoneDisplayText("3", "+4790000011", "24/12/31,10:00:00", "Hei", "Ola")}};
    }

    // Every send button of the properties window, on the unit in view.
    void keyUnitCommands(frmMain &main)
    {
        const QWidgetList before = QApplication::topLevelWidgets();
        main.mnuDatafrmKeyOppsett->trigger();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (before.contains(w) || !w->isVisible())
                continue;
            for (QPushButton *b : w->findChildren<QPushButton *>()) {
                if (b->objectName().startsWith(QLatin1String("Command1(")))
                    b->click();
            }
            w->close();
        }
    }

    // Deleting a catalogue entry that holds rights, and a key unit (asked first).
    void recordDeletions(frmMain &main)
    {
        for (QAction *opener : {main.mnuDatafrmKatalog, main.mnuDatafrmKey}) {
            const QWidgetList before = QApplication::topLevelWidgets();
            opener->trigger();
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (before.contains(w) || !w->isVisible())
                    continue;
                if (auto *del = w->findChild<QPushButton *>(QStringLiteral("cmdDelete")))
                    del->click();
                w->close();
            }
        }
    }

    // One session from its start: the main window and every window its menus open, each read
    // and closed again, and the about and splash windows.
    Texts session(const QString &code)
    {
        setPhraseLanguage(code);
        AppState state;
        state.DBPath = m_db.path();
        state.CountryCode = code;
        state.CurrentUserName = QStringLiteral("Forvaltermann");
        state.CurrentSecurityLevel = QStringLiteral("6");
        state.CurrentComputerName = QStringLiteral("PC-TEST");
        Settings settings(m_dir.filePath(QStringLiteral("settings%1.ini").arg(code)));
        settings.setText(QStringLiteral("CountryCode"), code);
        frmMain main(state);
        main.setSettings(&settings);
        main.Form_Load();
        main.show();
        QCoreApplication::processEvents();
        Texts texts = textsOf(&main);
        m_cut << cutTexts(&main);
        const QList<QAction *> openers = {
            main.mnuDatafrmKatalog,    main.mnuDatafrmKey,       main.mnuDatafrmKeyLogg,
            main.mnuDatafrmKeyOppsett, main.mnuDatafrmPassWords, main.mnuFilePrintBrukere,
            main.mnuFilePrintKatalog,  main.mnuFilePrintKEY,     main.mnuFilePrintLogg,
            main.mnuSMSReceived,       main.mnuSMSSent,          main.mnuSMSUnSent};
        for (QAction *opener : openers) {
            const QWidgetList before = QApplication::topLevelWidgets();
            opener->trigger();
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (before.contains(w) || !w->isVisible())
                    continue;
                QCoreApplication::processEvents();
                m_cut << cutTexts(w);
                const Texts own = textsOf(w);
                for (auto it = own.cbegin(); it != own.cend(); ++it)
                    texts.insert(opener->objectName() + u'>' + it.key(), it.value());
                w->close();
            }
        }
        texts.insert(boxesOf(main));
        texts.insert(statusLines());
        for (QDialog *d : std::initializer_list<QDialog *>{new frmAbout, new frmSplash}) {
            d->show();
            texts.insert(textsOf(d));
            delete d;
        }
        main.close();
        return texts;
    }

private slots:
    void initTestCase()
    {
        m_db.addDemoData();
        readData();
    }

    void cleanupTestCase() { setPhraseLanguage(QStringLiteral("47")); }

    void noTextIsNorwegianOnly()
    {
        ScriptedDialogs dialogs;
        const Texts norwegian = session(QStringLiteral("47"));
        QStringList found;
        for (const QString &code : {QStringLiteral("45"), QStringLiteral("46")}) {
            const QStringList column = firstColumn(
                m_db.connection(),
                QStringLiteral("SELECT %1 FROM TBLLanguage").arg(LanguageTable::columnFor(code)));
            const QSet<QString> own(column.cbegin(), column.cend());
            const Texts other = session(code);
            for (auto it = other.cbegin(); it != other.cend(); ++it) {
                if (norwegian.value(it.key()) == it.value() &&
                    !acknowledged(it.key(), it.value(), code, own))
                    found << code + u' ' + it.key() + QStringLiteral(" = ") + it.value();
            }
        }
        for (const QString &f : found)
            qDebug().noquote() << f;
        QCOMPARE(found.size(), 0);
        // The three sessions' windows show every letter whole.
        for (const QString &c : m_cut)
            qDebug().noquote() << c;
        QCOMPARE(m_cut.size(), 0);
    }
};

QTEST_MAIN(LanguageScanTest)
#include "tst_languagescan.moc"
