#pragma once

#include <QLoggingCategory>

namespace portiva
{

// The database layer's log: what it could not do on its own and went on without.
Q_DECLARE_LOGGING_CATEGORY(lcDb)

} // namespace portiva
