/*
 * Defines the program's logging categories, sets a message pattern that names each line's
 * category, and escapes outside text before it reaches the log.
 */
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

bool Log::isControl(QChar c)
{
    // Other_Control covers the C0 and C1 controls; U+2028 and U+2029 are added because they too
    // can start a new line wherever the log is shown.
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

QString Log::printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (isControl(c))
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
