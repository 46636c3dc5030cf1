#include "platform/dialogs/Dialogs.h"

#include "platform/dialogs/UiLog.h"

#include <QCoreApplication>

namespace portiva
{

namespace
{

Dialogs *g_installed = nullptr;
Dialogs *g_program = nullptr;

// Where no window can show a box (a tool, a benchmark, a test that installed no script), a
// question is never taken for a yes: it is answered as its close box answers it, and the
// text is kept in the log.
class NoOperatorDialogs : public Dialogs
{
public:
    Answer msgBox(const QString &text, Buttons buttons, const QString &) override
    {
        qCWarning(lcUi).noquote() << "A box with no one to answer it:" << renderDialogText(text);
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
    std::optional<QString> inputBox(const QString &prompt, const QString &,
                                    const QString &) override
    {
        qCWarning(lcUi).noquote() << "A question with no one to answer it:"
                                  << renderDialogText(prompt);
        return std::nullopt;
    }
    void beep() override {}
};

} // namespace

QString defaultDialogTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Portiva3") : name;
}

QString renderDialogText(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

Dialogs &dialogs()
{
    static NoOperatorDialogs noOperator;
    if (g_installed)
        return *g_installed;
    return g_program ? *g_program : noOperator;
}

Dialogs *setDialogs(Dialogs *service)
{
    Dialogs *previous = g_installed;
    g_installed = service;
    return previous;
}

void setProgramDialogs(Dialogs *service)
{
    g_program = service;
}

} // namespace portiva
