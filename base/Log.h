#pragma once

#include <QLoggingCategory>

// One category per subsystem, so a user (or a test) can follow one part of the
// program with QT_LOGGING_RULES, e.g. "tidemarker.screener.debug=false".
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcMarket)
Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcScreener)
Q_DECLARE_LOGGING_CATEGORY(lcTelegram)
Q_DECLARE_LOGGING_CATEGORY(lcChart)
Q_DECLARE_LOGGING_CATEGORY(lcChartWin)
Q_DECLARE_LOGGING_CATEGORY(lcUpdater)
Q_DECLARE_LOGGING_CATEGORY(lcJournal)

namespace Log {
// Sets a message pattern that names the category, so lines on standard error
// say where they come from.
void install();
// Text from outside (a file name, a version) with its control characters
// written out (\n, \u001b), so that it cannot forge or break lines of the log.
QString printable(const QString& text);
// Whether `c` is one that printable() writes out.
bool isControl(QChar c);
}
