#pragma once

#include "DbCandle.h"
#include "MarketFeed.h"
#include "Market.h"
#include "StreamListener.h"

#include <QPointer>
#include <QString>
#include <QVector>

#include <optional>

class Data;
class DepthStreamHub;
class QTimer;
class RestClient;
struct RestReply;

// What the spot and futures kline streams share: one (pair, interval) kept
// current in its candle list of the store. The live candle comes from the
// pair's kline stream, carried by the market's stream hub; history comes
// through the market's paced REST client, the latest page whenever the
// stream (re)connects and older pages on demand, ahead of the order books'
// snapshots (a chart opened while a whole market loads would otherwise stay
// empty for minutes). After a lost connection the
// candles missed meanwhile are fetched page by page back to the newest one
// held, and the stream's events wait until they are in, so a chart never
// draws the two sides of a hole as neighbours.
class MarketKlines : public StreamListener
{
    Q_OBJECT

public:
    // Delays before a failed page of the catching-up is asked for again.
    static constexpr int kRetryMs = 2000;
    static constexpr int kRetryMaxMs = 60000;

    ~MarketKlines() override;

    QString symbol;   // as the first chart asked for it
    QString interval; // the exchange's interval text, case kept
    int storeIndex = -1; // position of the list in the market's store lists

    Market market() const { return market_; }
    // The pair lower-cased, the interval as it is: "btcusdt@kline_1M".
    QString streamName() const override;

    // Registers the list in the store and joins the stream.
    void sendQuery(const QString& symbol, const QString& interval);
    // The latest page; after a reconnection it also catches up on the gap.
    void loadHistory();
    // The page of candles opening at or before `endTime`. The two names are
    // not used: the page is always the stream's own pair and interval.
    void loadDop(const QString& symbol, const QString& interval, quint64 endTime);

    // For tests and logs.
    bool isLive() const { return live_; }
    bool isCatchingUp() const { return catchUp_.active; }
    int pagesRequested() const { return pagesRequested_; }

    void streamConnected() override { onConnected(); }
    void streamLost() override;
    void streamEvent(const rapidjson::Value& event) override;

public slots:
    void onConnected();
    // A whole frame (raw event or combined envelope).
    void onTextMessageReceived(const QString& message);
    void getJson(const RestReply& reply);

protected:
    MarketKlines(Market market, Data* data, const MarketFeed& services, QObject* parent);
    Data* data() const { return data_; }
    // The market's candle lists in the store.
    virtual QVector<DbCandle>& storeLists() = 0;

private:
    // Catching up after a (re)connection: the newest candle held then, and
    // the events that came while the pages were on their way.
    struct CatchUp
    {
        bool active = false;
        bool holding = false;          // events wait in `held`
        std::optional<quint64> anchor; // none: the list was empty, the latest page is all
        bool anchorSeenLive = false;   // the stream has sent the anchor's candle since
        QVector<CandlesSymbol> held;   // events waiting for the pages
        int generation = 0;
        std::optional<quint64> retryEnd; // the page to ask for again
    };

    DbCandle& list();
    // Tells the store's listeners when the list changed since the last time.
    void announce();
    void requestCatchUpPage(std::optional<quint64> endTime);
    void onCatchUpPage(const RestReply& reply, int generation, std::optional<quint64> endTime);
    void finishCatchUp();
    void requestClosed(quint64 openTime);
    void onCandle(const CandlesSymbol& candle);
    void onBadEvent(const QString& error);
    void apply(const CandlesSymbol& candle);
    void releaseHeld();
    bool readPage(const RestReply& reply, QVector<CandlesSymbol>* page);
    int pageWeight() const;

    Market market_;
    Data* data_;
    DbCandle candle_; // the template appended to the store
    QPointer<DepthStreamHub> hub_;
    QPointer<RestClient> rest_;
    QTimer* retry_;
    int retryMs_ = kRetryMs;
    CatchUp catchUp_;
    // The anchor of a catching-up that a lost connection cut short: the next
    // one must reach back to it, not just to the newest candle held then.
    std::optional<quint64> unfinishedAnchor_;
    // The newest candle of a first page, forming when the page was made and
    // not sent by the stream since: if the stream's next candle comes first,
    // this one closed unseen and holds the page's early values.
    std::optional<quint64> unconfirmed_;
    bool live_ = false;
    bool joined_ = false;
    int pagesRequested_ = 0;
    bool replyProblemLogged_ = false;
    quint64 announced_ = 0; // the list's change count last announced
    bool eventProblemLogged_ = false;
};
