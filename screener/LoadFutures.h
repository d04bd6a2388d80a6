/*
 * Declares the futures scanner's overrides of the BookScanner hooks that make, list and remove
 * books and reach their records.
 */
#pragma once

#include "BookScanner.h"

// The futures density scanner: every second.
class LoadFutures : public BookScanner
{
    Q_OBJECT

public:
    explicit LoadFutures(QObject* parent = nullptr);
    ~LoadFutures() override;

protected:
    MarketBook* createBook(const QString& pair, double tickSize) override;
    QVector<MarketBook*> books() const override;
    void removeBook(MarketBook* book) override;
    QVector<Symbol>& records() override;
    void pruneRecords() override;
    // Pairs are keyed in upper case, so a name in any case finds its entry.
    QString pairKey(const QString& pair) const override { return pair.toUpper(); }
};
