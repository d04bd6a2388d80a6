#pragma once

#include <QString>

// How the Telegram messages write a distance, and how a pair name is put in
// bold without letting its characters break the legacy Markdown. Prices and
// sizes are written as everywhere else (PriceFormat), so a message and the
// table never show one wall two ways.
class TelegramFormat
{
public:
    // A distance in percent, rounded to 3 decimals.
    static QString distance(double percent);
    // `text` in bold. Inside an entity nothing is escaped and the first "*"
    // ends it, while outside one "\*" is a plain asterisk; so an asterisk of
    // the text is written between two bold runs. "_", "`" and "[" are plain
    // text inside bold.
    static QString bold(const QString& text);
};
