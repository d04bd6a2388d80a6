#pragma once

// What the Telegram tests share: the bot token, builders for density records
// and price levels, and a local stand-in for the Bot API that accepts every
// message, with an outbox that sends to it without pacing.
//
//   QVERIFY(server.listen());
//   outbox = TelegramFixture::acceptingOutbox(server, this);
//   data->spots << TelegramFixture::Record("BTCUSDT", 27000).heardMsAgo(500);

#include "Clock.h"
#include "Endpoints.h"
#include "HttpResponder.h"
#include "Symbol.h"
#include "SymbolLebel.h"
#include "TelegramOutbox.h"
#include "TelegramQueue.h"

#include <QDateTime>
#include <QString>

namespace TelegramFixture {

// A token of the shape Telegram issues.
inline QString token()
{
    return QStringLiteral("123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw0");
}

inline QString sendPath()
{
    return QStringLiteral("/bot") + token() + QStringLiteral("/sendMessage");
}

// Has `server` (listening) accept every message sent with token(), and
// returns an outbox that sends there with no pause between messages.
inline TelegramOutbox* acceptingOutbox(HttpResponder& server, QObject* parent)
{
    HttpAnswer ok;
    ok.body = R"({"ok":true,"result":{"message_id":1}})";
    server.answer(sendPath(), ok);
    auto* outbox = new TelegramOutbox(Endpoints::fromJson("{\"telegram\":\"" + server.base().toString().toUtf8() + "\"}"),
                                      parent);
    TelegramQueue::Settings fast;
    fast.minIntervalMs = 0;
    outbox->setSettings(fast);
    return outbox;
}

// A density record as a scan leaves it: a bid at the market price worth a
// million dollars, standing for an hour, heard just now. Each setter changes
// one thing; the quantity follows the dollars and the price.
class Record
{
public:
    Record(const QString& pair, double tec)
    {
        const QDateTime now = QDateTime::currentDateTime();
        s_.symbol = pair;
        s_.tecPrice = tec;
        s_.price = tec;
        s_.volumeDollar = 1e6;
        s_.quantity = tec > 0 ? s_.volumeDollar / tec : 0;
        s_.since = now.addSecs(-3600);
        s_.confirmed = now;
        s_.confirmedSteadyMs = Clock::system().steadyMs();
        s_.reloadCount = 60;
    }
    Record& side(qint32 side)
    {
        s_.side = side;
        return *this;
    }
    Record& price(double price)
    {
        s_.price = price;
        s_.quantity = s_.volumeDollar / price;
        return *this;
    }
    Record& dollars(double dollars)
    {
        s_.volumeDollar = dollars;
        s_.quantity = dollars / s_.price;
        return *this;
    }
    // Its dollars over the median level of its side of the book.
    Record& timesTypical(double times)
    {
        s_.timesTypical = times;
        return *this;
    }
    // Standing a little over `minutes`.
    Record& standing(int minutes)
    {
        s_.since = QDateTime::currentDateTime().addSecs(-60LL * minutes - 5);
        return *this;
    }
    // Last confirmed by a live book this long ago.
    Record& heardMsAgo(qint64 ms)
    {
        s_.confirmed = QDateTime::currentDateTime().addMSecs(-ms);
        s_.confirmedSteadyMs = Clock::system().steadyMs() - ms;
        return *this;
    }
    operator Symbol() const { return s_; }

private:
    Symbol s_;
};

inline SymbolLebel level(const QString& pair, qint32 below, double price)
{
    SymbolLebel l;
    l.symbol = pair;
    l.below = below;
    l.price = price;
    return l;
}

} // namespace TelegramFixture
