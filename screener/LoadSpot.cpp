/*
 * Ties the book scanner to the spot market. Each book it makes is an OrderBook kept in data's spot
 * list, and its records and their pruning are data's spot entries.
 */
#include "LoadSpot.h"

#include "Data.h"
#include "OrderBook.h"

LoadSpot::LoadSpot(QObject* parent)
    : BookScanner(Market::Spot, parent)
{
}

LoadSpot::~LoadSpot() = default;

MarketBook* LoadSpot::createBook(const QString& pair, double tickSize)
{
    auto* book = new OrderBook;
    prepare(book);
    // Registered in the list before its symbol and load are set.
    data->booksSpot.append(book);
    book->symbol = pair;
    book->loadSpot(tickSize, filter);
    return book;
}

QVector<MarketBook*> LoadSpot::books() const
{
    if (!data)
        return {};
    return QVector<MarketBook*>(data->booksSpot.cbegin(), data->booksSpot.cend());
}

void LoadSpot::removeBook(MarketBook* book)
{
    // Taken out of the list before it is deleted, so no freed book stays listed.
    data->booksSpot.removeAll(static_cast<OrderBook*>(book));
    delete book;
}

QVector<Symbol>& LoadSpot::records()
{
    return data->spots;
}

void LoadSpot::pruneRecords()
{
    data->eraseSpots();
}
