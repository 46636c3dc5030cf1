// The forms of include that reach a widget without Qt Widgets' own include path.
#if defined(PROBE_include)
#include <QtWidgets/QWidget>
#elif defined(PROBE_gui)
#include <QtGui/QColor>
#endif
#include <QString>

int logicProbe()
{
    return int(QString(QStringLiteral("logic")).size());
}
