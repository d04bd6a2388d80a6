/*
 * Builds and wires the simulator's parts in a fixed order. Both markets load their symbol tables,
 * then stream servers and REST handlers are created over them, and the control handler gets both.
 * The --price and --wall placements are run through that handler, and only then do the HTTP front
 * ends and stream servers start listening. Markets, stream servers and front ends are QObject
 * children of the Simulator, while the REST and control handlers are held by unique_ptr and
 * reached from the front-end callbacks through captured raw pointers.
 */
#include "Simulator.h"

#include "ControlApi.h"
#include "HttpFrontend.h"
#include "RestApi.h"
#include "SimMarket.h"
#include "StreamServer.h"

#include <QJsonDocument>
#include <QJsonObject>

Simulator::Simulator(const SimOptions& options, QObject* parent)
    : QObject(parent)
    , options_(options)
{
}

Simulator::~Simulator()
{
    // Stopping the front ends in the destructor body means they are halted before the unique_ptr
    // members holding the handlers they call are destroyed.
    stop();
}

bool Simulator::start(QString* error)
{
    spot_ = new SimMarket(MarketKind::Spot, options_, this);
    futures_ = new SimMarket(MarketKind::Futures, options_, this);
    // Short-circuit: if spot fails, futures is not loaded, and *error holds the first failure.
    // Objects already created stay owned as children and go with the Simulator.
    if (!spot_->load(error) || !futures_->load(error))
        return false;
    spotStreams_ = new StreamServer(MarketKind::Spot, options_, spot_, this);
    futuresStreams_ = new StreamServer(MarketKind::Futures, options_, futures_, this);
    spotRest_ = std::make_unique<RestApi>(spot_, options_);
    futuresRest_ = std::make_unique<RestApi>(futures_, options_);
    control_ = std::make_unique<ControlApi>(ControlApi::Market{spot_, spotRest_.get(), spotStreams_},
                                            ControlApi::Market{futures_, futuresRest_.get(), futuresStreams_});

    // Placements run before any port is open, so no client can see a market before its prices and
    // walls are set.
    if (!placeFromCommandLine(error))
        return false;

    // Raw pointers are captured by value. They stay valid while the unique_ptrs own the handlers,
    // which stop() in the destructor relies on.
    RestApi* spotRest = spotRest_.get();
    RestApi* futuresRest = futuresRest_.get();
    ControlApi* control = control_.get();
    spotHttp_ = new HttpFrontend(QStringLiteral("spot REST"), [spotRest](const HttpCall& c) { return spotRest->handle(c); }, this);
    futuresHttp_ = new HttpFrontend(QStringLiteral("futures REST"), [futuresRest](const HttpCall& c) { return futuresRest->handle(c); }, this);
    // The control interface is always plain HTTP: tests talk to it directly.
    controlHttp_ = new HttpFrontend(QStringLiteral("control"), [control](const HttpCall& c) { return control->handle(c); }, this);

    // Cert and key are passed only when both are set, so the REST front ends serve TLS all or
    // nothing.
    const QString cert = options_.tls() ? options_.tlsCert : QString();
    const QString key = options_.tls() ? options_.tlsKey : QString();
    // Stops at the first listen that fails, leaving the rest unopened. The control front end gets
    // 4 worker threads and never TLS.
    return spotHttp_->listen(options_.host, options_.spotRestPort, options_.httpThreads, cert, key, error)
        && futuresHttp_->listen(options_.host, options_.futuresRestPort, options_.httpThreads, cert, key, error)
        && controlHttp_->listen(options_.host, options_.controlPort, 4, QString(), QString(), error)
        && spotStreams_->listen(options_.host, options_.spotStreamPort, error)
        && futuresStreams_->listen(options_.host, options_.futuresStreamPort, error);
}

bool Simulator::placeFromCommandLine(QString* error)
{
    // The same requests a test would send to the control interface, so the
    // command line and the control interface judge values alike. Prices go
    // first: a wall is judged against the price it will stand beside.
    const struct { const char* flag; const char* path; const QStringList* specs; QStringList keys; } kinds[] = {
        {"price", "/price", &options_.prices, {QStringLiteral("market"), QStringLiteral("symbol"), QStringLiteral("price")}},
        {"wall", "/wall", &options_.walls,
         {QStringLiteral("market"), QStringLiteral("symbol"), QStringLiteral("side"), QStringLiteral("price"), QStringLiteral("quantity")}},
    };
    for (const auto& kind : kinds) {
        // Each spec was already checked for its number of parts, so values and keys normally line
        // up one to one. The bound on both sizes guards the loop anyway.
        for (const QString& spec : *kind.specs) {
            const QStringList values = spec.split(QLatin1Char(':'));
            HttpCall call;
            call.method = QStringLiteral("POST");
            call.path = QString::fromLatin1(kind.path);
            for (int i = 0; i < kind.keys.size() && i < values.size(); ++i)
                call.params.insert(kind.keys.at(i), values.at(i));
            // A pair started at a price has its history around it.
            if (call.path == QLatin1String("/price"))
                call.params.insert(QStringLiteral("usual"), QStringLiteral("true"));
            // Handled synchronously by the same handler that serves network requests to the
            // control interface, so validation and error text match.
            const HttpReply reply = control_->handle(call);
            // Any status other than 200 aborts start. The message is the reply body's "error"
            // string, which is empty if the body is not a JSON object.
            if (reply.status != 200) {
                *error = QStringLiteral("--%1 %2: %3")
                             .arg(QString::fromLatin1(kind.flag), spec,
                                  QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("error")).toString());
                return false;
            }
        }
    }
    return true;
}

QByteArray Simulator::readyLine() const
{
    // Dereferences the front ends and stream servers, so it needs a start() that succeeded.
    const QJsonObject o{
        {QStringLiteral("ready"), true},
        {QStringLiteral("spotRest"), spotHttp_->baseUrl()},
        {QStringLiteral("futuresRest"), futuresHttp_->baseUrl()},
        {QStringLiteral("spotStream"), spotStreams_->url().toString()},
        {QStringLiteral("futuresStream"), futuresStreams_->url().toString()},
        {QStringLiteral("control"), controlHttp_->baseUrl()},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void Simulator::stop()
{
    // The HTTP workers wait on this thread; stop them before the markets go.
    for (HttpFrontend* h : {spotHttp_, futuresHttp_, controlHttp_})
        if (h)
            h->stop();
}
