#pragma once

#include "BookScanner.h"

// The spot density scanner: every 3 s.
class LoadSpot : public BookScanner
{
    Q_OBJECT

public:
    explicit LoadSpot(QObject* parent = nullptr);
    ~LoadSpot() override;

protected:
    MarketBook* createBook(const QString& pair, double tickSize) override;
    QVector<MarketBook*> books() const override;
    void removeBook(MarketBook* book) override;
    QVector<Symbol>& records() override;
    void pruneRecords() override;
    // The spot watch list names pairs as the exchange spells them.
    QString pairKey(const QString& pair) const override { return pair; }
};
