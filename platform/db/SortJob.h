#pragma once

// A sort of a set's rows worked out in steps, each able to stop at a time budget and go on
// where it stopped: the sort keys of the rows, the ranks of the texts that repeat, then a merge
// sort of the rows by their keys. Texts are ordered as the program's lists are ordered
// (TextOrder.h), the same order a query's ORDER BY gets through the list collation; the sort is
// stable, so equal keys keep the query's order. Not for callers outside platform/db.

#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace portiva
{

struct RecordsetStore;
struct SortSteps;

struct SortKey {
    int column = 0;
    bool descending = false;
};

// The rows of a store, given as slots, put in the order of the keys.
class SortJob
{
public:
    SortJob(QString sort, QList<SortKey> keys, std::shared_ptr<const RecordsetStore> rows,
            std::vector<int> shown);
    ~SortJob();

    // Works for about budgetNs (0: to the end); true once the order is made.
    bool run(qint64 budgetNs);
    // The sort text it was made for, and its keys.
    const QString &sort() const;
    const QList<SortKey> &keys() const;
    // The language chosen when the sort began, whose order it makes.
    const QString &languageName() const;
    // How many rows it was given.
    size_t rows() const;
    // The slots in the new order, once run returned true.
    std::vector<int> takeOrder();

private:
    std::unique_ptr<SortSteps> m_steps;
};

// Puts the added slots into kept, which is in the keys' order, each where a whole sort would put
// it: by the keys, and among equal keys in query order (by slot).
void placeRows(const RecordsetStore &store, const QList<SortKey> &keys, std::vector<int> &kept,
               const std::vector<int> &added);

} // namespace portiva
