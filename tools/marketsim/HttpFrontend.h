#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

// One HTTP request as the market sees it.
struct HttpCall
{
    QString method;
    QString path;
    QHash<QString, QString> params; // query (first value of each key)
    QByteArray body;
    QString remoteAddress;
};

struct HttpReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json;charset=UTF-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0; // held back this long on the server's thread before it is sent
};

// An HTTP server (cpp-httplib, optionally over TLS) whose requests are
// answered on the Qt thread that owns this object: httplib's worker threads
// queue each request under a mutex, wake the Qt thread, and wait for the
// answer, so the market is only ever touched from one thread.
class HttpFrontend : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpCall&)>;

    HttpFrontend(const QString& name, Handler handler, QObject* parent = nullptr);
    ~HttpFrontend() override;

    bool listen(const QString& host, int port, int threads, const QString& tlsCert, const QString& tlsKey,
                QString* error);
    int port() const { return port_; }
    QString baseUrl() const;
    void stop();

private slots:
    void drain();

private:
    struct Job
    {
        HttpCall call;
        HttpReply reply;
        bool done = false;
    };

    HttpReply relay(HttpCall call);

    QString name_;
    Handler handler_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    QString host_;
    int port_ = 0;
    bool tls_ = false;

    std::mutex mutex_;
    std::condition_variable answered_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool stopping_ = false; // guarded by mutex_
};
