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
    stop();
}

bool Simulator::start(QString* error)
{
    spot_ = new SimMarket(MarketKind::Spot, options_, this);
    futures_ = new SimMarket(MarketKind::Futures, options_, this);
    if (!spot_->load(error) || !futures_->load(error))
        return false;
    spotStreams_ = new StreamServer(MarketKind::Spot, options_, spot_, this);
    futuresStreams_ = new StreamServer(MarketKind::Futures, options_, futures_, this);
    spotRest_ = std::make_unique<RestApi>(spot_, options_);
    futuresRest_ = std::make_unique<RestApi>(futures_, options_);
    control_ = std::make_unique<ControlApi>(ControlApi::Market{spot_, spotRest_.get(), spotStreams_},
                                            ControlApi::Market{futures_, futuresRest_.get(), futuresStreams_});

    RestApi* spotRest = spotRest_.get();
    RestApi* futuresRest = futuresRest_.get();
    ControlApi* control = control_.get();
    spotHttp_ = new HttpFrontend(QStringLiteral("spot REST"), [spotRest](const HttpCall& c) { return spotRest->handle(c); }, this);
    futuresHttp_ = new HttpFrontend(QStringLiteral("futures REST"), [futuresRest](const HttpCall& c) { return futuresRest->handle(c); }, this);
    // The control interface is always plain HTTP: tests talk to it directly.
    controlHttp_ = new HttpFrontend(QStringLiteral("control"), [control](const HttpCall& c) { return control->handle(c); }, this);

    const QString cert = options_.tls() ? options_.tlsCert : QString();
    const QString key = options_.tls() ? options_.tlsKey : QString();
    return spotHttp_->listen(options_.host, options_.spotRestPort, options_.httpThreads, cert, key, error)
        && futuresHttp_->listen(options_.host, options_.futuresRestPort, options_.httpThreads, cert, key, error)
        && controlHttp_->listen(options_.host, options_.controlPort, 4, QString(), QString(), error)
        && spotStreams_->listen(options_.host, options_.spotStreamPort, error)
        && futuresStreams_->listen(options_.host, options_.futuresStreamPort, error);
}

QByteArray Simulator::readyLine() const
{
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
