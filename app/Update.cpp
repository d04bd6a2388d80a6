#include "Update.h"

#include "Endpoints.h"
#include "Log.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// A server that accepts the connection and then says nothing must not keep
// a request open for the whole run.
constexpr int kManifestTimeoutMs = 30000;
} // namespace

Update::Update(const Endpoints& endpoints, QObject* parent)
    : QObject(parent)
    , manager(std::make_unique<QNetworkAccessManager>())
    , version(QStringLiteral(TIDEMARKER_VERSION))
    , dialog(std::make_unique<QDialog>())
{
    Endpoints::watchTls(manager.get());
    connect(manager.get(), &QNetworkAccessManager::finished, this, &Update::getJson);
    QNetworkRequest request(endpoints.updateManifest());
    endpoints.prepare(request);
    request.setTransferTimeout(kManifestTimeoutMs);
    manager->get(request);

    dialog->setObjectName(QStringLiteral("updateQuestion"));
    layout = new QHBoxLayout(dialog.get());
    label = new QLabel(tr("Update the program?"), dialog.get());
    label->setObjectName(QStringLiteral("updateLabel"));
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog.get());
    layout->addWidget(label);
    layout->addWidget(buttons);
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(buttons, &QDialogButtonBox::accepted, this, &Update::uploadUpdate);
    connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
}

Update::~Update() = default;

void Update::getJson(QNetworkReply* reply)
{
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        qCInfo(lcUpdater).noquote() << "update check:" << reply->url().toString(QUrl::RemoveUserInfo)
                                    << "failed:" << reply->errorString() << "- not asking";
        emit checked();
        return;
    }
    const QString offered = QJsonDocument::fromJson(body).object().value(QStringLiteral("version")).toString();
    if (offered == version) {
        qCInfo(lcUpdater).noquote() << "update check: version" << version << "is current";
        emit checked();
        return;
    }
    qCInfo(lcUpdater).noquote() << "update check: the server offers"
                                << (offered.isEmpty() ? QStringLiteral("no readable version") : offered)
                                << "- this is" << version;
    // Set here rather than at construction: the language may have changed.
    label->setText(tr("Update the program?"));
    // Shown, not exec(): modal for the user, but no nested event loop inside
    // a network slot, so everything else keeps running. Not open() either:
    // it makes the dialog window-modal, and a dialog without a parent window
    // then blocks nothing.
    dialog->show();
    emit checked();
}

void Update::uploadUpdate()
{
    emit startUpdate();
    dialog->close();
}
