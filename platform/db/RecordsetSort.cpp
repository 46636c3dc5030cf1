// The set's sort: setSort takes a sort's every step at once; setSortInSlices takes them
// between the event loop's events (SortJob.h), so that a window whose heading was clicked goes
// on answering while a million rows are sorted.

#include "platform/db/DbDetail.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/db/RecordsetStore.h"
#include "platform/db/SortJob.h"
#include "platform/db/TextOrder.h"

#include <QTimer>
#include <algorithm>

namespace portiva
{

using dbdetail::fail;

namespace
{

// Each slice of a sort between events takes this long, so a key or a paint waits no longer.
constexpr qint64 sortSliceNs = 10'000'000;

QList<SortKey> parseSort(const QString &text, const Recordset &rs)
{
    QList<SortKey> keys;
    if (text.trimmed().isEmpty())
        return keys;
    const auto invalid = [&] { fail(sortRefusedText(text)); };
    for (const QString &item : text.split(QLatin1Char(','))) {
        QString part = item.trimmed();
        QString name, rest;
        if (part.startsWith(QLatin1Char('['))) {
            const qsizetype close = part.indexOf(QLatin1Char(']'));
            if (close < 0)
                invalid();
            name = part.mid(1, close - 1).trimmed();
            rest = part.mid(close + 1).trimmed();
        } else {
            QStringList words = part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() > 1 &&
                (words.last().compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0 ||
                 words.last().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0))
                rest = words.takeLast();
            name = words.join(QLatin1Char(' '));
        }
        const bool desc = rest.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        if (name.isEmpty() || (!desc && !rest.isEmpty() &&
                               rest.compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0))
            invalid();
        const int column = rs.fieldIndex(name);
        // "Konto SIDEWAYS" names a field and a wrong direction, not an unknown field.
        if (column < 0 && name.contains(QLatin1Char(' ')) &&
            rs.fieldIndex(name.section(QLatin1Char(' '), 0, -2)) >= 0)
            invalid();
        if (column < 0)
            fail(unknownFieldText(name));
        keys.append({column, desc});
    }
    return keys;
}

} // namespace

void SortJobEnd::operator()(SortJob *job) const
{
    delete job;
}

void Recordset::setSort(const QString &sort)
{
    checkOpen();
    parseSort(sort, *this);
    dropPending();
    emit aboutToReset();
    m_sort = sort;
    applySort();
    emit reset();
    moveTo(m_order.empty() ? At::Eof : At::Row, 0);
}

void Recordset::setSortInSlices(const QString &sort)
{
    checkRows();
    const QList<SortKey> keys = parseSort(sort, *this);
    // An earlier sort not applied yet gives way: its order would be replaced at once.
    dropSort(false);
    dropPending();
    m_sortJob.reset(new SortJob(sort, keys, m_store, m_order));
    // A read still going on ends first, in its own slices; its end schedules the sort.
    if (!reading())
        scheduleSortSlice();
}

void Recordset::scheduleSortSlice()
{
    QTimer::singleShot(0, this, &Recordset::sortSlice);
}

void Recordset::sortSlice()
{
    if (!m_sortJob || reading())
        return;
    // The rows the job was made for: a read that ended since has rows it has not seen.
    if (m_sortJob->rows() != m_order.size())
        m_sortJob.reset(new SortJob(m_sortJob->sort(), m_sortJob->keys(), m_store, m_order));
    if (m_sortJob->run(sortSliceNs))
        takeSortResult(false);
    else
        scheduleSortSlice();
}

// For an operation on the whole set: a sort under way is taken to its end now.
void Recordset::finishSort() const
{
    auto *self = const_cast<Recordset *>(this);
    if (!self->m_sortJob)
        return;
    self->finishRead();
    if (!self->m_sortJob)
        return;
    if (self->m_sortJob->rows() != m_order.size())
        self->m_sortJob.reset(new SortJob(m_sortJob->sort(), m_sortJob->keys(), m_store, m_order));
    self->m_sortJob->run(0);
    self->takeSortResult(true);
}

// Applied from the event loop, the new order starts at its first row, as setSort leaves it.
// Applied for an operation that could not wait (an edit, a delete, a count), the row the
// cursor stands on stays current: the operation is meant for it.
void Recordset::takeSortResult(bool keepCurrent)
{
    const std::unique_ptr<SortJob, SortJobEnd> job = std::move(m_sortJob);
    // Every row read is told of before the grid is told of the new order.
    tellRead();
    const int slot = m_at == At::Row && m_pos < int(m_order.size()) ? m_order[size_t(m_pos)] : -1;
    if (!keepCurrent)
        dropPending();
    emit aboutToReset();
    m_sort = job->sort();
    m_order = job->takeOrder();
    m_orderLanguage = job->languageName();
    emit reset();
    int row = 0;
    if (keepCurrent && slot >= 0)
        row = int(std::find(m_order.begin(), m_order.end(), slot) - m_order.begin());
    if (m_order.empty() || row >= int(m_order.size()))
        moveTo(m_order.empty() ? At::Eof : At::Row, 0);
    else
        moveTo(At::Row, row);
}

void Recordset::dropSort(bool keepItsSort)
{
    if (m_sortJob && keepItsSort)
        m_sort = m_sortJob->sort();
    m_sortJob.reset();
}

void Recordset::applySort()
{
    SortJob job(m_sort, parseSort(m_sort, *this), m_store, m_order);
    job.run(0);
    m_order = job.takeOrder();
    m_orderLanguage = job.languageName();
}

// After some rows were read again: the rows kept are in the order the sort gave them, and only
// the added rows are put in their places, each with the keys of the few rows it meets, rather
// than making every row's key anew. The places are the ones applySort gives: by the keys, and
// among equal keys in query order (by slot).
void Recordset::placeAddedRows(std::vector<int> kept, const std::vector<int> &added)
{
    const QList<SortKey> keys = parseSort(m_sort, *this);
    // Many added rows: a whole sort costs less than finding each one's place. Rows kept from a
    // sort in another language are in no order the keys of this one can place rows in.
    if (keys.isEmpty() || added.size() * 32 > kept.size() || m_orderLanguage != listLanguage()) {
        applySort();
        return;
    }
    placeRows(*m_store, keys, kept, added);
    m_order = std::move(kept);
}

} // namespace portiva
