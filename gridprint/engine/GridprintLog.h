#pragma once

#include <QLoggingCategory>

namespace portiva::gridprint
{

// Tabulon's log: every failure it caught, with what was not done.
Q_DECLARE_LOGGING_CATEGORY(lcGridprint)

} // namespace portiva::gridprint
