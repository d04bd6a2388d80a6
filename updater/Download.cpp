/*
 * Runs one GET per file on a shared network manager and streams each reply into its hidden file
 * through the work folder, hashing it on the way. startDownload files a Transfer under the reply,
 * and readSome writes each chunk as it arrives. onResult, on the finished signal, drains the last
 * chunk, judges how the reply ended, checks the digest and the empty-file rule, syncs, and moves
 * the entry to the saved list. fail and discard take entries out of the map before aborting, so
 * the finished signal that abort raises finds nothing to handle.
 */
#include "Download.h"

#include "Endpoints.h"
#include "HttpBody.h"
#include "InstallPlan.h"
#include "Log.h"
#include "WorkFolder.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

struct Download::Transfer
{
    QString file;
    // The hidden name that bytes are written to. `file` is the name used in reports and in the
    // saved list.
    QString fresh;
    QByteArray sha256;
    WorkFolder::File out;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    // Bytes written so far. judge weighs them, and 0 triggers the empty-file rule in onResult.
    qint64 received = 0;
};

Download::Download(const Endpoints& endpoints, WorkFolder* folder, QObject* parent)
    : QObject(parent)
    , endpoints_(std::make_unique<Endpoints>(endpoints))
    , manager(std::make_unique<QNetworkAccessManager>())
    , folder_(folder)
{
    Endpoints::watchTls(manager.get());
    connect(manager.get(), &QNetworkAccessManager::finished, this, &Download::onResult);
}

Download::~Download()
{
    discard();
}

void Download::startDownload(const QUrl& url, const QString& file, const QString& fresh, const QByteArray& sha256)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->file = file;
    transfer->fresh = fresh;
    transfer->sha256 = sha256;
    QNetworkRequest request(url);
    endpoints_->prepare(request);
    HttpBody::prepare(request);
    QNetworkReply* reply = manager->get(request);
    transfers_.insert(reply, transfer);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { readSome(reply); });
}

void Download::readSome(QNetworkReply* reply)
{
    const auto it = transfers_.constFind(reply);
    if (it == transfers_.constEnd())
        return;
    Transfer& transfer = **it;
    if (!HttpBody::isOkSoFar(reply)) {
        // A redirect or an error page: its body is not the file.
        QString why;
        HttpBody::judge(reply, transfer.received, &why);
        fail(reply, why);
        return;
    }
    // A readyRead that yields no bytes returns here without opening a file.
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return;
    QString why;
    if (!transfer.out.isOpen()) {
        if (!folder_->create(transfer.fresh, &transfer.out, &why)) {
            fail(reply, why);
            return;
        }
        InstallPlan::step(QStringLiteral("receiving ") + transfer.file);
    }
    if (!transfer.out.write(chunk, &why)) {
        fail(reply, why);
        return;
    }
    transfer.hash.addData(chunk);
    transfer.received += chunk.size();
    emit progress();
}

void Download::fail(QNetworkReply* reply, const QString& reason)
{
    // Taken first, so a second fail for the same reply, or the finished signal caused by abort,
    // finds no transfer.
    const std::shared_ptr<Transfer> transfer = transfers_.take(reply);
    if (!transfer)
        return;
    reply->abort();
    qCWarning(lcUpdater).noquote() << "ERROR" << transfer->file << "-" << reason;
    emit failed(transfer->file, reason);
}

void Download::onResult(QNetworkReply* reply)
{
    // Every finished reply is scheduled for deletion, including ones that already failed or were
    // discarded.
    reply->deleteLater();
    if (!transfers_.contains(reply))
        return; // stopped by us
    // Writes bytes that arrived after the last readyRead. This can fail and remove the transfer.
    readSome(reply);
    const auto it = transfers_.constFind(reply);
    if (it == transfers_.constEnd())
        return; // the last chunk could not be written
    Transfer& transfer = **it;

    QString why;
    switch (HttpBody::judge(reply, transfer.received, &why)) {
    case HttpBody::Verdict::Refused:
        fail(reply, why);
        return;
    case HttpBody::Verdict::EndUnmarked:
        // A digest proves the whole file arrived; nothing else can.
        if (transfer.sha256.isEmpty()) {
            fail(reply, tr("%1, and the list gives no checksum to check it").arg(why));
            return;
        }
        break;
    case HttpBody::Verdict::Whole:
        break;
    }
    const QByteArray digest = transfer.hash.result();
    if (!transfer.sha256.isEmpty() && digest != transfer.sha256) {
        fail(reply, tr("its content does not match its checksum"));
        return;
    }
    // Nothing arrived, so no file was opened. One is created empty only where the destination is
    // missing or is already an empty file.
    if (transfer.received == 0) {
        const WorkFolder::Entry old = folder_->entry(transfer.file);
        if (old.kind != WorkFolder::Kind::Missing && !(old.kind == WorkFolder::Kind::File && old.size == 0)) {
            fail(reply, tr("the server sent it empty, and an empty file does not replace one that is not"));
            return;
        }
        if (!folder_->create(transfer.fresh, &transfer.out, &why)) {
            fail(reply, why);
            return;
        }
    }
    if (!transfer.out.sync(&why)) {
        fail(reply, why);
        return;
    }
    // The transfer leaves the map only on success, so a later discard does not abort it.
    const std::shared_ptr<Transfer> done = transfers_.take(reply);
    done->out.close();
    saved_.append(Saved{done->file, digest});
    qCInfo(lcUpdater).noquote() << "saved" << done->file << "from" << reply->url().toEncoded(QUrl::RemoveUserInfo);
    InstallPlan::step(QStringLiteral("saved ") + done->file);
    emit endDownload();
    emit progress();
}

void Download::discard()
{
    // The map is copied and cleared before aborting, so onResult finds none of these replies.
    auto pending = transfers_;
    transfers_.clear();
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        it.key()->abort();
    saved_.clear();
}
