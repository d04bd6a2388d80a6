#include "Download.h"

#include "Endpoints.h"
#include "Log.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>

struct Download::Transfer
{
    QString fileName;
    QString destination;
    QByteArray sha256;
    QTemporaryFile temp;
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

Download::Download(const Endpoints& endpoints, const QString& workDir, QObject* parent)
    : QObject(parent)
    , endpoints_(std::make_unique<Endpoints>(endpoints))
    , manager(std::make_unique<QNetworkAccessManager>())
    , dir(workDir + QLatin1Char('/'))
{
    Endpoints::watchTls(manager.get());
    connect(manager.get(), &QNetworkAccessManager::finished, this, &Download::onResult);
}

Download::~Download()
{
    discard();
}

bool Download::makeFolders(const QString& folder, QString* why)
{
    QStringList missing;
    for (QFileInfo info(folder); !info.exists(); info.setFile(info.absolutePath()))
        missing.prepend(info.absoluteFilePath());
    if (missing.isEmpty())
        return true;
    if (!QDir().mkpath(folder)) {
        *why = tr("the folder %1 could not be created").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    createdFolders_ += missing;
    return true;
}

bool Download::startDownload(const QUrl& url, const QString& fileName, const QByteArray& sha256, QString* why)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->fileName = fileName;
    transfer->destination = QDir::cleanPath(dir.absoluteFilePath(fileName));
    transfer->sha256 = sha256;
    const QFileInfo destination(transfer->destination);
    if (!makeFolders(destination.absolutePath(), why))
        return false;
    // Hidden, beside the file it will replace: the final rename stays
    // within one file system, and a half-fetched file is never mistaken for
    // the program.
    transfer->temp.setFileTemplate(destination.absolutePath() + QStringLiteral("/.") + destination.fileName()
                                   + QStringLiteral(".XXXXXX.part"));
    if (!transfer->temp.open()) {
        *why = tr("%1 could not be written: %2").arg(QDir::toNativeSeparators(transfer->destination),
                                                     transfer->temp.errorString());
        return false;
    }

    QNetworkRequest request(url);
    endpoints_->prepare(request);
    request.setAttribute(QNetworkRequest::User, fileName);
    QNetworkReply* reply = manager->get(request);
    transfers_.insert(reply, transfer);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { readSome(reply); });
    return true;
}

void Download::readSome(QNetworkReply* reply)
{
    const auto it = transfers_.constFind(reply);
    if (it == transfers_.constEnd())
        return;
    Transfer& transfer = **it;
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return;
    transfer.hash.addData(chunk);
    if (transfer.temp.write(chunk) != chunk.size()) {
        fail(reply, tr("%1 could not be written: %2").arg(QDir::toNativeSeparators(transfer.destination),
                                                          transfer.temp.errorString()));
        return;
    }
    emit progress();
}

void Download::fail(QNetworkReply* reply, const QString& reason)
{
    const std::shared_ptr<Transfer> transfer = transfers_.take(reply);
    if (!transfer)
        return;
    reply->abort();
    qCWarning(lcUpdater).noquote() << "ERROR" << transfer->fileName << "-" << reason;
    emit failed(transfer->fileName, reason);
}

void Download::onResult(QNetworkReply* reply)
{
    reply->deleteLater();
    if (!transfers_.contains(reply))
        return; // stopped by us
    if (reply->error() != QNetworkReply::NoError) {
        fail(reply, reply->errorString());
        return;
    }
    readSome(reply);
    const auto it = transfers_.constFind(reply);
    if (it == transfers_.constEnd())
        return; // the last chunk could not be written
    Transfer& transfer = **it;
    if (!transfer.temp.flush()) {
        fail(reply, tr("%1 could not be written: %2").arg(QDir::toNativeSeparators(transfer.destination),
                                                          transfer.temp.errorString()));
        return;
    }
    if (!transfer.sha256.isEmpty() && transfer.hash.result() != transfer.sha256) {
        fail(reply, tr("its content does not match its checksum"));
        return;
    }
    const std::shared_ptr<Transfer> done = transfers_.take(reply);
    done->temp.close();
    // From here the installer decides what becomes of the file.
    done->temp.setAutoRemove(false);
    saved_.append(Installer::Item{done->temp.fileName(), done->destination});
    qCInfo(lcUpdater).noquote() << "saved" << done->fileName << "from" << reply->url().path();
    emit endDownload();
    emit progress();
}

void Download::discard()
{
    // Dropping a transfer removes its temporary (auto-remove is still on).
    auto pending = transfers_;
    transfers_.clear();
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        it.key()->abort();
    pending.clear();
    for (const Installer::Item& item : saved_)
        QFile::remove(item.staged);
    saved_.clear();
    for (auto it = createdFolders_.crbegin(); it != createdFolders_.crend(); ++it)
        QDir().rmdir(*it);
    createdFolders_.clear();
}
