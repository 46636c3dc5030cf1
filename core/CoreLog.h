#pragma once

#include <QLoggingCategory>

namespace portiva
{

// Start-up, login and the database menu: every failure they caught, with what was not done.
Q_DECLARE_LOGGING_CATEGORY(lcCore)

} // namespace portiva
