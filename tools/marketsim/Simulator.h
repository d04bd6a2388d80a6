#pragma once

#include "SimOptions.h"

#include <QObject>

#include <memory>

class ControlApi;
class HttpFrontend;
class RestApi;
class SimMarket;
class StreamServer;

// The whole simulator: both markets with their REST servers and stream
// servers, and the control interface. start() listens everywhere and prints
// the one ready line.
class Simulator : public QObject
{
    Q_OBJECT
public:
    explicit Simulator(const SimOptions& options, QObject* parent = nullptr);
    ~Simulator() override;

    bool start(QString* error);
    // {"ready":true,"spotRest":...,"futuresRest":...,"spotStream":...,"futuresStream":...,"control":...}
    QByteArray readyLine() const;
    void stop();

private:
    // Applies the --price and --wall flags through the control interface.
    bool placeFromCommandLine(QString* error);

    SimOptions options_;
    SimMarket* spot_ = nullptr;
    SimMarket* futures_ = nullptr;
    StreamServer* spotStreams_ = nullptr;
    StreamServer* futuresStreams_ = nullptr;
    std::unique_ptr<RestApi> spotRest_;
    std::unique_ptr<RestApi> futuresRest_;
    std::unique_ptr<ControlApi> control_;
    HttpFrontend* spotHttp_ = nullptr;
    HttpFrontend* futuresHttp_ = nullptr;
    HttpFrontend* controlHttp_ = nullptr;
};
