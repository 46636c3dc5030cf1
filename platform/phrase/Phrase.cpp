/*
 * Keeps the language of the program's own texts as one process-wide column name and answers every
 * text from it. setPhraseLanguage maps a country code to a column, falling back to Norsk, stores
 * it, then swaps Qt's own translator to that column's locale. phrase, phraseLocale and the button
 * texts read the stored column on each call, so a switch shows in the next text asked for.
 */
#include "platform/phrase/Phrase.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace portiva
{

namespace
{

QString &chosenColumn()
{
    // Starts as Norsk, so texts asked for before any setPhraseLanguage come out Norwegian.
    static QString column = QStringLiteral("Norsk");
    return column;
}

QString localeOf(const QString &column)
{
    if (column == QLatin1String("Dansk"))
        return QStringLiteral("da");
    if (column == QLatin1String("Svensk"))
        return QStringLiteral("sv");
    return QStringLiteral("nb");
}

// Qt's own words (the print and file dialogs, a field's menu) in the chosen language where
// the system has Qt's catalogue of it; English where it has none. Every window hears of the
// switch, so that a window kept open can put its texts in the new language.
void followWithQtsOwnWords(const QString &column)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    static QTranslator *installed = nullptr;
    bool told = false;
    if (installed) {
        told = QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto translator = std::make_unique<QTranslator>();
    // Fails where the system has no catalogue, e.g. no qtbase_sv in Qt's translations folder; Qt's
    // words then stay English.
    if (translator->load(QStringLiteral("qtbase_") + localeOf(column),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get())) {
        installed = translator.release();
        told = true;
    }
    // Installing or removing a translator already sends LanguageChange; when neither happened, the
    // event is sent here so windows still hear of the switch.
    if (!told) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(app, &change);
    }
}

} // namespace

QString phraseColumnFor(const QString &countryCode)
{
    // Only the exact codes match; " 47" or "" gives an empty column, which setPhraseLanguage turns
    // into Norsk.
    if (countryCode.compare(QLatin1String("47"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Norsk");
    if (countryCode.compare(QLatin1String("46"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Svensk");
    if (countryCode.compare(QLatin1String("45"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Dansk");
    return QString();
}

void setPhraseLanguage(const QString &countryCode)
{
    const QString column = phraseColumnFor(countryCode);
    chosenColumn() = column.isEmpty() ? QStringLiteral("Norsk") : column;
    followWithQtsOwnWords(chosenColumn());
}

QString phraseLanguage()
{
    return chosenColumn();
}

QLocale phraseLocale()
{
    return QLocale(localeOf(chosenColumn()));
}

QString phrase(QStringView norsk, QStringView dansk, QStringView svensk)
{
    const QString &column = chosenColumn();
    if (column == QLatin1String("Dansk"))
        return dansk.toString();
    if (column == QLatin1String("Svensk"))
        return svensk.toString();
    // Any column but Dansk or Svensk gets the Norwegian text.
    return norsk.toString();
}

QString okButtonText()
{
    return QStringLiteral("OK");
}

QString cancelButtonText()
{
    return phrase(u"Avbryt", u"Annuller", u"Avbryt");
}

QString closeButtonText()
{
    return phrase(u"Lukk", u"Luk", u"Stäng");
}

QString withDetail(const QString &text, const QString &detail)
{
    // Example: withDetail("Not saved", "disk full") gives "Not saved (disk full)"; an empty detail
    // gives "Not saved".
    return detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + u')';
}

} // namespace portiva
