#pragma once

#include <QString>

// How the Telegram messages write their values, and how a pair name is put
// in bold without letting its characters break the legacy Markdown.
class TelegramFormat
{
public:
    // Shortest form with 6 significant digits: 0.000123456789 → "0.000123457".
    static QString number(double value);
    // Dollar values as the density table shows them: one truncated decimal
    // with "m" above a million, "k" above a thousand, else the number.
    static QString abbreviated(double value);
    // A distance in percent, rounded to 3 decimals.
    static QString distance(double percent);
    // `text` in bold. Inside an entity nothing is escaped and the first "*"
    // ends it, while outside one "\*" is a plain asterisk; so an asterisk of
    // the text is written between two bold runs. "_", "`" and "[" are plain
    // text inside bold.
    static QString bold(const QString& text);
};
