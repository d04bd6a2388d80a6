#pragma once

#include "Market.h"

#include <QString>
#include <QVector>

class MarketBook;

// Something that follows the books without being part of screening (the
// wall journal). The scanner calls it after each tick, with every book of its
// market in whatever state it is, and when it closes a pair's book. It must
// return quickly and keep no pointer beyond the call: books are deleted by
// the scanner.
class BookObserver
{
public:
    virtual ~BookObserver() = default;
    virtual void booksScanned(Market market, const QVector<MarketBook*>& books) = 0;
    virtual void bookClosed(Market market, const QString& pair) = 0;
};
