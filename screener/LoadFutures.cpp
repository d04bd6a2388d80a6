/*
 * Ties the book scanner to the futures market. Each book it makes is an OrderBookF kept in data's
 * futures list, and its records and their pruning are data's futures entries.
 */
#include "LoadFutures.h"

#include "Data.h"
#include "OrderBookF.h"

LoadFutures::LoadFutures(QObject* parent)
    : BookScanner(Market::Futures, parent)
{
}

LoadFutures::~LoadFutures() = default;

MarketBook* LoadFutures::createBook(const QString& pair, double tickSize)
{
    auto* book = new OrderBookF;
    prepare(book);
    data->booksFutures.append(book);
    book->symbol = pair;
    book->loadFutures(tickSize, filter);
    return book;
}

QVector<MarketBook*> LoadFutures::books() const
{
    // With no data there are no books to list, so the list is empty.
    if (!data)
        return {};
    return QVector<MarketBook*>(data->booksFutures.cbegin(), data->booksFutures.cend());
}

void LoadFutures::removeBook(MarketBook* book)
{
    // Removed from the list before it is deleted, so the list never holds a freed book. The cast
    // matches createBook, which only makes OrderBookF.
    data->booksFutures.removeAll(static_cast<OrderBookF*>(book));
    delete book;
}

QVector<Symbol>& LoadFutures::records()
{
    return data->futures;
}

void LoadFutures::pruneRecords()
{
    data->eraseFutures();
}
