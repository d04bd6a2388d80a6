#include "Update.h"

#include "Endpoints.h"
#include "Executables.h"
#include "Log.h"
#include "ManifestFetch.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>

Update::Update(const Endpoints& endpoints, QObject* parent)
    : QObject(parent)
    , manager(std::make_unique<QNetworkAccessManager>())
    , version(QStringLiteral(TIDEMARKER_VERSION))
    , dialog(std::make_unique<QDialog>())
{
    Endpoints::watchTls(manager.get());
    // A server that accepts the connection and then says nothing, or says
    // something endless, must not keep a request open for the whole run.
    fetch = new ManifestFetch(endpoints, manager.get(), this);
    connect(fetch, &ManifestFetch::finished, this, &Update::getJson);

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

void Update::getJson(bool ok, const QByteArray& body, const QString& why)
{
    if (!ok) {
        qCInfo(lcUpdater).noquote() << "update check failed:" << why << "- not asking";
        emit checked();
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    const QJsonValue offeredValue = doc.object().value(QStringLiteral("version"));
    const QString offered = offeredValue.toString();
    if (!doc.isObject() || !offeredValue.isString() || offered.isEmpty()) {
        qCWarning(lcUpdater).noquote() << "update check: the manifest names no version"
                                       << (error.error != QJsonParseError::NoError ? "(" + error.errorString() + ")" : QString())
                                       << "- not asking";
        emit checked();
        return;
    }
    if (offered == version) {
        qCInfo(lcUpdater).noquote() << "update check: version" << version << "is current";
        emit checked();
        return;
    }
    // Where the package manager keeps the program, our updater must not
    // touch it: the user hears of the new version and where it comes from.
    bySystem = Executables::updatedBySystem(QCoreApplication::applicationDirPath(), QDir::currentPath());
    qCInfo(lcUpdater).noquote() << "update check: the server offers" << Log::printable(offered)
                                << "- this is" << version
                                << (bySystem ? "- installed by the system's package manager, which updates it" : "");
    // Set here rather than at construction: the language may have changed.
    label->setText(bySystem ? Executables::updatedBySystemText() : tr("Update the program?"));
    label->setWordWrap(bySystem);
    // Two or three lines rather than a narrow column.
    label->setMinimumWidth(bySystem ? label->fontMetrics().averageCharWidth() * 55 : 0);
    buttons->setStandardButtons(bySystem ? QDialogButtonBox::Ok : QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Shown, not exec(): modal for the user, but no nested event loop inside
    // a network slot, so everything else keeps running. Not open() either:
    // it makes the dialog window-modal, and a dialog without a parent window
    // then blocks nothing.
    dialog->show();
    emit checked();
}

void Update::uploadUpdate()
{
    if (!bySystem)
        emit startUpdate();
    dialog->close();
}
