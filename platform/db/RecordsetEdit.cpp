// Editing: assignments are kept apart from the rows as read until Update writes them back by
// the hidden rowid, checked against the values as read (optimistic, no lock is held).

#include "platform/db/DbDetail.h"
#include "platform/db/DbError.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/db/RecordsetStore.h"

#include <QStringList>
#include <cmath>
#include <sqlite3.h>

namespace portiva
{

using dbdetail::fail;
using dbdetail::quoteIdentifier;

namespace
{

// Steps a write of the given columns; a refused duplicate names the value that was typed for
// the column the file's rule names.
void stepNamingValue(dbdetail::Statement &statement, const QStringList &names,
                     const QVariantList &values)
{
    // The step is retried nowhere: on a DatabaseError that names a column, names and values are
    // walked in parallel and the first case-insensitive match rethrows the error carrying the
    // value typed at the same index.
    try {
        statement.step();
    } catch (const DatabaseError &e) {
        // An error naming no column skips the search entirely, as does a name that matches none of
        // the written columns.
        for (qsizetype i = 0; i < names.size() && !e.column().isEmpty(); ++i) {
            if (names.at(i).compare(e.column(), Qt::CaseInsensitive) == 0)
                throw e.namingValue(values.at(i));
        }
        // With no match the original exception is rethrown unchanged, not a copy.
        throw;
    }
}

// Bool is not listed, so the converters below test Bool first and treat it as a truth value, not
// as a number.
bool isIntegerType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isRealType(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

bool isDateType(int type)
{
    return type == QMetaType::QDate || type == QMetaType::QDateTime;
}

// Two invalid values count as equal and an invalid one never equals a valid one; otherwise the
// type id must match too, so a qlonglong 1 and a double 1.0 count as different.
bool sameRaw(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.typeId() == b.typeId() && a == b;
}

// Only whole values within about ±9.2e18, which fits a qlonglong, pass: 3.0 gives 3, while 2.5 or
// 1e19 gives an invalid value that converted() reports as a mismatch.
QVariant wholeNumber(double v)
{
    if (v != std::floor(v) || std::fabs(v) > 9.2e18)
        return QVariant();
    return QVariant(qlonglong(v));
}

QVariant boolRaw(bool b)
{
    // A true value is stored as -1 and a false one as 0, both as qlonglong.
    return QVariant(qlonglong(b ? -1 : 0));
}

// A QDateTime loses its time part; the stored form is ISO text.
QVariant dateRaw(const QVariant &v)
{
    const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
    return QVariant(d.toString(QStringLiteral("yyyy-MM-dd")));
}

// Bool becomes "True"/"False", numbers go through the dbdetail text helpers, byte arrays are
// decoded as UTF-8, and anything else uses toString.
QVariant textRaw(const QVariant &v)
{
    const int type = v.typeId();
    if (type == QMetaType::Bool)
        return QVariant(v.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
    if (isIntegerType(type))
        return QVariant(dbdetail::integerText(v.toLongLong()));
    if (isRealType(type))
        return QVariant(dbdetail::numberText(v.toDouble()));
    if (type == QMetaType::QByteArray)
        return QVariant(QString::fromUtf8(v.toByteArray()));
    return QVariant(v.toString());
}

// Text is first read as a plain integer after trimming (" 42 " gives 42); failing that, readNumber
// is tried and the result is kept only if whole; every other type is a mismatch.
QVariant integerRaw(const QVariant &v)
{
    const int type = v.typeId();
    if (type == QMetaType::Bool)
        return boolRaw(v.toBool());
    if (isIntegerType(type))
        return QVariant(v.toLongLong());
    if (isRealType(type))
        return wholeNumber(v.toDouble());
    if (type == QMetaType::QString) {
        bool ok = false;
        const qlonglong n = QStringView(v.toString()).trimmed().toLongLong(&ok);
        if (ok)
            return QVariant(n);
        double d = 0;
        if (dbdetail::readNumber(v.toString(), &d))
            return wholeNumber(d);
    }
    return QVariant();
}

// Any nonzero number is true; text accepts "True" or "False" in any case after trimming (" false "
// gives 0), then numeric text by its value.
QVariant booleanRaw(const QVariant &v)
{
    const int type = v.typeId();
    if (type == QMetaType::Bool)
        return boolRaw(v.toBool());
    if (isIntegerType(type) || isRealType(type))
        return boolRaw(v.toDouble() != 0);
    if (type == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return boolRaw(true);
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return boolRaw(false);
        double d = 0;
        if (dbdetail::readNumber(t, &d))
            return boolRaw(d != 0);
    }
    return QVariant();
}

// Kinds not named in converted() keep reals as double and byte arrays as they are, and store dates
// as ISO text.
QVariant otherRaw(const QVariant &v)
{
    const int type = v.typeId();
    if (type == QMetaType::Bool)
        return boolRaw(v.toBool());
    if (isIntegerType(type))
        return QVariant(v.toLongLong());
    if (isRealType(type))
        return QVariant(v.toDouble());
    if (isDateType(type))
        return dateRaw(v);
    if (type == QMetaType::QByteArray)
        return v;
    return QVariant(v.toString());
}

} // namespace

// The value as the column stores it; an invalid result of a non-null input is a mismatch.
QVariant Recordset::converted(int column, const QVariant &value) const
{
    // Null or invalid input always becomes SQL NULL and is never a mismatch.
    if (!value.isValid() || value.isNull())
        return QVariant();
    const FieldInfo &field = m_store->fields[size_t(column)];
    const int type = value.typeId();
    QVariant raw;
    switch (field.kind) {
    case FieldKind::Text:
        // Validity texts are written by their own rule, never from a date value.
        if (!isDateType(type))
            raw = textRaw(value);
        break;
    case FieldKind::Integer:
        if (!isDateType(type))
            raw = integerRaw(value);
        break;
    case FieldKind::Boolean:
        raw = booleanRaw(value);
        break;
    // A string is accepted when its first ten characters form an ISO date, and it is stored whole,
    // including anything after them.
    case FieldKind::Date:
        if (isDateType(type))
            raw = dateRaw(value);
        else if (type == QMetaType::QString &&
                 QDate::fromString(value.toString().left(10), Qt::ISODate).isValid())
            raw = value.toString();
        break;
    default:
        raw = otherRaw(value);
        break;
    }
    // Any kind that left raw invalid for a non-null input throws with the field's type text.
    if (!raw.isValid())
        fail(fieldTypeText(field.name), 13);
    return raw;
}

void Recordset::setValue(const QString &name, const QVariant &value)
{
    setValue(checkedField(name), value);
}

// The value is converted, and may throw, only after the open, index and read-only checks, so a
// refused value leaves the pending edits untouched.
void Recordset::setValue(int index, const QVariant &value)
{
    checkOpen();
    const int column = checkedIndex(index);
    if (isReadOnly())
        fail(readOnlyRowsText());
    const int slot = currentSlot();
    const QVariant raw = converted(column, value);
    auto &pending = m_pending[size_t(column)];
    // Assigning the value as read clears the entry instead of storing it: a column read as
    // qlonglong 5 and set to int 5 converts to qlonglong 5 and stops being pending.
    if (sameRaw(raw, m_store->rawValue(slot, column)))
        pending.reset();
    else
        pending = raw;
    // A new row stays pending whatever is assigned; an existing row is pending only while at least
    // one column still holds an assignment.
    if (!m_pendingNew) {
        m_pendingEdit = false;
        for (const auto &p : m_pending)
            m_pendingEdit = m_pendingEdit || p.has_value();
    }
    emit rowChanged(m_pos);
}

// An unknown name gives false rather than throwing, because fieldIndex returns -1.
bool Recordset::fieldChanged(const QString &name) const
{
    const int column = fieldIndex(name);
    return column >= 0 && editPending() && m_pending[size_t(column)].has_value();
}

// Nothing pending means no connection is made writable and no undo point is kept.
void Recordset::Update()
{
    checkOpen();
    if (!editPending())
        return;
    writableConnection();
    keepUndo();
    if (m_pendingNew)
        insertRow();
    else
        updateRow();
}

void Recordset::updateRow()
{
    sqlite3 *db = m_connection->checkedHandle();
    const int slot = currentSlot();
    QStringList sets, checks, names;
    QVariantList values, originals;
    // Parallel lists are built for each assigned column: its SET clause, its check, the new value
    // and the value as read.
    for (int c = 0; c < int(m_pending.size()); ++c) {
        if (!m_pending[size_t(c)])
            continue;
        names << m_store->fields[size_t(c)].origin;
        const QString column = quoteIdentifier(m_store->fields[size_t(c)].origin);
        sets << column + QStringLiteral(" = ?");
        // IS treats NULL as equal to NULL, and BINARY makes text compare exactly, so the check
        // matches only the very value that was read.
        checks << column + QStringLiteral(" IS ? COLLATE BINARY");
        values << *m_pending[size_t(c)];
        originals << m_store->rawValue(slot, c);
    }
    // Only the assigned columns are checked: another workstation's change to other columns of
    // the row is neither an error nor overwritten.
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ? AND %3")
                            .arg(quoteIdentifier(m_table), sets.join(QStringLiteral(", ")),
                                 checks.join(QStringLiteral(" AND ")));
    dbdetail::Statement statement(db, sql);
    // The bind order follows the placeholders: with a and b assigned, the values are newA, newB,
    // rowid, oldA, oldB.
    statement.bind(values + QVariantList{m_store->rowids.at(slot)} + originals);
    stepNamingValue(statement, names, values);
    // No changed row means the row is gone or an assigned column no longer holds what was read;
    // the throw leaves the store and the pending values as they were.
    if (sqlite3_changes(db) != 1)
        throw conflictFailure(databaseFile(db));
    detach();
    // The store is written only once the database has accepted the change, and every pending entry
    // is then cleared.
    for (int c = 0; c < int(m_pending.size()); ++c) {
        if (m_pending[size_t(c)])
            m_store->setFromValue(slot, c, *m_pending[size_t(c)]);
        m_pending[size_t(c)].reset();
    }
    m_pendingEdit = false;
    emit rowChanged(m_pos);
}

void Recordset::insertRow()
{
    sqlite3 *db = m_connection->checkedHandle();
    const int slot = currentSlot();
    QStringList columns, marks, names;
    QVariantList values;
    for (int c = 0; c < int(m_pending.size()); ++c) {
        if (!m_pending[size_t(c)])
            continue;
        names << m_store->fields[size_t(c)].origin;
        columns << quoteIdentifier(m_store->fields[size_t(c)].origin);
        marks << QStringLiteral("?");
        values << *m_pending[size_t(c)];
    }
    // A new row with nothing assigned is inserted with all of its column defaults.
    const QString sql =
        columns.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(m_table))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoteIdentifier(m_table), columns.join(QStringLiteral(", ")),
                       marks.join(QStringLiteral(", ")));
    dbdetail::Statement statement(db, sql);
    statement.bind(values);
    stepNamingValue(statement, names, values);
    // The rowid is taken straight after the step on the same handle, before any other statement
    // runs on it.
    const qint64 rowid = sqlite3_last_insert_rowid(db);
    detach();
    // The slot needs its rowid so that later Update, Resync and Delete calls can address the row.
    m_store->rowids[slot] = rowid;
    for (int c = 0; c < int(m_pending.size()); ++c) {
        if (m_pending[size_t(c)])
            m_store->setFromValue(slot, c, *m_pending[size_t(c)]);
        m_pending[size_t(c)].reset();
    }
    m_pendingNew = false;
    // The generated ID and the column defaults show only when the row is read back.
    rereadSlot(slot, rowid);
    emit rowChanged(m_pos);
}

// Every field is selected by its origin column for the rowid; false means no such row exists any
// more, and the slot is then left as it was.
bool Recordset::rereadSlot(int slot, qint64 rowid)
{
    QStringList columns;
    for (const FieldInfo &f : m_store->fields)
        columns << quoteIdentifier(f.origin);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                            .arg(columns.join(QStringLiteral(", ")), quoteIdentifier(m_table));
    dbdetail::Statement statement(m_connection->checkedHandle(), sql);
    statement.bind({rowid});
    if (!statement.step())
        return false;
    for (int c = 0; c < m_store->columnCount(); ++c)
        m_store->setFromColumn(m_store->cellRef(slot, c), statement.get(), c);
    return true;
}

// Only the current position leaves m_order; the slot itself stays in the store.
void Recordset::removeNewRow()
{
    const int row = m_pos;
    emit rowAboutToBeRemoved(row);
    m_order.erase(m_order.begin() + row);
    m_pendingNew = false;
    m_pending.assign(m_pending.size(), std::nullopt);
    emit rowRemoved(row);
}

void Recordset::dropPending()
{
    if (m_pendingNew) {
        const int row = m_pos;
        removeNewRow();
        // Moves go on from where the unwritten row stood.
        m_at = At::Deleted;
        m_pos = row;
    } else if (m_pendingEdit) {
        m_pending.assign(m_pending.size(), std::nullopt);
        m_pendingEdit = false;
        emit rowChanged(m_pos);
    }
}

// Any unwritten new row or edit is dropped first; then one slot is appended to the store and to
// the end of the order, and the cursor moves onto it.
void Recordset::AddNew()
{
    checkOpen();
    if (isReadOnly())
        fail(readOnlyRowsText());
    dropPending();
    // The place is taken after dropPending, so if an earlier new row was just dropped,
    // CancelUpdate returns to the Deleted gap it left.
    m_beforeNewAt = m_at;
    m_beforeNewPos = m_pos;
    detach();
    m_store->appendSlot(0);
    const int slot = m_store->slotCount() - 1;
    const int row = int(m_order.size());
    emit rowAboutToBeInserted(row);
    m_order.push_back(slot);
    m_pending.assign(m_pending.size(), std::nullopt);
    m_pendingNew = true;
    emit rowInserted(row);
    moveTo(At::Row, row);
}

// When nothing is pending this does nothing at all.
void Recordset::CancelUpdate()
{
    checkOpen();
    if (m_pendingNew) {
        removeNewRow();
        moveTo(m_beforeNewAt, m_beforeNewPos);
    } else if (m_pendingEdit) {
        dropPending();
    }
}

// A pending new row is cancelled and counts as success; a read-only set only drops its edits, and
// nothing is reread.
bool Recordset::Resync()
{
    checkOpen();
    if (m_pendingNew) {
        CancelUpdate();
        return true;
    }
    dropPending();
    if (isReadOnly())
        return true;
    const int slot = currentSlot();
    keepUndo();
    detach();
    if (rereadSlot(slot, m_store->rowids.at(slot))) {
        emit rowChanged(m_pos);
        return true;
    }
    // The row no longer exists: it leaves the order, the cursor becomes a Deleted gap and false is
    // returned.
    const int row = m_pos;
    emit rowAboutToBeRemoved(row);
    m_order.erase(m_order.begin() + row);
    m_at = At::Deleted;
    emit rowRemoved(row);
    emit currentChanged();
    return false;
}

// An unwritten new row is only cancelled; nothing is written to the database.
void Recordset::Delete()
{
    checkOpen();
    if (m_pendingNew) {
        CancelUpdate();
        return;
    }
    if (isReadOnly())
        fail(readOnlyRowsText());
    const int slot = currentSlot();
    dropPending();
    sqlite3 *db = writableConnection()->checkedHandle();
    keepUndo();
    // Unlike updateRow, every column is checked, so a change to any column by another writer makes
    // the delete a conflict.
    QStringList checks;
    QVariantList params{m_store->rowids.at(slot)};
    for (int c = 0; c < m_store->columnCount(); ++c) {
        const QString column = quoteIdentifier(m_store->fields[size_t(c)].origin);
        checks << column + QStringLiteral(" IS ? COLLATE BINARY");
        params << m_store->rawValue(slot, c);
    }
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE rowid = ? AND %2")
                            .arg(quoteIdentifier(m_table), checks.join(QStringLiteral(" AND ")));
    dbdetail::Statement statement(db, sql);
    statement.bind(params);
    statement.step();
    if (sqlite3_changes(db) != 1)
        throw conflictFailure(databaseFile(db));
    // The rows as read stay untouched (other sets may share them); the slot only leaves this
    // set's order.
    const int row = m_pos;
    emit rowAboutToBeRemoved(row);
    m_order.erase(m_order.begin() + row);
    // The slot stays current as a gap, so MoveNext reaches the row that followed it.
    m_at = At::Deleted;
    emit rowRemoved(row);
    emit currentChanged();
}

} // namespace portiva
