#include "platform/db/RowSource.h"

#include "platform/db/Connection.h"
#include "platform/db/DbTexts.h"

#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <sqlite3.h>

namespace portiva::dbdetail
{

namespace
{

// Enough for any first screen.
constexpr int firstScreenRows = 256;

// True when the query text uses a word that makes its rows something other than one base-table
// row each.
bool hasNonUpdatableWord(const QString &sql)
{
    static const QSet<QString> words = {QStringLiteral("DISTINCT"), QStringLiteral("GROUP"),
                                        QStringLiteral("UNION"),    QStringLiteral("INTERSECT"),
                                        QStringLiteral("EXCEPT"),   QStringLiteral("JOIN")};
    return hasWord(sql, words);
}

QString metaText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The fields of the statement's rows; table is the one base table they all come from, or "".
std::vector<FieldInfo> fieldsOf(sqlite3_stmt *st, QString &table)
{
    std::vector<FieldInfo> fields;
    const int columns = sqlite3_column_count(st);
    bool sameTable = columns > 0;
    for (int c = 0; c < columns; ++c) {
        FieldInfo f;
        f.name = metaText(sqlite3_column_name(st, c));
        f.declaredType = metaText(sqlite3_column_decltype(st, c));
        f.table = metaText(sqlite3_column_table_name(st, c));
        f.origin = metaText(sqlite3_column_origin_name(st, c));
        f.kind = fieldKindOf(f.declaredType);
        if (c == 0)
            table = f.table;
        if (f.table.isEmpty() || f.origin.isEmpty() || f.table != table)
            sameTable = false;
        fields.push_back(std::move(f));
    }
    if (!sameTable)
        table.clear();
    return fields;
}

// The query with the table's rowid first, prepared; none where the table is reached through an
// alias or a view, which have no such rowid: the set is read-only.
Statement keyedStatement(sqlite3 *db, const QString &sql, const QString &table, int columns)
{
    const QString text = withHiddenKey(sql, table);
    sqlite3_stmt *raw = nullptr;
    const QByteArray utf8 = text.toUtf8();
    if (!text.isEmpty() &&
        sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &raw, nullptr) == SQLITE_OK &&
        raw && sqlite3_column_count(raw) == columns + 1)
        return Statement(db, raw);
    sqlite3_finalize(raw);
    return Statement();
}

} // namespace

QString withHiddenKey(const QString &sql, const QString &table)
{
    qsizetype i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    const qsizetype keyword = 6;
    if (sql.mid(i, keyword).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0)
        return QString();
    const qsizetype after = i + keyword;
    if (after < sql.size() && (sql.at(after).isLetterOrNumber() || sql.at(after) == '_'))
        return QString();
    return sql.left(after) + QLatin1Char(' ') + quoteIdentifier(table) +
           QStringLiteral(".rowid AS \"__rowid__\", ") + sql.mid(after);
}

// ---------------------------------------------------------------- one statement

StatementRows::StatementRows(sqlite3 *db, const QString &sql, const QVariantList &params,
                             bool keyable)
    : store(std::make_shared<RecordsetStore>())
{
    Statement plain(db, sql);
    QString base;
    store->fields = fieldsOf(plain.get(), base);
    Statement withKey;
    if (!base.isEmpty() && keyable && !hasNonUpdatableWord(sql))
        withKey = keyedStatement(db, sql, base, store->columnCount());
    keyed = bool(withKey);
    m_statement = keyed ? std::move(withKey) : std::move(plain);
    m_statement.bind(params);
    table = keyed ? base : QString();
}

bool StatementRows::readFirst(RecordsetStore &into)
{
    return readRows(into, firstScreenRows, 0);
}

bool StatementRows::readMore(RecordsetStore &into, qint64 budgetNs)
{
    return readRows(into, std::numeric_limits<int>::max(), budgetNs);
}

bool StatementRows::readRest(RecordsetStore &into)
{
    return readRows(into, std::numeric_limits<int>::max(), 0);
}

bool StatementRows::readRows(RecordsetStore &into, int maxRows, qint64 budgetNs)
{
    QElapsedTimer clock;
    if (budgetNs > 0)
        clock.start();
    sqlite3_stmt *st = m_statement.get();
    const int columns = into.columnCount();
    const int first = keyed ? 1 : 0;
    for (int n = 0; n < maxRows; ++n) {
        if (!m_statement.step())
            return true;
        Cell *cells = into.appendSlot(keyed ? sqlite3_column_int64(st, 0) : 0);
        for (int c = 0; c < columns; ++c)
            into.setFromColumn(cells[c], st, c + first);
        if (budgetNs > 0 && (n & 31) == 31 && clock.nsecsElapsed() >= budgetNs)
            return false;
    }
    return false;
}

// ---------------------------------------------------------------- short reads

SlicedRows::SlicedRows(std::shared_ptr<Connection> connection, StatementRows &shape,
                       const QString &sliceSql, const QVariantList &params,
                       const QString &keyColumn, int firstRows)
    : m_connection(std::move(connection)), m_params(params), m_rows(std::max(1, firstRows))
{
    shape.close();
    keyed = shape.keyed;
    table = shape.table;
    stamp = shape.stamp;
    m_sliceSql = keyed ? withHiddenKey(sliceSql, table) : sliceSql;
    m_keyColumn = -1;
    const std::vector<FieldInfo> &fields = shape.store->fields;
    for (int c = 0; c < int(fields.size()); ++c) {
        if (fields[size_t(c)].name.compare(keyColumn, Qt::CaseInsensitive) == 0)
            m_keyColumn = c;
    }
    if (m_keyColumn < 0)
        fail(unknownFieldText(keyColumn));
}

// The first slice holds its rows whatever they take, as a read at once would (a caller may
// count on a short list being whole at once); the later ones keep to the budget.
bool SlicedRows::readFirst(RecordsetStore &into)
{
    const bool done = readSlice(into, 0);
    m_rows = firstScreenRows;
    return done;
}

bool SlicedRows::readMore(RecordsetStore &into, qint64 budgetNs)
{
    return readSlice(into, budgetNs);
}

// By one statement.
bool SlicedRows::readRest(RecordsetStore &into)
{
    m_rows = std::numeric_limits<int>::max();
    return readSlice(into, 0);
}

bool SlicedRows::readSlice(RecordsetStore &into, qint64 budgetNs)
{
    QElapsedTimer clock;
    clock.start();
    Statement st(m_connection->checkedHandle(), m_sliceSql);
    sqlite3_stmt *raw = st.get();
    const int columns = into.columnCount();
    const int first = keyed ? 1 : 0;
    const QString keyName = into.fields[size_t(m_keyColumn)].name;
    if (sqlite3_column_count(raw) != columns + first)
        fail(keyOrderRefusedText(keyName));
    QVariantList values = m_params;
    values << m_last << m_rows;
    st.bind(values);
    int read = 0;
    bool stopped = false; // at the budget, before the statement's last row
    while (!stopped && st.step()) {
        // A key that did not go up would read the same rows again, without end.
        const qint64 key = sqlite3_column_int64(raw, m_keyColumn + first);
        if (sqlite3_column_type(raw, m_keyColumn + first) != SQLITE_INTEGER || key <= m_last)
            fail(keyOrderRefusedText(keyName));
        Cell *cells = into.appendSlot(keyed ? sqlite3_column_int64(raw, 0) : 0);
        for (int c = 0; c < columns; ++c)
            into.setFromColumn(cells[c], raw, c + first);
        m_last = key;
        ++read;
        // Rows far apart in the file cost more than the last slice's: the budget holds anyway.
        stopped = budgetNs > 0 && (read & 15) == 0 && clock.nsecsElapsed() >= budgetNs;
    }
    st.finalize();
    const bool done = !stopped && read < m_rows;
    if (budgetNs > 0 && read > 0) {
        const qint64 spent = std::max<qint64>(clock.nsecsElapsed(), 1);
        m_rows = int(std::clamp<qint64>(qint64(read) * budgetNs / spent, 64, 65536));
    }
    return done;
}

} // namespace portiva::dbdetail
