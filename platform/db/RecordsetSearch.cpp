// Find: texts match without regard to case, dates and numbers by their values. (The sort is
// in RecordsetSort.cpp.)

#include "platform/db/DbDetail.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/db/RecordsetStore.h"

#include <QRegularExpression>

namespace portiva
{

using dbdetail::fail;

// What a find compares against, worked out once per search.
struct FindTarget {
    bool numeric = false;
    double number = 0;
    QString text;
    QDate date;
};

// Compares the cell at slot and column with target. On the cursor's row, a value assigned to that
// column but not yet saved counts instead of the stored cell, as the field itself shows it.
bool Recordset::matches(int slot, int column, const FindTarget &target) const
{
    const bool numeric = target.numeric;
    const double number = target.number;
    const QString &text = target.text;
    const QDate &date = target.date;
    const FieldKind kind = m_store->fields[size_t(column)].kind;
    // True only when the cursor stands on a row, that row's slot is slot, and column holds an
    // assigned value.
    const bool current = m_at == At::Row && m_pos < int(m_order.size()) &&
                         m_order[size_t(m_pos)] == slot && m_pending[size_t(column)];
    QVariant pendingRaw;
    Cell c;
    if (current) {
        // The current row's assigned value counts, as the field itself shows it.
        pendingRaw = *m_pending[size_t(column)];
        // A one-row scratch store with the same fields converts the assigned value as storing it
        // would, so it matches the way a saved value would.
        RecordsetStore scratch;
        scratch.fields = m_store->fields;
        scratch.appendSlot(0);
        scratch.setFromValue(0, column, pendingRaw);
        c = scratch.cell(0, column);
        // A non-text assigned value falls through to the switch below and is compared like a
        // stored cell.
        if (c.type == CellType::Text) {
            const QStringView v = scratch.textOf(c);
            if (kind == FieldKind::Date) {
                const QDate d = QDate::fromString(v.left(10), Qt::ISODate);
                if (d.isValid() && date.isValid())
                    return d == date;
            }
            return dbdetail::compareNoCase(v, text) == 0;
        }
    } else {
        c = m_store->cell(slot, column);
    }
    switch (c.type) {
    case CellType::Integer:
    case CellType::Real: {
        double v = c.type == CellType::Integer ? double(c.integer) : c.real;
        // A Boolean field counts any non-zero value as true, stored 1 or -1 alike. A numeric
        // target compares as -1 or 0; otherwise the cell is compared by the text True or False.
        if (kind == FieldKind::Boolean) {
            if (numeric)
                return (v != 0 ? -1.0 : 0.0) == (number != 0 ? -1.0 : 0.0);
            return dbdetail::compareNoCase(v != 0 ? u"True" : u"False", text) == 0;
        }
        if (numeric)
            return v == number;
        // A target that is not a number is compared with the number's shown text instead.
        const QString shown = c.type == CellType::Integer ? dbdetail::integerText(c.integer)
                                                          : dbdetail::numberText(c.real);
        return dbdetail::compareNoCase(shown, text) == 0;
    }
    case CellType::Text: {
        const QStringView v = m_store->textOf(c);
        // The first ten characters are read as an ISO date, so a stored time after the date is
        // ignored.
        if (kind == FieldKind::Date) {
            const QDate d = QDate::fromString(v.left(10), Qt::ISODate);
            if (d.isValid()) {
                if (date.isValid())
                    return d == date;
                // A text target that is no date still matches the date's short date text, compared
                // without regard to case.
                if (dbdetail::compareNoCase(dbdetail::shortDateText(d), text) == 0)
                    return true;
            }
        }
        // No trimming: a stored trailing blank is part of the value.
        return dbdetail::compareNoCase(v, text) == 0;
    }
    default:
        return false;
    }
}

// Searches from the current row, moved skip rows on in the search direction, and stops at the
// first match.
bool Recordset::find(const QString &column, const QVariant &value, int skip, Direction direction)
{
    checkOpen();
    const int col = checkedField(column);
    const int n = int(m_order.size());
    const bool forward = direction == Direction::Forward;
    // Already past the end in the search direction, or an empty set whose row was not deleted,
    // gives false without moving the cursor.
    const bool atEnd = forward ? (m_at == At::Eof || (n == 0 && m_at != At::Deleted))
                               : (m_at == At::Bof || (n == 0 && m_at != At::Deleted));
    if (atEnd)
        return false;
    int start;
    // Forward from row 3 with skip 1 starts at row 4. Backward after a delete at position 5 starts
    // at row 4.
    if (forward)
        start = (m_at == At::Bof ? 0 : m_pos) + skip;
    else
        start = (m_at == At::Eof ? n - 1 : m_pos - (m_at == At::Deleted ? 1 : 0)) - skip;

    int found = -1;
    // An invalid or null value matches nothing, so the cursor goes past the end.
    if (value.isValid() && !value.isNull()) {
        FindTarget target;
        const int type = value.typeId();
        if (type == QMetaType::Bool) {
            target.numeric = true;
            // Booleans search as -1 or 0, the way Boolean fields compare.
            target.number = value.toBool() ? -1 : 0;
            target.text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        } else if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
            target.date = type == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
            target.text = dbdetail::shortDateText(target.date);
        } else if (type == QMetaType::QString) {
            target.text = value.toString();
            // A text that reads as a number also matches numeric cells by their value.
            target.numeric = dbdetail::readNumber(target.text, &target.number);
        } else if (type == QMetaType::QByteArray) {
            target.text = QString::fromUtf8(value.toByteArray());
        } else {
            bool ok = false;
            target.number = value.toDouble(&ok);
            target.numeric = ok;
            target.text = ok ? dbdetail::numberText(target.number) : value.toString();
        }
        for (int i = start; i >= 0 && i < n; i += forward ? 1 : -1) {
            if (matches(m_order[size_t(i)], col, target)) {
                found = i;
                break;
            }
        }
    }
    if (found >= 0) {
        // An assigned value is kept only when the match is the row it belongs to.
        if (!(m_at == At::Row && m_pos == found))
            dropPending();
        moveTo(At::Row, found);
        return true;
    }
    // With no match, the cursor stands past the end in the search direction.
    dropPending();
    moveTo(forward ? At::Eof : At::Bof, 0);
    return false;
}

bool Recordset::find(const QString &criterion)
{
    // Accepts only one comparison: a field, bracketed or a single word, then =, then a quoted text
    // with '' for a quote, or a signed decimal number. For example, [Note] = 'it''s' searches Note
    // for it's.
    static const QRegularExpression form(
        QStringLiteral(
            R"(^\s*(?:\[([^\]]+)\]|(\w+))\s*=\s*(?:'((?:[^']|'')*)'|([-+]?\d+(?:\.\d+)?))\s*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = form.match(criterion);
    if (!m.hasMatch())
        fail(criterionRefusedText(criterion));
    const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    QVariant value;
    if (m.capturedStart(3) >= 0) {
        value = m.captured(3).replace(QLatin1String("''"), QLatin1String("'"));
    } else {
        // Unquoted numbers become doubles, so they search numerically.
        value = m.captured(4).toDouble();
    }
    return find(name, value, 0, Direction::Forward);
}

} // namespace portiva
