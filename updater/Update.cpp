#include "Update.h"

#include "Download.h"
#include "Endpoints.h"
#include "Executables.h"
#include "Installer.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kFinishPollMs = 200;
constexpr int kTitlePixels = 25;
} // namespace

Update::Update(const Endpoints& endpoints, const QString& workDir, QWidget* parent)
    : QDialog(parent)
    , endpoints_(std::make_unique<Endpoints>(endpoints))
    , workDir_(workDir)
    , manager(std::make_unique<QNetworkAccessManager>())
{
    Endpoints::watchTls(manager.get());
    connect(manager.get(), &QNetworkAccessManager::finished, this, &Update::getJson);
    QNetworkRequest request(endpoints_->updateManifest());
    endpoints_->prepare(request);
    manifestReply_ = manager->get(request);
    connect(manifestReply_.data(), &QNetworkReply::downloadProgress, this, &Update::noteProgress);

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Update::timerClose);

    download = new Download(*endpoints_, workDir_, this);
    connect(download, &Download::endDownload, this, &Update::endDownload);
    connect(download, &Download::progress, this, &Update::noteProgress);
    connect(download, &Download::failed, this, [this](const QString& destination, const QString& reason) {
        // Named as the manifest names it.
        QString file = destination;
        for (const UpdateManifest::Entry& entry : qAsConst(entries_))
            if (entry.destination == destination)
                file = entry.file;
        fail(tr("The file \"%1\" could not be downloaded: %2").arg(file, reason));
    });

    // A server that stops sending must not hold the update open for ever.
    stallTimer = new QTimer(this);
    stallTimer->setSingleShot(true);
    stallTimer->setInterval(defaultStallTimeoutMs);
    connect(stallTimer, &QTimer::timeout, this, [this] {
        fail(tr("The update stopped: the server sent nothing for %1 s.").arg(stallTimer->interval() / 1000.0));
    });
    stallTimer->start();

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    layout = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    layout->addLayout(column);
    label = new QLabel(tr("Update the program"), this);
    label->setObjectName(QStringLiteral("label"));
    QFont font = label->font();
    font.setPixelSize(kTitlePixels);
    label->setFont(font);
    column->addWidget(label);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);
    // Wide enough for a path and a reason on two or three lines.
    status->setMinimumWidth(status->fontMetrics().averageCharWidth() * 60);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->hide();
    column->addWidget(status);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    startButton = new QPushButton(tr("Start the existing program"), this);
    startButton->setObjectName(QStringLiteral("startExisting"));
    closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("close"));
    startButton->hide();
    closeButton->hide();
    buttons->addWidget(startButton);
    buttons->addWidget(closeButton);
    column->addLayout(buttons);
    connect(startButton, &QPushButton::clicked, this, &Update::startExisting);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

Update::~Update() = default;

void Update::setStallTimeout(int ms)
{
    stallTimer->setInterval(ms);
    if (stallTimer->isActive())
        stallTimer->start();
}

QString Update::message() const
{
    return status->text();
}

void Update::noteProgress()
{
    if (stallTimer->isActive())
        stallTimer->start();
}

void Update::getJson(QNetworkReply* reply)
{
    reply->deleteLater();
    if (failed_)
        return;
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcUpdater).noquote() << "manifest" << reply->url().toString(QUrl::RemoveUserInfo) << "failed:"
                                       << reply->errorString();
        fail(tr("The list of update files could not be loaded: %1").arg(reply->errorString()));
        return;
    }
    QString why;
    if (!UpdateManifest::read(body, *endpoints_, workDir_, &entries_, &why)) {
        fail(tr("The update was refused: %1.").arg(why));
        return;
    }
    qCInfo(lcUpdater) << "manifest lists" << entries_.size() << "files";
    pending = entries_.size();
    for (const UpdateManifest::Entry& entry : qAsConst(entries_)) {
        if (!download->startDownload(entry.url, entry.destination, entry.sha256, &why)) {
            fail(tr("The file \"%1\" could not be downloaded: %2").arg(entry.file, why));
            return;
        }
    }
    noteProgress();
    timer->start(kFinishPollMs);
}

void Update::endDownload()
{
    --pending;
}

bool Update::mainProgramBusy() const
{
#ifdef Q_OS_WIN
    // Windows keeps a running program's file locked; the program closes
    // itself after starting us, so its file frees up shortly.
    QFile program(QDir(workDir_).absoluteFilePath(Executables::mainProgram()));
    if (!program.exists())
        return false;
    if (!program.open(QIODevice::ReadWrite))
        return true;
#endif
    return false;
}

void Update::timerClose()
{
    if (pending > 0 || failed_)
        return;
    if (mainProgramBusy())
        return; // the stall time-out still ends a program that never exits
    timer->stop();
    stallTimer->stop();

    QString why;
    if (!Installer().install(download->saved(), &why)) {
        fail(tr("The update could not be installed: %1").arg(why));
        return;
    }
    download->handedOver();
    qCInfo(lcUpdater) << "Загрузка завершена";
    if (!Executables::start(Executables::mainProgram(), workDir_, &why)) {
        fail(tr("The program could not be started: %1").arg(why), true);
        return;
    }
    close();
}

void Update::fail(const QString& text, bool filesChanged)
{
    if (failed_)
        return;
    failed_ = true;
    timer->stop();
    stallTimer->stop();
    if (manifestReply_)
        manifestReply_->abort();
    download->discard();
    qCWarning(lcUpdater).noquote() << "update failed:" << text;
    status->setText(filesChanged ? text : text + QLatin1Char('\n') + tr("The program's files were not changed."));
    status->show();
    startButton->show();
    closeButton->show();
    closeButton->setFocus();
    adjustSize(); // the message was not there when the window was sized
}

void Update::startExisting()
{
    QString why;
    if (Executables::start(Executables::mainProgram(), workDir_, &why)) {
        close();
        return;
    }
    status->setText(tr("The program could not be started: %1").arg(why));
    adjustSize();
}
