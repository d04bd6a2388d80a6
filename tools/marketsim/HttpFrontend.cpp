/*
 * Runs a cpp-httplib server whose worker threads hand each request to the Qt thread that owns this
 * object and block until it is answered. listen builds the server, registers one catch-all
 * callback for GET, POST, PUT and DELETE, binds, and starts a listener thread. The callback turns
 * the request into an HttpCall and calls relay, which queues a Job under mutex_, posts a queued
 * call to drain and waits on answered_. drain runs on the owner's thread, pops jobs one at a time,
 * runs the handler outside the lock and marks each job done. stop sets stopping_, wakes every
 * waiter so it answers 503, then stops and joins the listener.
 */
#include "HttpFrontend.h"

#include "SimLog.h"

#include <httplib.h>

#include <QDateTime>
#include <QLocale>

#include <chrono>

HttpFrontend::HttpFrontend(const QString& name, Handler handler, QObject* parent)
    : QObject(parent)
    , name_(name)
    , handler_(std::move(handler))
{
}

HttpFrontend::~HttpFrontend()
{
    // Stopping here releases any worker still blocked in relay and joins the listener thread
    // before the members they use are destroyed.
    stop();
}

bool HttpFrontend::listen(const QString& host, int port, int threads, const QString& tlsCert, const QString& tlsKey,
                          QString* error)
{
    if (!tlsCert.isEmpty()) {
        // Any non-empty certificate path selects TLS; a certificate or key that cannot be loaded
        // is caught by the is_valid check below.
        server_ = std::make_unique<httplib::SSLServer>(tlsCert.toLocal8Bit().constData(), tlsKey.toLocal8Bit().constData());
        tls_ = true;
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) {
        *error = QStringLiteral("%1: the TLS certificate or key cannot be used").arg(name_);
        return false;
    }
    // Each pool thread can hold one request blocked in relay while the Qt thread answers, so
    // `threads` bounds how many requests wait at once.
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    // Short keep-alive: hundreds of clients each holding an idle connection
    // must not starve the worker pool.
    server_->set_keep_alive_timeout(1);
    // Request bodies are capped at 1 MiB (1 << 20 bytes).
    server_->set_payload_max_length(1 << 20);

    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        HttpCall call;
        call.method = QString::fromStdString(req.method);
        call.path = QString::fromStdString(req.path);
        for (const auto& p : req.params) {
            const QString key = QString::fromStdString(p.first);
            // A repeated query key keeps its first value; later ones are ignored.
            if (!call.params.contains(key))
                call.params.insert(key, QString::fromStdString(p.second));
        }
        call.body = QByteArray::fromStdString(req.body);
        call.remoteAddress = QString::fromStdString(req.remote_addr);
        const HttpReply reply = relay(std::move(call));
        // The delay sleeps on the httplib worker, not the Qt thread, so a delayed reply holds back
        // only its own connection.
        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        res.status = reply.status;
        // As every HTTP server of the exchange stamps its answers.
        res.set_header("Date", QLocale::c()
                                   .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                                   .toStdString());
        for (const auto& h : reply.headers)
            res.set_header(h.first.toStdString(), h.second.toStdString());
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    };
    server_->Get(".*", serve);
    server_->Post(".*", serve);
    server_->Put(".*", serve);
    server_->Delete(".*", serve);

    host_ = host;
    // Port 0 lets the system choose a free port; the chosen one is stored in port_ so port() and
    // baseUrl report it.
    if (port == 0) {
        port_ = server_->bind_to_any_port(host.toStdString());
        if (port_ <= 0) {
            *error = QStringLiteral("%1 cannot listen on %2").arg(name_, host);
            return false;
        }
    } else {
        if (!server_->bind_to_port(host.toStdString(), port)) {
            *error = QStringLiteral("%1 cannot listen on %2:%3").arg(name_, host).arg(port);
            return false;
        }
        port_ = port;
    }
    httplib::Server* server = server_.get();
    // Only the raw pointer is captured; stop joins this thread, which happens before server_ is
    // released in the destructor.
    thread_ = std::thread([server] { server->listen_after_bind(); });
    return true;
}

QString HttpFrontend::baseUrl() const
{
    return QStringLiteral("%1://%2:%3").arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"), host_).arg(port_);
}

HttpReply HttpFrontend::relay(HttpCall call)
{
    auto job = std::make_shared<Job>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once stopping, nothing more is queued, so drain never runs the handler for a request
        // that can no longer be answered.
        if (stopping_) {
            HttpReply r;
            r.status = 503;
            return r;
        }
        job->call = std::move(call);
        queue_.push_back(job);
    }
    // The queued invocation runs drain later on this object's thread; several posts can arrive for
    // jobs a single drain already took, and such a drain finds the queue empty and returns.
    QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait shares the mutex drain holds while setting done; stopping_ also ends it, so stop
    // does not hang on jobs the Qt thread never reaches.
    answered_.wait(lock, [&] { return job->done || stopping_; });
    // Woken by stop before the handler finished: the request is answered 503.
    if (!job->done) {
        HttpReply r;
        r.status = 503;
        return r;
    }
    return job->reply;
}

void HttpFrontend::drain()
{
    for (;;) {
        std::shared_ptr<Job> job;
        HttpCall call;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty())
                return;
            job = queue_.front();
            queue_.pop_front();
            // The call is copied out so the handler runs without the lock and other workers can
            // keep queueing; the shared_ptr keeps the job alive whether the worker or drain
            // finishes with it last.
            call = job->call;
        }
        HttpReply reply = handler_(call);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->reply = std::move(reply);
            job->done = true;
        }
        // All workers wait on one condition variable, so every one is woken and each checks its
        // own job's done flag.
        answered_.notify_all();
    }
}

void HttpFrontend::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    answered_.notify_all();
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
}
