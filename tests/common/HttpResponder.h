/*
 * Serves canned HTTP answers from a loopback QTcpServer so tests can drive network code over real
 * sockets. Incoming sockets are adopted, and their bytes are buffered per socket until a header
 * block ends. Each request line is then logged with its arrival time and answered from the queue
 * for its path, with the query stripped. A queue of several answers is consumed from the front
 * while its last answer repeats, and an unknown path gets a JSON 404. Delayed answers are written
 * by a timer, and only if the socket still exists.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: real sockets, canned
// answers. Each path gets a queue of answers (the last one repeats); every
// request is recorded with the time it arrived.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

struct HttpAnswer
{
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;

    // Returns the answer itself, so headers can be chained onto a temporary.
    HttpAnswer& header(const QByteArray& name, const QByteArray& value)
    {
        headers.append({name, value});
        return *this;
    }
};

class HttpResponder : public QObject
{
public:
    struct Request
    {
        QString path;   // path and query, as sent
        qint64 atMs;    // since the responder started
    };

    explicit HttpResponder(QObject* parent = nullptr)
        : QObject(parent)
    {
        // Starting the clock at construction gives requests' atMs and elapsed() the same origin.
        clock_.start();
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Parenting to the responder makes sockets still open go away with it.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    // The buffer is dropped before deleteLater, so no data is kept for a closing
                    // socket.
                    buffers_.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    // Port 0 lets the system choose; port() reports the one chosen.
    bool listen(quint16 port = 0) { return server_.listen(QHostAddress::LocalHost, port); }
    // Stops accepting: new connections to the port are refused.
    void close() { server_.close(); }
    quint16 port() const { return server_.serverPort(); }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }
    // The path is appended as text, so it needs its leading "/".
    QUrl url(const QString& path) const { return QUrl(base().toString() + path); }

    // Answers for a path (without the query); the last one repeats.
    void answer(const QString& path, const QList<HttpAnswer>& answers) { answers_[path] = answers; }
    void answer(const QString& path, const HttpAnswer& a) { answers_[path] = {a}; }

    const QList<Request>& requests() const { return requests_; }
    // Paths are compared with the query stripped, so "/x?a=1" and "/x?b=2" both count for "/x".
    int count(const QString& path) const
    {
        int n = 0;
        for (const Request& r : requests_)
            n += QUrl(r.path).path() == path;
        return n;
    }
    qint64 elapsed() const { return clock_.elapsed(); }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        // Loops so that several requests arriving in one read are each answered; an incomplete
        // head waits for more data.
        for (;;) {
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            // From a request line such as "GET /p?q=1 HTTP/1.1", the second token is the target.
            const QList<QByteArray> parts = head.split('\n').value(0).trimmed().split(' ');
            const QString target = QString::fromLatin1(parts.value(1));
            requests_.append({target, clock_.elapsed()});
            respond(socket, QUrl(target).path());
        }
    }

    void respond(QTcpSocket* socket, const QString& path)
    {
        HttpAnswer a;
        auto it = answers_.find(path);
        if (it == answers_.end() || it->isEmpty()) {
            a.status = 404;
            a.body = R"({"code":-1,"msg":"no such path"})";
        } else {
            // takeFirst is used only while more than one answer is queued, so the last answer
            // stays and repeats.
            a = it->size() > 1 ? it->takeFirst() : it->first();
        }
        // The reason phrase is a fixed placeholder. Content-Length comes from the body, and
        // Content-Type is always JSON, with any extra headers after it.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
        out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        for (const auto& h : a.headers)
            out += h.first + ": " + h.second + "\r\n";
        out += "\r\n" + a.body;
        // If the socket is deleted before a delayed write fires, the QPointer is null and the
        // write is skipped.
        QPointer<QTcpSocket> guard(socket);
        const auto write = [guard, out] {
            if (guard)
                guard->write(out);
        };
        if (a.delayMs > 0)
            QTimer::singleShot(a.delayMs, this, write);
        else
            write();
    }

    QTcpServer server_;
    QElapsedTimer clock_;
    QHash<QString, QList<HttpAnswer>> answers_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<Request> requests_;
};
