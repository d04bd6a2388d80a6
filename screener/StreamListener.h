#pragma once

#include <QObject>
#include <QString>

#include <rapidjson/document.h>

// Whoever listens to one stream of a market's stream hub: an order book to
// its pair's depth stream, a candle list to its pair's kline stream. The hub
// tells it when its stream starts to flow (after a connection or an accepted
// SUBSCRIBE) and when its connection goes, and hands it every event. When the
// hub moves the stream to a new connection it says nothing: for a while the
// same event may come twice, once from each connection.
class StreamListener : public QObject
{
public:
    // The name as the exchange writes it: the pair in lower case, the rest
    // as it is ("btcusdt@depth", "btcusdt@kline_1M").
    virtual QString streamName() const = 0;
    virtual void streamConnected() = 0;
    virtual void streamLost() = 0;
    // One event: the "data" of a combined-stream frame. Called on every frame
    // of a busy stream, so it is read in place rather than copied.
    virtual void streamEvent(const rapidjson::Value& event) = 0;
    // The same event as text (the bytes of the "data" object), for a
    // listener that reads its events faster than a document is built.
    // Returns false to have it as a document through streamEvent instead.
    virtual bool streamEventText(const char* begin, const char* end)
    {
        Q_UNUSED(begin)
        Q_UNUSED(end)
        return false;
    }

protected:
    explicit StreamListener(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
};
