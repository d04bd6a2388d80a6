#pragma once

#include <QObject>
#include <QString>

#include <rapidjson/document.h>

// Whoever listens to one stream of a market's stream hub: an order book to
// its pair's depth stream, a candle list to its pair's kline stream. The hub
// tells it when its stream starts to flow (after a connection or an accepted
// SUBSCRIBE) and when its connection goes, and hands it every event. When the
// hub moves the stream to a new connection the stream does not stop:
// streamMoving() and streamMoved() frame the overlap.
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
    // A hand-over: the stream comes from a new connection as well. A
    // listener that returns true takes events from both, the same ones
    // twice and not in step, until streamMoved(); one that returns false
    // hears the old connection only until the new one sends its first event.
    virtual bool streamMoving() { return false; }
    virtual void streamMoved() {}
    // During the overlap: still waiting for events only the old connection
    // can bring (it is read behind the new one).
    virtual bool streamWaitsForOld() const { return false; }

protected:
    explicit StreamListener(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
};
