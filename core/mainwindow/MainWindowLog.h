#pragma once

#include <QLoggingCategory>

namespace portiva
{

// The main window's log: every failure it caught, with what was not done.
Q_DECLARE_LOGGING_CATEGORY(lcMainWindow)

} // namespace portiva
