#pragma once

#include <QLoggingCategory>

namespace portiva
{

// The register's log: every failure its panels and windows caught, with what was not done.
Q_DECLARE_LOGGING_CATEGORY(lcAdmin)

} // namespace portiva
