#pragma once

#include "Market.h"

#include <QString>
#include <QtGlobal>
#include <QVector>

class MarketBook;
struct DepthEvent;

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
    // A depth event was applied to a book the observer asked to watch
    // (MarketBook::setDepthWatched): called on every such event, so it must
    // be cheap, and it may read the book but not keep it.
    virtual void depthApplied(const MarketBook& book, const DepthEvent& event)
    {
        Q_UNUSED(book)
        Q_UNUSED(event)
    }
};
