#pragma once

#include <QLoggingCategory>

namespace portiva
{

// The record and report windows' log: every failure they caught, with what was not done.
Q_DECLARE_LOGGING_CATEGORY(lcRecords)

} // namespace portiva
