#pragma once

// A WebSocket client for the simulator tests: records every text frame (and
// its parsed JSON), and how the connection ended.

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QTest>
#include <QWebSocket>

class StreamProbe : public QObject
{
public:
    explicit StreamProbe(const QUrl& url, const QSslConfiguration* ssl = nullptr)
    {
        if (ssl)
            socket.setSslConfiguration(*ssl);
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            texts.append(text);
            QJsonParseError e{};
            frames.append(QJsonDocument::fromJson(text.toUtf8(), &e).object());
            if (e.error != QJsonParseError::NoError)
                ++malformed;
        });
        connect(&socket, &QWebSocket::connected, this, [this] { connected = true; });
        connect(&socket, &QWebSocket::disconnected, this, [this] {
            closed = true;
            closeCode = int(socket.closeCode());
            closeReason = socket.closeReason();
        });
        socket.open(url);
    }
    // The socket, the first member, goes last: by then the fields its
    // disconnected() handler writes are gone, so it must not call it.
    ~StreamProbe() override
    {
        socket.disconnect(this);
        socket.abort();
    }

    bool waitConnected(int ms = 5000) { return QTest::qWaitFor([this] { return connected || closed; }, ms) && connected; }
    bool waitFrames(int count, int ms = 5000) { return QTest::qWaitFor([&] { return frames.size() >= count || closed; }, ms) && frames.size() >= count; }
    bool waitClosed(int ms = 5000) { return QTest::qWaitFor([this] { return closed; }, ms); }
    void send(const QByteArray& json) { socket.sendTextMessage(QString::fromUtf8(json)); }

    // Frames of one stream: raw frames carry events directly; combined frames
    // are {"stream","data"} envelopes.
    QList<QJsonObject> events(const QString& type) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& f : frames) {
            const QJsonObject e = f.contains(QStringLiteral("data")) ? f.value(QStringLiteral("data")).toObject() : f;
            if (e.value(QStringLiteral("e")).toString() == type)
                out.append(e);
        }
        return out;
    }

    QWebSocket socket;
    QList<QString> texts;
    QList<QJsonObject> frames;
    int malformed = 0;
    bool connected = false;
    bool closed = false;
    int closeCode = -1;
    QString closeReason;
};
