#pragma once

// What a read going on between the event loop's events (RowFeed.h) fills and tells.

#include <QString>

namespace portiva::dbdetail
{

class RowSource;

// The set a feed fills, and what it hears of the read.
class RowFeedTarget
{
public:
    // Rows were read into the store after the ones it held.
    virtual void rowsRead() = 0;
    // The last row is read and the source closed: its stamp tells what the rows are.
    virtual void readComplete(const RowSource &source) = 0;
    // The read failed: the rows read so far are not the whole answer.
    virtual void readBroken() = 0;
    // Rows first..last are about to be told of: the grid still counts the rows before them.
    virtual void rowsComing(int first, int last) = 0;
    // Rows first..last were read since the grid last heard (none when last < first); ended:
    // every row is read and told of, without a failure.
    virtual void tellRows(int first, int last, bool ended) = 0;
    virtual void tellFailure(const QString &description) = 0;

protected:
    ~RowFeedTarget() = default;
};

} // namespace portiva::dbdetail
