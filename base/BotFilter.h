#pragma once

#include <QString>

// Telegram bot settings. Field names are the settings keys.
struct BotFilter
{
    qint32 timeReload = 60;                      // repeat period of a density signal, minutes
    double maxPriceDist = 0.5;                   // largest distance price → density, percent
    qint32 minLocationTime = 25;                 // minutes a density must stand before a signal
    qint32 volumeDollarMinSpotBot = 500000;      // smallest spot density signalled, dollars
    qint32 volumeDollarMinFuturestBot = 1000000; // smallest futures density signalled, dollars
    QString tokenBoot;                           // bot token
    QString iDBootChat;                          // chat id
};
