// The component layer: identifiers, strings, registration and creation by class id.

#include "helper_gridprint.h"
#include "platform/com/ComRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <dlfcn.h>
#include <thread>

using namespace portiva::com;
using namespace portiva::gridprint;
using namespace portiva::gridprint::test;

namespace
{

const QString kServerKey = "CLSID/" + CLSID_VeskDGPrinterL.toKey() + "/InprocServer";

// The per-user and system-wide configuration folders of a user of the test's own, without the
// redirection the other tests use.
class ConfigFolders
{
public:
    ConfigFolders()
    {
        // The loop keeps each variable's value and also whether it was set at all. A variable set
        // to an empty string and an unset one differ, and the destructor restores the exact one of
        // the two.
        for (const char *name : {"PORTIVA_COM_REGISTRY", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        // With this variable unset, the registry file comes from the XDG folders below.
        // userRegistryLivesBesideTheSettings checks this by comparing userRegistryFile() with
        // config/Portiva3/com-registry.ini.
        qunsetenv("PORTIVA_COM_REGISTRY");
        // XDG_CONFIG_HOME and XDG_CONFIG_DIRS both point inside the temporary folder, so a
        // relative path starting with "config/" lands in this user's own folder and one starting
        // with "xdg/" in the system-wide one. The rows of goneLibraryFallsThrough rely on this
        // mapping.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.filePath("xdg")));
    }
    // The body runs before the members are destroyed. The environment is therefore restored while
    // the temporary folder still exists, and the folder's destructor then removes every
    // registration file written into it.
    ~ConfigFolders()
    {
        for (const Saved &s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    // This only joins names. The file or folder need not exist; registerIn and QSettings create
    // the entry when they write.
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    // Registers the class in the given file of this user's folders to library.
    void registerIn(const QString &relative, const QString &library) const
    {
        // The QSettings object writes its values out when it goes out of scope at the end of this
        // method. The file is complete by the time a caller goes on to call createPrinter.
        QSettings ini(path(relative), QSettings::IniFormat);
        ini.setValue(kServerKey, library);
        // The Name entry is written beside the library path, in the same form
        // registerWritesTheClassAndCreates reads back from a comreg registration.
        ini.setValue("CLSID/" + CLSID_VeskDGPrinterL.toKey() + "/Name", "VeskDGPrinterL");
    }
    // A missing file or key yields an invalid QVariant and so an empty string. The tests use that
    // empty result to show that an unregistration cleared the entry.
    static QString registered(const QString &file)
    {
        return QSettings(file, QSettings::IniFormat).value(kServerKey).toString();
    }

private:
    // name points at a string literal from the constructor's list. A literal has static storage,
    // so the pointer stays valid until the destructor uses it.
    struct Saved {
        const char *name;
        QByteArray value;
        bool set;
    };
    // m_dir is declared before m_saved, so it is constructed first. The constructor body can
    // therefore already use its paths.
    QTemporaryDir m_dir;
    QList<Saved> m_saved;
};

} // namespace

class TestComLayer : public QObject
{
    Q_OBJECT

    void *library() { return dlopen(TABULON_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
    // The symbol is cast to the caller's function type F. dlsym gives null when the name is
    // absent, which factoryRefusals checks before the first call.
    template <class F> F exported(const char *name)
    {
        return reinterpret_cast<F>(dlsym(library(), name));
    }

private slots:
    void guidText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        // Braced upper case and bare lower case are accepted. The rows below are refused: one hex
        // digit short, and a leading G that is not hex.
        QTest::newRow("braced") << "{F492B05B-05EC-4880-B2F9-76593A62B5EC}" << true;
        QTest::newRow("bare lower") << "f492b05b-05ec-4880-b2f9-76593a62b5ec" << true;
        QTest::newRow("short") << "{F492B05B-05EC-4880-B2F9-76593A62B5E}" << false;
        QTest::newRow("not hex") << "G492B05B-05EC-4880-B2F9-76593A62B5EC" << false;
    }
    void guidText()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        bool good = false;
        const Guid g = Guid::parse(text, &good);
        QCOMPARE(good, ok);
        if (ok) {
            QVERIFY(g == CLSID_VeskDGPrinterL);
            // toString gives the braced, upper-case form whatever casing was parsed. toKey gives
            // the same text without braces, and that is the form every settings key is built from.
            QCOMPARE(g.toString(), QStringLiteral("{F492B05B-05EC-4880-B2F9-76593A62B5EC}"));
            QCOMPARE(g.toKey(), QStringLiteral("F492B05B-05EC-4880-B2F9-76593A62B5EC"));
        }
    }

    void bstrCarriesLengthAndText()
    {
        BStr s = bstrFrom(QStringLiteral("Nøkler\u0000x"));
        // The length counts the six letters of "Nøkler", the embedded NUL and the "x", giving 8.
        // The NUL does not end the string.
        QCOMPARE(bstrLen(s), 8u);
        QCOMPARE(takeBStr(s), QStringLiteral("Nøkler\u0000x"));
        // takeBStr hands back the text and leaves the handle null.
        QVERIFY(!s);
        QCOMPARE(toQString(nullptr), QString());
    }

    void registerWritesTheClassAndCreates()
    {
        RegisteredTabulon reg;
        QVERIFY(reg.ok());
        QSettings ini(reg.registryFile(), QSettings::IniFormat);
        const QString key = "CLSID/" + CLSID_VeskDGPrinterL.toKey() + "/";
        QCOMPARE(ini.value(key + "InprocServer").toString(),
                 QFileInfo(TABULON_LIBRARY).canonicalFilePath());
        QCOMPARE(ini.value(key + "Name").toString(), QStringLiteral("VeskDGPrinterL"));
        QCOMPARE(ini.value(key + "ThreadingModel").toString(), QStringLiteral("Apartment"));
        QCOMPARE(ini.value("Interface/" + IID__VeskDGPrinterL.toKey() + "/NumMethods").toInt(), 90);

        HResult hr = E_FAIL_;
        I_VeskDGPrinterL *p = createPrinter(&hr);
        QCOMPARE(hr, S_OK_);
        QVERIFY(p);
        // out starts as a non-null value, so the next check shows that a refused interface clears
        // it rather than leaving it unchanged.
        void *out = reinterpret_cast<void *>(1);
        QCOMPARE(p->queryInterface(IID_IRecordsetLike, &out), E_NOINTERFACE_);
        QVERIFY(!out);
        QCOMPARE(p->queryInterface(IID_IErrorInfoLike, &out), S_OK_);
        // The successful query added a reference. Without this release, p->release() below would
        // not return 0 and DllCanUnloadNow would keep answering S_FALSE_.
        static_cast<IErrorInfoLike *>(out)->release();

        auto canUnload = exported<HResult (*)()>("DllCanUnloadNow");
        // S_FALSE_ while an object is alive, S_OK_ once its last reference is gone.
        QCOMPARE(canUnload(), S_FALSE_);
        QCOMPARE(p->release(), 0u);
        QCOMPARE(canUnload(), S_OK_);

        QVERIFY(RegisteredTabulon::comreg({"-u", TABULON_LIBRARY}));
        QVERIFY(!createPrinter(&hr));
        QCOMPARE(hr, REGDB_E_CLASSNOTREG_);
    }

    void missingLibraryIsReported()
    {
        RegisteredTabulon reg;
        QSettings ini(reg.registryFile(), QSettings::IniFormat);
        // The entry is pointed at a library under a folder that does not exist. sync() writes it
        // out now, because ini is still alive when createPrinter reads the file.
        ini.setValue("CLSID/" + CLSID_VeskDGPrinterL.toKey() + "/InprocServer",
                     reg.dir() + "/gone/libtabulon.so");
        ini.sync();
        HResult hr = S_OK_;
        QVERIFY(!createPrinter(&hr));
        QCOMPARE(hr, E_MODULE_NOT_FOUND_);
        QVERIFY(lastErrorText().contains("gone"));
    }

    void factoryRefusals()
    {
        auto getClassObject =
            exported<HResult (*)(const Guid &, const Guid &, void **)>("DllGetClassObject");
        QVERIFY(getClassObject);
        void *out = nullptr;
        // An unknown class id is refused before any factory is handed out.
        QCOMPARE(getClassObject(IID_IGridLike, IID_IClassFactoryLike, &out),
                 CLASS_E_CLASSNOTAVAILABLE_);
        QCOMPARE(getClassObject(CLSID_VeskDGPrinterL, IID_IClassFactoryLike, &out), S_OK_);
        auto *factory = static_cast<IClassFactoryLike *>(out);
        FakeGrid outer({});
        // Passing an outer object asks for aggregation, which the factory refuses.
        QCOMPARE(factory->createInstance(&outer, IID__VeskDGPrinterL, &out),
                 CLASS_E_NOAGGREGATION_);

        HResult fromThread = S_OK_;
        // The thread is joined before fromThread is compared, so its result is written by then.
        // Creation on any thread but this one is refused.
        std::thread([&] {
            void *o = nullptr;
            fromThread = factory->createInstance(nullptr, IID__VeskDGPrinterL, &o);
        }).join();
        QCOMPARE(fromThread, RPC_E_WRONG_THREAD_);

        QCOMPARE(factory->createInstance(nullptr, IID__VeskDGPrinterL, &out), S_OK_);
        auto *p = static_cast<I_VeskDGPrinterL *>(out);
        HResult entryFromThread = S_OK_;
        // The object itself was made on this thread, yet a call on it from another thread is
        // refused in the same way.
        std::thread([&] { entryFromThread = p->put_maxLines(3); }).join();
        QCOMPARE(entryFromThread, RPC_E_WRONG_THREAD_);
        p->release();
        factory->release();
    }

    // Registering from the library's own folder by its bare file name registers that file.
    void registerByFileNameInTheCurrentFolder()
    {
        RegisteredTabulon reg;
        const QString copy = reg.dir() + "/libtabulon-here.so";
        QVERIFY(QFile::copy(TABULON_LIBRARY, copy));
        QProcess tool;
        tool.setWorkingDirectory(reg.dir());
        // The tool gets only the bare file name. It runs in reg.dir(), so it must resolve that
        // name against its working folder.
        tool.start(QStringLiteral(PORTIVA_COMREG), {"libtabulon-here.so"});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        QSettings ini(reg.registryFile(), QSettings::IniFormat);
        QCOMPARE(ini.value("CLSID/" + CLSID_VeskDGPrinterL.toKey() + "/InprocServer").toString(),
                 QFileInfo(copy).canonicalFilePath());
    }

    // A second copy of the library must not remove the registration of the first.
    void unregisterBySecondInstallKeepsFirst()
    {
        RegisteredTabulon reg;
        QVERIFY(reg.ok());
        const QString copy = reg.dir() + "/libtabulon-copy.so";
        QVERIFY(QFile::copy(TABULON_LIBRARY, copy));
        // The unregistration names the copy's path, while the registered entry names the original.
        // The entry is kept.
        QVERIFY(RegisteredTabulon::comreg({"-u", copy}));
        QSettings ini(reg.registryFile(), QSettings::IniFormat);
        QCOMPARE(ini.value("CLSID/" + CLSID_VeskDGPrinterL.toKey() + "/InprocServer").toString(),
                 QFileInfo(TABULON_LIBRARY).canonicalFilePath());
    }

    // A registration goes beside the program's settings; the folder earlier versions wrote is
    // still read after it, and an unregistration cleans both.
    void userRegistryLivesBesideTheSettings()
    {
        ConfigFolders folders;
        const QString library = QFileInfo(TABULON_LIBRARY).canonicalFilePath();
        QVERIFY(RegisteredTabulon::comreg({TABULON_LIBRARY}));
        const QString current = folders.path("config/Portiva3/com-registry.ini");
        QCOMPARE(userRegistryFile(), current);
        QCOMPARE(ConfigFolders::registered(current), library);
        // Registering creates only the current folder. The earlier "portiva" folder is not made as
        // a side effect.
        QVERIFY(!QFileInfo::exists(folders.path("config/portiva")));

        const QString copy = folders.path("libtabulon-earlier.so");
        QVERIFY(QFile::copy(TABULON_LIBRARY, copy));
        folders.registerIn("config/portiva/com-registry.ini", copy);
        // Both files now name a library. The current file's entry wins.
        QCOMPARE(inprocServerFor(CLSID_VeskDGPrinterL), library); // the current file first
        QVERIFY(RegisteredTabulon::comreg({"-u", TABULON_LIBRARY}));
        QVERIFY(ConfigFolders::registered(current).isEmpty());
        // Once the current entry is gone, lookup falls back to the earlier folder's entry, and
        // creation below loads that copy.
        QCOMPARE(inprocServerFor(CLSID_VeskDGPrinterL), copy); // then the earlier folder's
        HResult hr = E_FAIL_;
        I_VeskDGPrinterL *p = createPrinter(&hr);
        QCOMPARE(hr, S_OK_);
        p->release();
        QVERIFY(RegisteredTabulon::comreg({"-u", copy}));
        QVERIFY(
            ConfigFolders::registered(folders.path("config/portiva/com-registry.ini")).isEmpty());
    }

    // A registered library that was moved away (a build folder, say) leaves the class to the
    // next registration that names a library that is there, and the terminal says so.
    void goneLibraryFallsThrough_data()
    {
        QTest::addColumn<QString>("gone");   // the file naming a library that is not there
        QTest::addColumn<QString>("usable"); // the file naming one that is; "" none
        QTest::newRow("user, then earlier user folder") << "config/Portiva3/com-registry.ini"
                                                        << "config/portiva/com-registry.ini";
        QTest::newRow("user, then system") << "config/Portiva3/com-registry.ini"
                                           << "xdg/Portiva3/com-registry.ini";
        QTest::newRow("earlier user folder, then earlier system folder")
            << "config/portiva/com-registry.ini"
            << "xdg/portiva/com-registry.ini";
        QTest::newRow("nothing else") << "config/Portiva3/com-registry.ini"
                                      << "";
    }
    void goneLibraryFallsThrough()
    {
        QFETCH(QString, gone);
        QFETCH(QString, usable);
        ConfigFolders folders;
        // Nothing is ever written at this path, so the registration in the "gone" file names a
        // missing library.
        const QString moved = folders.path("build/gridprint/libtabulon.so");
        folders.registerIn(gone, moved);
        const QString library = folders.path("installed/libtabulon.so");
        QDir().mkpath(folders.path("installed"));
        QVERIFY(QFile::copy(TABULON_LIBRARY, library));
        if (!usable.isEmpty())
            folders.registerIn(usable, library);

        // The expected warning is built from the exact paths and escaped, because they contain
        // regex characters such as dots. It is anchored at both ends, so the whole message must
        // match, and ignoreMessage makes the test fail if it is never printed.
        const QString said = QRegularExpression::escape(
            "Class VeskDGPrinterL " + CLSID_VeskDGPrinterL.toString() + ": " + folders.path(gone) +
            " names " + moved + ", which does not exist; " +
            (usable.isEmpty()
                 ? QString("no other registration names it.")
                 : "using " + library + ", registered in " + folders.path(usable) + "."));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + said + "$"));
        HResult hr = E_FAIL_;
        I_VeskDGPrinterL *p = createPrinter(&hr);
        // With no usable registration, creation fails and the error names the moved path from the
        // first file.
        if (usable.isEmpty()) {
            // The failure names the file that was registered.
            QCOMPARE(hr, E_MODULE_NOT_FOUND_);
            QVERIFY2(lastErrorText().contains(moved), qPrintable(lastErrorText()));
            return;
        }
        QCOMPARE(hr, S_OK_);
        QVERIFY(p);
        p->release();
    }
};

QTEST_MAIN(TestComLayer)
#include "tst_comlayer.moc"
