// The steps of a sort. Where a column's texts repeat, each distinct text gets its language key
// once and then its rank among the column's texts, so that rows compare by a number. The rows
// are then merged by the first column's heads, a compact array, and only equal heads look
// further.

#include "platform/db/SortJob.h"

#include "platform/db/DbDetail.h"
#include "platform/db/RecordsetStore.h"
#include "platform/db/TextOrder.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <functional>
#include <type_traits>

namespace portiva
{

namespace
{

// When a step must stop: a time budget, or none (0).
class Deadline
{
public:
    explicit Deadline(qint64 budgetNs) : m_budget(budgetNs) { m_clock.start(); }
    // Asked every so many items: the clock is read only then.
    bool reached(size_t item, size_t every = 1024) const
    {
        return m_budget > 0 && item % every == every - 1 && m_clock.nsecsElapsed() >= m_budget;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_budget;
};

// One cell's place in the order: its class (Null, number, text, blob), then within the class.
// A text carries the first bytes of its sort key as a number, so most comparisons of a sort
// never leave the cell. Trivial, so that a million of them are made without being cleared
// first: a cell is written whole when its row is keyed.
struct KeyCell {
    union {
        struct {
            qint64 integer;
            double real;
        } number;
        quint64 keyPrefix[2]; // key bytes 0-7 and 8-15
    };
    quint8 cls;
    bool isInteger;
    quint32 keyOffset;
    quint32 keyLength;
    // A ranked column's place of the text among its column's texts; while the ranks are being
    // made, the index of the text's first row among the column's distinct texts.
    quint32 rank;
};
static_assert(std::is_trivial_v<KeyCell>);

enum : quint8 { NullClass, NumberClass, TextClass, BlobClass };

// One sort column's keys, by slot. The language's sort keys are made into one buffer and
// compare byte by byte; where two keys are equal the texts without regard to case decide,
// which orders exactly as compareListed does.
struct KeyColumn {
    const RecordsetStore *store = nullptr;
    int column = 0;
    bool descending = false;
    bool dates = false;
    // Texts compare by their rank alone (the ranks are made).
    bool ranked = false;
    std::unique_ptr<KeyCell[]> cells;
    QByteArray keys;

    KeyColumn(const RecordsetStore &rows, SortKey key)
        : store(&rows), column(key.column), descending(key.descending),
          dates(rows.fields[size_t(key.column)].kind == FieldKind::Date),
          cells(new KeyCell[size_t(rows.slotCount())])
    {
    }

    QStringView textAt(int slot) const { return store->textOf(store->cell(slot, column)); }

    // The key of the row in slot.
    void add(int slot, const dbdetail::ListKeyMaker &language)
    {
        const Cell &c = store->cell(slot, column);
        KeyCell &k = cells[size_t(slot)];
        k = KeyCell();
        switch (c.type) {
        case CellType::Integer:
            k.cls = NumberClass;
            k.isInteger = true;
            k.number.integer = c.integer;
            k.number.real = double(c.integer);
            break;
        case CellType::Real:
            k.cls = NumberClass;
            k.number.real = c.real;
            break;
        case CellType::Text: {
            const QStringView t = store->textOf(c);
            const QDate d = dates ? QDate::fromString(t.left(10), Qt::ISODate) : QDate();
            if (d.isValid()) {
                k.cls = NumberClass;
                k.number.real = double(d.toJulianDay());
            } else {
                addText(k, t, language);
            }
            break;
        }
        case CellType::Blob:
            k.cls = BlobClass;
            break;
        default:
            k.cls = NullClass;
            break;
        }
    }
    void addText(KeyCell &k, QStringView t, const dbdetail::ListKeyMaker &language)
    {
        k.cls = TextClass;
        k.keyOffset = quint32(keys.size());
        language.append(keys, t);
        k.keyLength = quint32(keys.size() - k.keyOffset);
        // Big-endian, zero-padded: numbers compare as the bytes do, a shorter key first.
        const auto *b = reinterpret_cast<const uchar *>(keys.constData()) + k.keyOffset;
        for (quint32 i = 0; i < 16; ++i)
            k.keyPrefix[i / 8] = (k.keyPrefix[i / 8] << 8) | (i < k.keyLength ? b[i] : 0u);
    }
    int compareText(int slotA, int slotB) const
    {
        const KeyCell &a = cells[size_t(slotA)];
        const KeyCell &b = cells[size_t(slotB)];
        if (ranked)
            return a.rank == b.rank ? 0 : (a.rank < b.rank ? -1 : 1);
        for (int i = 0; i < 2; ++i) {
            if (a.keyPrefix[i] != b.keyPrefix[i])
                return a.keyPrefix[i] < b.keyPrefix[i] ? -1 : 1;
        }
        const quint32 n = std::min(a.keyLength, b.keyLength);
        const int r = n > 16 ? std::memcmp(keys.constData() + a.keyOffset + 16,
                                           keys.constData() + b.keyOffset + 16, n - 16)
                             : 0;
        if (r != 0)
            return r;
        if (a.keyLength != b.keyLength)
            return a.keyLength < b.keyLength ? -1 : 1;
        return dbdetail::compareNoCase(textAt(slotA), textAt(slotB));
    }
    int compare(int slotA, int slotB) const
    {
        const KeyCell &a = cells[size_t(slotA)];
        const KeyCell &b = cells[size_t(slotB)];
        if (a.cls != b.cls)
            return a.cls < b.cls ? -1 : 1;
        if (a.cls == NumberClass) {
            if (a.isInteger && b.isInteger)
                return a.number.integer < b.number.integer
                           ? -1
                           : (a.number.integer > b.number.integer ? 1 : 0);
            return a.number.real < b.number.real ? -1 : (a.number.real > b.number.real ? 1 : 0);
        }
        if (a.cls == TextClass)
            return compareText(slotA, slotB);
        return 0;
    }
};

// A stable merge sort that can stop at a deadline and go on where it stopped: runs of a few
// thousand items sorted each at once, then merged pairwise, a pass at a time.
template <class T, class Less> class SteppedMergeSort
{
public:
    SteppedMergeSort(std::vector<T> items, Less less) : m_a(std::move(items)), m_less(less)
    {
        m_b.resize(m_a.size());
    }
    // True once the items are in order.
    bool run(const Deadline &deadline)
    {
        const size_t n = m_a.size();
        for (size_t step = 0; m_sortedRuns * runSize < n; ++step) {
            const auto first = m_a.begin() + qsizetype(m_sortedRuns * runSize);
            std::stable_sort(
                first, first + qsizetype(std::min(runSize, n - m_sortedRuns * runSize)), m_less);
            ++m_sortedRuns;
            if (deadline.reached(step, 1))
                return false;
        }
        size_t item = 0;
        while (m_width < n) {
            const size_t mid = std::min(m_lo + m_width, n);
            const size_t hi = std::min(m_lo + 2 * m_width, n);
            if (!m_merging) {
                m_i = m_lo;
                m_j = mid;
                m_k = m_lo;
                m_merging = true;
            }
            // The left run's item goes first among equals: the sort stays stable.
            while (m_k < hi) {
                if (m_j >= hi || (m_i < mid && !m_less(m_a[m_j], m_a[m_i])))
                    m_b[m_k++] = m_a[m_i++];
                else
                    m_b[m_k++] = m_a[m_j++];
                if (deadline.reached(++item))
                    return false;
            }
            m_merging = false;
            m_lo = hi;
            if (m_lo >= n) {
                std::swap(m_a, m_b);
                m_width *= 2;
                m_lo = 0;
            }
        }
        return true;
    }
    std::vector<T> &items() { return m_a; }

private:
    static constexpr size_t runSize = 2048;
    std::vector<T> m_a, m_b;
    Less m_less;
    size_t m_sortedRuns = 0;
    size_t m_width = runSize;
    size_t m_lo = 0, m_i = 0, m_j = 0, m_k = 0;
    bool m_merging = false;
};

// A cell's class in the top two bits, then the first bits of a text's sort key, as one 128-bit
// number: a smaller head is a smaller cell; equal heads say nothing.
struct Ranked {
    quint64 high = 0;
    quint64 low = 0;
    int slot = 0;

    Ranked() = default;
    Ranked(const KeyColumn &kc, int s) : slot(s)
    {
        const KeyCell &k = kc.cells[size_t(s)];
        high = quint64(k.cls) << 62;
        if (k.cls == TextClass && kc.ranked) {
            high |= k.rank;
        } else if (k.cls == TextClass) {
            high |= k.keyPrefix[0] >> 2;
            low = (k.keyPrefix[0] << 62) | (k.keyPrefix[1] >> 2);
        }
    }
    bool operator<(const Ranked &o) const { return high != o.high ? high < o.high : low < o.low; }
    bool sameHead(const Ranked &o) const { return high == o.high && low == o.low; }
};

// Two of a column's distinct texts, by their first rows' keys.
struct TextLess {
    const KeyColumn *column;
    bool operator()(int a, int b) const { return column->compareText(a, b) < 0; }
};

// Two rows: the first column's heads decide most comparisons from a compact array; only equal
// heads look at the cells, column by column.
struct RowLess {
    const std::vector<KeyColumn> *columns;
    bool operator()(const Ranked &a, const Ranked &b) const
    {
        const KeyColumn &first = columns->front();
        if (!a.sameHead(b))
            return first.descending ? b < a : a < b;
        for (const KeyColumn &kc : *columns) {
            const int r = kc.compare(a.slot, b.slot);
            if (r != 0)
                return kc.descending ? r > 0 : r < 0;
        }
        return false;
    }
};

} // namespace

// A sort under way: its keys, made column by column, then the rows merged by them. Where a
// column's texts repeat (a unit's number, a status, a name over a long history) each distinct
// text gets its language key once and then its rank among the column's texts, so that rows
// compare by a number; a column whose first rows are mostly apart is keyed row by row, as
// hashing its texts would only add to the sort.
struct SortSteps {
    enum class Step { QueryOrder, Keys, RankTexts, PlaceRanks, Heads, Merge, Done };

    QString sort;
    QList<SortKey> keys;
    // The language chosen when the sort began: its keys, and its name for the order made.
    dbdetail::ListKeyMaker language;
    QString languageName = listLanguage();
    std::shared_ptr<const RecordsetStore> store;
    std::vector<int> order; // the slots; in query order once the first step is done
    std::vector<KeyColumn> columns;
    Step step = Step::QueryOrder;
    size_t next = 0; // the next row (or text) of the step
    std::unique_ptr<SteppedMergeSort<int, std::less<int>>> slotSort;
    // The column being keyed: its texts seen so far (the first slot that holds each) and the
    // slots of its distinct texts, while they repeat.
    QHash<QStringView, int> seen;
    std::vector<int> firsts;
    bool repeats = true;
    std::vector<quint32> rankOfFirst;
    std::unique_ptr<SteppedMergeSort<int, TextLess>> textSort;
    std::vector<Ranked> heads;
    std::unique_ptr<SteppedMergeSort<Ranked, RowLess>> rowSort;

    SortSteps(QString sortText, QList<SortKey> sortKeys, std::shared_ptr<const RecordsetStore> rows,
              std::vector<int> shown)
        : sort(std::move(sortText)), keys(std::move(sortKeys)), store(std::move(rows)),
          order(std::move(shown))
    {
        columns.reserve(size_t(keys.size()));
    }

    // Works for about budgetNs (0: to the end); true once the order is made (order holds it).
    bool run(qint64 budgetNs)
    {
        // In the order of Step.
        using StepFn = bool (SortSteps::*)(const Deadline &);
        static constexpr StepFn steps[] = {&SortSteps::queryOrder, &SortSteps::keyRows,
                                           &SortSteps::sortTexts,  &SortSteps::placeRanks,
                                           &SortSteps::makeHeads,  &SortSteps::mergeRows};
        const Deadline deadline(budgetNs);
        while (step != Step::Done) {
            if (!(this->*steps[int(step)])(deadline))
                return false;
        }
        return true;
    }

private:
    KeyColumn &keyed() { return columns.back(); }

    // Query order first, so that equal keys keep it.
    bool queryOrder(const Deadline &deadline)
    {
        if (!slotSort) {
            if (std::is_sorted(order.begin(), order.end())) {
                nextColumn();
                return true;
            }
            slotSort = std::make_unique<SteppedMergeSort<int, std::less<int>>>(std::move(order),
                                                                               std::less<int>());
        }
        if (!slotSort->run(deadline))
            return false;
        order = std::move(slotSort->items());
        slotSort.reset();
        nextColumn();
        return true;
    }

    void nextColumn()
    {
        seen = {};
        firsts.clear();
        rankOfFirst.clear();
        repeats = true;
        next = 0;
        if (columns.size() < size_t(keys.size())) {
            columns.emplace_back(*store, keys[qsizetype(columns.size())]);
            step = Step::Keys;
        } else {
            step = keys.isEmpty() ? Step::Done : Step::Heads;
        }
    }

    bool keyRows(const Deadline &deadline)
    {
        constexpr size_t probeRows = 4096;
        KeyColumn &kc = keyed();
        if (next == 0)
            kc.keys.reserve(qsizetype(order.size()) * 16);
        for (; next < order.size(); ++next) {
            if (deadline.reached(next))
                return false;
            const int slot = order[next];
            if (repeats && next == probeRows && seen.size() * 2 > qsizetype(probeRows)) {
                repeats = false;
                seen = {};
            }
            const Cell &c = store->cell(slot, kc.column);
            if (!repeats || c.type != CellType::Text) {
                kc.add(slot, language);
                continue;
            }
            const QStringView t = store->textOf(c);
            const auto known = seen.constFind(t);
            KeyCell &k = kc.cells[size_t(slot)];
            if (known != seen.constEnd()) {
                k = kc.cells[size_t(*known)];
                continue;
            }
            seen.insert(t, slot);
            kc.add(slot, language);
            // A date column's dates are numbers already.
            if (k.cls == TextClass) {
                k.rank = quint32(firsts.size());
                firsts.push_back(slot);
            }
        }
        seen = {};
        if (!repeats) {
            nextColumn();
            return true;
        }
        textSort = std::make_unique<SteppedMergeSort<int, TextLess>>(firsts, TextLess{&kc});
        step = Step::RankTexts;
        return true;
    }

    // The distinct texts in order; equal neighbours (spellings of one value) share a rank.
    bool sortTexts(const Deadline &deadline)
    {
        if (!textSort->run(deadline))
            return false;
        const KeyColumn &kc = keyed();
        const std::vector<int> &sorted = textSort->items();
        rankOfFirst.assign(firsts.size(), 0);
        quint32 rank = 0;
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (i > 0 && kc.compareText(sorted[i - 1], sorted[i]) != 0)
                ++rank;
            rankOfFirst[kc.cells[size_t(sorted[i])].rank] = rank;
        }
        textSort.reset();
        next = 0;
        step = Step::PlaceRanks;
        return true;
    }

    bool placeRanks(const Deadline &deadline)
    {
        KeyColumn &kc = keyed();
        for (; next < order.size(); ++next) {
            if (deadline.reached(next, 4096))
                return false;
            KeyCell &k = kc.cells[size_t(order[next])];
            if (k.cls == TextClass)
                k.rank = rankOfFirst[k.rank];
        }
        kc.ranked = true;
        nextColumn();
        return true;
    }

    bool makeHeads(const Deadline &deadline)
    {
        const KeyColumn &first = columns.front();
        if (next == 0)
            heads.reserve(order.size());
        for (; next < order.size(); ++next) {
            if (deadline.reached(next, 4096))
                return false;
            heads.emplace_back(first, order[next]);
        }
        rowSort = std::make_unique<SteppedMergeSort<Ranked, RowLess>>(std::move(heads),
                                                                      RowLess{&columns});
        step = Step::Merge;
        return true;
    }

    bool mergeRows(const Deadline &deadline)
    {
        if (!rowSort->run(deadline))
            return false;
        const std::vector<Ranked> &sorted = rowSort->items();
        for (size_t i = 0; i < sorted.size(); ++i)
            order[i] = sorted[i].slot;
        rowSort.reset();
        step = Step::Done;
        return true;
    }
};

SortJob::SortJob(QString sort, QList<SortKey> keys, std::shared_ptr<const RecordsetStore> rows,
                 std::vector<int> shown)
    : m_steps(std::make_unique<SortSteps>(std::move(sort), std::move(keys), std::move(rows),
                                          std::move(shown)))
{
}

SortJob::~SortJob() = default;

bool SortJob::run(qint64 budgetNs)
{
    return m_steps->run(budgetNs);
}

const QString &SortJob::sort() const
{
    return m_steps->sort;
}

const QList<SortKey> &SortJob::keys() const
{
    return m_steps->keys;
}

const QString &SortJob::languageName() const
{
    return m_steps->languageName;
}

size_t SortJob::rows() const
{
    return m_steps->order.size();
}

std::vector<int> SortJob::takeOrder()
{
    return std::move(m_steps->order);
}

// Each added row meets the keys of the few rows it is compared with, rather than every row's
// key being made anew.
void placeRows(const RecordsetStore &store, const QList<SortKey> &keys, std::vector<int> &kept,
               const std::vector<int> &added)
{
    const dbdetail::ListKeyMaker language;
    std::vector<KeyColumn> columns;
    for (const SortKey &k : keys)
        columns.emplace_back(store, k);
    std::vector<bool> made(size_t(store.slotCount()), false);
    const auto keyOf = [&](int slot) {
        if (!made[size_t(slot)]) {
            for (KeyColumn &kc : columns)
                kc.add(slot, language);
            made[size_t(slot)] = true;
        }
    };
    const auto less = [&](int a, int b) {
        keyOf(a);
        keyOf(b);
        for (const KeyColumn &kc : columns) {
            const int r = kc.compare(a, b);
            if (r != 0)
                return kc.descending ? r > 0 : r < 0;
        }
        return a < b;
    };
    for (int slot : added)
        kept.insert(std::lower_bound(kept.begin(), kept.end(), slot, less), slot);
}

} // namespace portiva
