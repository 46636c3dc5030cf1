#pragma once

#include <QLoggingCategory>

namespace portiva
{

// The modem dialogue's log: every failure it caught, with what was not done.
Q_DECLARE_LOGGING_CATEGORY(lcModem)

} // namespace portiva
