#pragma once

#include <QLoggingCategory>

// The simulator's diagnostics ("tidemarker.marketsim"), on standard error.
Q_DECLARE_LOGGING_CATEGORY(lcSim)
