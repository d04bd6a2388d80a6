#include "Log.h"

Q_LOGGING_CATEGORY(lcApp, "tidemarker.app")
Q_LOGGING_CATEGORY(lcMarket, "tidemarker.market")
Q_LOGGING_CATEGORY(lcNet, "tidemarker.net")
Q_LOGGING_CATEGORY(lcScreener, "tidemarker.screener")
Q_LOGGING_CATEGORY(lcTelegram, "tidemarker.telegram")
Q_LOGGING_CATEGORY(lcChart, "tidemarker.chart")
Q_LOGGING_CATEGORY(lcChartWin, "tidemarker.chartwin")
Q_LOGGING_CATEGORY(lcUpdater, "tidemarker.updater")
Q_LOGGING_CATEGORY(lcJournal, "tidemarker.journal")

void Log::install()
{
    // An explicit QT_MESSAGE_PATTERN from the user wins.
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{category}: %{message}"));
}
