#pragma once

#include <QLoggingCategory>

namespace portiva
{

// The database file's own upkeep (indexes, the create command): what it could not do.
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

} // namespace portiva
