/*
 * Reads and writes the journal and notification switches as text values in the settings object. A
 * flag is true only for the word "true" in any case, and a missing or empty key keeps the field's
 * default. Writing gathers every key into one map and hands it to a single settings write.
 */
#include "JournalOptions.h"

#include "Setting.h"

#include <QMap>

namespace {

bool flag(const QJsonObject& settings, const QString& key, bool fallback)
{
    const QString text = Setting::text(settings, key);
    if (text.isEmpty())
        return fallback;
    // Any other non-empty text, such as "1" or "yes", reads as false.
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

JournalOptions JournalOptions::read(const QJsonObject& settings)
{
    JournalOptions o;
    o.journal = flag(settings, QStringLiteral("wallJournal"), o.journal);
    Setting::readInt(settings, QStringLiteral("journalMinSpot"), o.minSpot);
    Setting::readInt(settings, QStringLiteral("journalMinFutures"), o.minFutures);
    o.desktop = flag(settings, QStringLiteral("desktopNotify"), o.desktop);
    o.wallTelegram = flag(settings, QStringLiteral("wallTelegram"), o.wallTelegram);
    return o;
}

bool JournalOptions::write() const
{
    QMap<QString, QString> values;
    values.insert(QStringLiteral("wallJournal"), text(journal));
    values.insert(QStringLiteral("journalMinSpot"), QString::number(minSpot));
    values.insert(QStringLiteral("journalMinFutures"), QString::number(minFutures));
    values.insert(QStringLiteral("desktopNotify"), text(desktop));
    values.insert(QStringLiteral("wallTelegram"), text(wallTelegram));
    return Setting().WriteSetting(values);
}
