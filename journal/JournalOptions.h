#pragma once

#include <QJsonObject>
#include <QtGlobal>

// The settings of the wall journal and of the desktop notifications, with
// their keys in the settings file. Everything that shows itself is off until
// the user switches it on; the journal itself only records.
struct JournalOptions
{
    bool journal = true;          // "wallJournal": record walls
    qint32 minSpot = 0;           // "journalMinSpot": $ a spot level needs; 0: the table's minimum
    qint32 minFutures = 0;        // "journalMinFutures"
    bool desktop = false;         // "desktopNotify": signals and alerts also on the desktop
    bool wallTelegram = false;    // "wallTelegram": big walls eaten or pulled near the price, to Telegram

    static JournalOptions read(const QJsonObject& settings);
    // Writes every key to the settings file; false when it could not.
    bool write() const;
};
