/*
 * Turns an opening time typed by the user into a timed lock-mode command for a unit.
 * askOpeningTime shows an input box and passes each answer through normaliseOpeningTime, which
 * pads it towards hh:mm-hh:mm. checkOpeningTime then checks the digits, ranges and separators.
 * timedLockModeCommand builds the command in the form the key model takes, and the box is shown
 * again until an answer passes or the user gives up.
 */
#include "admin/KeyCommands.h"

#include "admin/CommandLanguage.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vb/Vb.h"

namespace portiva
{

using vb::Left;
using vb::Mid;

namespace
{

// The character at a 1-based position, or none past the end.
QChar at(const QString &s, int position)
{
    // Positions past the end give a null QChar, so the checks on short answers compare false
    // instead of reading out of range.
    return position >= 1 && position <= s.size() ? s.at(position - 1) : QChar();
}

bool twoDigits(const QString &part)
{
    // isDigit also accepts digits from other scripts, so the test below 128 keeps only ASCII 0 to
    // 9.
    return part.size() == 2 && part.at(0).isDigit() && part.at(1).isDigit() &&
           part.at(0).unicode() < 128 && part.at(1).unicode() < 128;
}

} // namespace

// Each step works on the result of the one before: "7-16" becomes "07-16", then "07:00-16", then
// "07:00-16:00", and "07:45-9:15" has its second hour padded to "07:45-09:15".
QString normaliseOpeningTime(const QString &answer)
{
    QString s = answer;
    if (at(s, 2) == QLatin1Char(':'))
        s = QLatin1Char('0') + s;
    if (at(s, 2) == QLatin1Char('-'))
        s = QLatin1Char('0') + s;
    if (at(s, 3) == QLatin1Char('-'))
        s = Left(s, 2) + QStringLiteral(":00") + Mid(s, 3, 10);
    if (at(s, 8) == QLatin1Char(':'))
        s = Left(s, 6) + QLatin1Char('0') + Mid(s, 7, 10);
    if (s.size() == 7)
        s = Left(s, 6) + QLatin1Char('0') + Mid(s, 7, 10);
    if (s.size() == 8)
        s += QStringLiteral(":00");
    return s;
}

// The parts at positions 1, 4, 7 and 10 are hour, minute, hour and minute. Digits are checked
// before ranges, so NotDigits is returned before OutOfRange.
OpeningTimeCheck checkOpeningTime(const QString &timeText)
{
    const QString parts[] = {Mid(timeText, 1, 2), Mid(timeText, 4, 2), Mid(timeText, 7, 2),
                             Mid(timeText, 10, 2)};
    for (const QString &part : parts) {
        // A sign or a blank is no hour: "-1" or " 7" would go to the unit as typed.
        if (!twoDigits(part))
            return OpeningTimeCheck::NotDigits;
    }
    const bool inRange = parts[0].toInt() < 24 && parts[1].toInt() < 60 && parts[2].toInt() < 24 &&
                         parts[3].toInt() < 60;
    const bool separated = at(timeText, 3) == QLatin1Char(':') &&
                           at(timeText, 6) == QLatin1Char('-') &&
                           at(timeText, 9) == QLatin1Char(':');
    return inRange && separated ? OpeningTimeCheck::Valid : OpeningTimeCheck::OutOfRange;
}

QString timedLockModeCommand(const QString &timeText, KeyModel model, int position)
{
    if (model == KeyModel::MinuteModel)
        return LockModeCommand(position, timeText);
    // The hour model takes only the two hours, so "07:00-16:00" is sent as "07-16".
    if (model == KeyModel::HourModel)
        return LockModeCommand(position,
                               Mid(timeText, 1, 2) + QLatin1Char('-') + Mid(timeText, 7, 2));
    return QString();
}

QString openingTimeExample(KeyModel model)
{
    const QString blanks(11, QLatin1Char(' '));
    return blanks +
           (model == KeyModel::HourModel ? QStringLiteral("07-16") : QStringLiteral("07:45-16:15"));
}

QString askOpeningTime(Dialogs &dialogs, KeyModel model, int position, const QString &prompt,
                       const QString &title)
{
    const QString text = prompt + QStringLiteral("\r\n\r\n") + openingTimeExample(model);
    for (;;) {
        const std::optional<QString> answer = dialogs.inputBox(text, title, QString());
        // Cancelling or leaving the box empty ends the asking with no command.
        if (!answer || answer->isEmpty())
            return QString();
        if (model != KeyModel::HourModel && model != KeyModel::MinuteModel)
            return QString();
        const QString s = normaliseOpeningTime(*answer);
        switch (checkOpeningTime(s)) {
        case OpeningTimeCheck::Valid:
            return timedLockModeCommand(s, model, position);
        // A well-formed but impossible time beeps and asks again, while a non-digit answer asks
        // again without a sound.
        case OpeningTimeCheck::OutOfRange:
            dialogs.beep();
            break;
        case OpeningTimeCheck::NotDigits:
            break;
        }
    }
}

} // namespace portiva
