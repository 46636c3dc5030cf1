// The fields of the current row and the cells a grid shows, as the program reads them: Null
// stays apart from "", Booleans and dates by the column's declared type, texts as the runtime
// writes them.

#include "platform/db/DbDetail.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/db/RecordsetStore.h"

namespace portiva
{

using dbdetail::fail;

namespace
{

// One pair of brackets is stripped only when it both opens and closes the name: "[Name]" gives
// "Name", while "[Name" stays as it is.
QString bareName(const QString &name)
{
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']')))
        n = n.mid(1, n.size() - 2);
    return n;
}

} // namespace

int Recordset::fieldCount() const
{
    checkRows();
    return m_store->columnCount();
}

QString Recordset::fieldName(int index) const
{
    return m_store->fields.at(size_t(checkedIndex(index))).name;
}

// A failed first-use read or a missing store gives -1; names compare case-insensitively and the
// first match wins.
int Recordset::fieldIndex(const QString &name) const
{
    if (!readDeferredQuietly() || !m_store)
        return -1;
    const QString bare = bareName(name);
    const auto &fields = m_store->fields;
    for (int i = 0; i < int(fields.size()); ++i) {
        if (fields[size_t(i)].name.compare(bare, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int Recordset::checkedField(const QString &name) const
{
    checkRows();
    const int index = fieldIndex(name);
    if (index < 0)
        fail(unknownFieldText(name));
    return index;
}

// An out-of-range index is reported by its number as text.
int Recordset::checkedIndex(int index) const
{
    checkRows();
    if (index < 0 || index >= m_store->columnCount())
        fail(unknownFieldText(QString::number(index)));
    return index;
}

// A pending value shows only for the row under the cursor; every other row, as a grid reads it,
// shows the store.
QVariant Recordset::rawSlotValue(int slot, int column) const
{
    if (m_at == At::Row && m_pos < int(m_order.size()) && m_order[size_t(m_pos)] == slot &&
        m_pending[size_t(column)])
        return *m_pending[size_t(column)];
    return m_store->rawValue(slot, column);
}

// The value as the program reads it: Booleans and dates by the column's declared type.
QVariant Recordset::slotValue(int slot, int column) const
{
    // A Boolean column turns a stored qlonglong or double into a bool (-1 gives true); a Date
    // column turns text whose first ten characters form an ISO date into a QDate; anything else
    // comes back as stored.
    const QVariant raw = rawSlotValue(slot, column);
    if (!raw.isValid())
        return raw;
    switch (m_store->fields[size_t(column)].kind) {
    case FieldKind::Boolean:
        if (raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::Double)
            return QVariant(raw.toDouble() != 0);
        break;
    case FieldKind::Date:
        if (raw.typeId() == QMetaType::QString) {
            const QDate d = QDate::fromString(raw.toString().left(10), Qt::ISODate);
            if (d.isValid())
                return QVariant(d);
        }
        break;
    default:
        break;
    }
    return raw;
}

QVariant Recordset::value(int index) const
{
    const int column = checkedIndex(index);
    return slotValue(currentSlot(), column);
}

QVariant Recordset::value(const QString &name) const
{
    const int column = checkedField(name);
    return slotValue(currentSlot(), column);
}

bool Recordset::isNull(int index) const
{
    return !value(index).isValid();
}

bool Recordset::isNull(const QString &name) const
{
    return !value(name).isValid();
}

// The column index is not used; only the value's type chooses the form, and dates go through
// shortDateText.
QString Recordset::textOf(int, const QVariant &v) const
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::LongLong:
        return dbdetail::integerText(v.toLongLong());
    case QMetaType::Double:
        return dbdetail::numberText(v.toDouble());
    case QMetaType::QDate:
        return dbdetail::shortDateText(v.toDate());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// Null is an error here, raised with the field's name; toTextOr returns the fallback instead.
QString Recordset::toText(int index) const
{
    const QVariant v = value(index);
    if (!v.isValid())
        fail(emptyFieldText(fieldName(index)), 94);
    return textOf(index, v);
}

QString Recordset::toText(const QString &name) const
{
    return toText(checkedField(name));
}

QString Recordset::toTextOr(int index, const QString &fallback) const
{
    const QVariant v = value(index);
    return v.isValid() ? textOf(index, v) : fallback;
}

QString Recordset::toTextOr(const QString &name, const QString &fallback) const
{
    return toTextOr(checkedField(name), fallback);
}

// ---------------------------------------------------------------- grid access

// While a streamed read goes on, the rows its signals told of: the grid's rows.
int Recordset::rowCount() const
{
    // During a streamed read the count is the rows already announced, which can be fewer than
    // m_order holds.
    readDeferredQuietly();
    if (!m_open)
        return 0;
    return rowsTold();
}

// Out-of-range positions give an invalid value instead of throwing, so the grid reads them as
// Null.
QVariant Recordset::cell(int row, int column) const
{
    readDeferredQuietly();
    if (!m_open || row < 0 || row >= int(m_order.size()) || column < 0 ||
        column >= m_store->columnCount())
        return QVariant();
    return slotValue(m_order[size_t(row)], column);
}

QString Recordset::cellText(int row, int column, const QString &nullText) const
{
    const QVariant v = cell(row, column);
    return v.isValid() ? textOf(column, v) : nullText;
}

} // namespace portiva
