#include "platform/com/ComRegistry.h"

#include "portiva/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace portiva::com
{

namespace
{

Q_LOGGING_CATEGORY(lcCom, "portiva.com")

// The registry lives in the same configuration folder as the program's settings; the folder
// earlier versions used is still read after it, so their registrations keep working.
const QString kFileName = QStringLiteral("/Portiva3/com-registry.ini");
const QString kEarlierFileName = QStringLiteral("/portiva/com-registry.ini");

QString s_lastError;

bool redirected()
{
    return !qEnvironmentVariableIsEmpty("PORTIVA_COM_REGISTRY");
}

QString userConfigDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// The per-user files in the order they are read: the current one, then the earlier folder's.
QStringList userRegistryFiles()
{
    if (redirected())
        return {userRegistryFile()};
    return {userRegistryFile(), userConfigDir() + kEarlierFileName};
}

QString classKey(const Guid &clsid, const QString &leaf)
{
    return QStringLiteral("CLSID/") + clsid.toKey() + u'/' + leaf;
}

using GetClassObjectFn = HResult (*)(const Guid &, const Guid &, void **);

} // namespace

QString userRegistryFile()
{
    if (redirected())
        return QString::fromLocal8Bit(qgetenv("PORTIVA_COM_REGISTRY"));
    return userConfigDir() + kFileName;
}

QString installationRegistryFile()
{
    if (!QCoreApplication::instance())
        return {}; // the program's folder is not known yet
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' +
                           QLatin1String(layout::ComponentDirFromProgram) + u'/' +
                           QLatin1String(layout::RegistryFileName));
}

QStringList systemRegistryFiles()
{
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    if (!dirs.isEmpty())
        dirs.removeFirst(); // the per-user location
    QStringList files;
    for (const QString &d : dirs)
        files << d + kFileName << d + kEarlierFileName;
    return files;
}

QString inprocServerFor(const Guid &clsid)
{
    const QStringList files =
        userRegistryFiles() + QStringList{installationRegistryFile()} + systemRegistryFiles();
    const QString key = classKey(clsid, QStringLiteral("InprocServer"));
    // A library that was registered and then moved or removed (a build folder, an old
    // install) must not hide the one registered after it, in the installation's file.
    QStringList gone;
    QString found, firstGone, className;
    for (const QString &f : files) {
        if (f.isEmpty() || !QFileInfo::exists(f))
            continue;
        QSettings ini(f, QSettings::IniFormat);
        const QString v = ini.value(key).toString();
        if (v.isEmpty())
            continue;
        if (QFileInfo(v).isFile()) {
            found = v;
            if (!gone.isEmpty())
                gone << QStringLiteral("using %1, registered in %2").arg(v, f);
            break;
        }
        gone << QStringLiteral("%1 names %2, which does not exist").arg(f, v);
        if (firstGone.isEmpty()) {
            firstGone = v;
            className = ini.value(classKey(clsid, QStringLiteral("Name"))).toString();
        }
    }
    if (gone.isEmpty())
        return found;
    if (found.isEmpty())
        gone << QStringLiteral("no other registration names it");
    const QString what = (className.isEmpty() ? QString() : className + u' ') + clsid.toString();
    qCWarning(lcCom, "Class %s: %s.", qPrintable(what),
              qPrintable(gone.join(QStringLiteral("; "))));
    // With nothing else registered, the load of the missing file says which file it was.
    return found.isEmpty() ? firstGone : found;
}

HResult registerServer(const ServerRegistration &reg)
{
    const QString file = userRegistryFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings ini(file, QSettings::IniFormat);
    const QString libid = reg.libid.toString();
    ini.setValue(classKey(reg.clsid, QStringLiteral("InprocServer")), reg.libraryPath);
    ini.setValue(classKey(reg.clsid, QStringLiteral("ThreadingModel")),
                 QStringLiteral("Apartment"));
    ini.setValue(classKey(reg.clsid, QStringLiteral("Name")), reg.className);
    ini.setValue(classKey(reg.clsid, QStringLiteral("TypeLib")), libid);
    const QString itf = QStringLiteral("Interface/") + reg.iid.toKey() + u'/';
    ini.setValue(itf + QStringLiteral("Name"), reg.interfaceName);
    ini.setValue(itf + QStringLiteral("NumMethods"), reg.numMethods);
    ini.setValue(itf + QStringLiteral("TypeLib"), libid);
    const QString lib = QStringLiteral("TypeLib/") + reg.libid.toKey() + u'/';
    ini.setValue(lib + QStringLiteral("Name"), reg.typeLibName);
    ini.setValue(lib + QStringLiteral("Version"), reg.typeLibVersion);
    ini.setValue(lib + QStringLiteral("Path"), reg.libraryPath);
    ini.sync();
    return ini.status() == QSettings::NoError ? S_OK_ : SELFREG_E_CLASS_;
}

HResult unregisterServer(const ServerRegistration &reg)
{
    HResult result = S_OK_;
    for (const QString &file : userRegistryFiles()) {
        if (!QFileInfo::exists(file))
            continue;
        QSettings ini(file, QSettings::IniFormat);
        const QString current =
            ini.value(classKey(reg.clsid, QStringLiteral("InprocServer"))).toString();
        // Another install's registration is never removed by this one.
        if (current.isEmpty() || current != reg.libraryPath)
            continue;
        ini.remove(QStringLiteral("CLSID/") + reg.clsid.toKey());
        ini.remove(QStringLiteral("Interface/") + reg.iid.toKey());
        ini.remove(QStringLiteral("TypeLib/") + reg.libid.toKey());
        ini.sync();
        if (ini.status() != QSettings::NoError)
            result = SELFREG_E_CLASS_;
    }
    return result;
}

QString modulePathOf(const void *address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    // dladdr gives back whatever text dlopen was called with, relative paths included.
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved))
        return QString::fromLocal8Bit(info.dli_fname);
    return QString::fromLocal8Bit(resolved);
}

HResult createInstance(const Guid &clsid, const Guid &iid, void **out)
{
    if (!out)
        return E_POINTER_;
    *out = nullptr;
    const QString path = inprocServerFor(clsid);
    if (path.isEmpty())
        return REGDB_E_CLASSNOTREG_;

    static QHash<QString, void *> loaded;
    void *handle = loaded.value(path);
    if (!handle) {
        handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *why = dlerror();
            s_lastError = why ? QString::fromLocal8Bit(why) : path;
            return E_MODULE_NOT_FOUND_;
        }
        loaded.insert(path, handle); // never closed: the library owns widgets and static state
    }
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (!getClassObject) {
        s_lastError = path + QStringLiteral(": DllGetClassObject is missing");
        return CO_E_ERRORINDLL_;
    }
    IClassFactoryLike *factory = nullptr;
    HResult hr = getClassObject(clsid, IID_IClassFactoryLike, reinterpret_cast<void **>(&factory));
    if (failed(hr) || !factory)
        return failed(hr) ? hr : E_FAIL_;
    hr = factory->createInstance(nullptr, iid, out);
    factory->release();
    return hr;
}

QString lastErrorText()
{
    return s_lastError;
}

QString describe(HResult hr)
{
    const QString code = QStringLiteral("0x") +
                         QStringLiteral("%1").arg(uint32_t(hr), 8, 16, QLatin1Char('0')).toUpper();
    switch (hr) {
    case REGDB_E_CLASSNOTREG_:
        return QStringLiteral("Class not registered (") + code + u')';
    case E_MODULE_NOT_FOUND_:
        return QStringLiteral("The component's library could not be loaded: ") + s_lastError;
    case CO_E_ERRORINDLL_:
        return QStringLiteral("Error in the component's library: ") + s_lastError;
    case E_NOINTERFACE_:
        return QStringLiteral("No such interface supported (") + code + u')';
    default:
        return QStringLiteral("Component error ") + code;
    }
}

} // namespace portiva::com
