#pragma once

#include "UpdateManifest.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class Download;
class Endpoints;
class QHBoxLayout;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTimer;

// The updater's window. It asks the update server for the manifest, fetches
// every file it lists at once, and once all have arrived installs them
// together and starts the program again from the working directory.
//
// Any failure (a refused manifest, a failed or wrong file, no progress for a
// while, a step of the install) leaves the program's files as they were and
// says so here, with a way to start the existing program and a way to close.
class Update : public QDialog
{
    Q_OBJECT

public:
    static constexpr int defaultStallTimeoutMs = 60000;

    // The manifest request leaves at once. `workDir` is where the files go
    // and where the program is started from.
    Update(const Endpoints& endpoints, const QString& workDir, QWidget* parent = nullptr);
    ~Update() override;

    // How long the update may go without any byte arriving.
    void setStallTimeout(int ms);

    bool hasFailed() const { return failed_; }
    QString message() const;

private slots:
    void getJson(QNetworkReply* reply);
    void timerClose();
    void endDownload();

private:
    void noteProgress();
    void fail(const QString& text, bool filesChanged = false);
    void startExisting();
    bool mainProgramBusy() const;

    std::unique_ptr<Endpoints> endpoints_;
    QString workDir_;
    std::unique_ptr<QNetworkAccessManager> manager;
    QPointer<QNetworkReply> manifestReply_;
    Download* download = nullptr;
    qint32 pending = 0;
    QTimer* timer = nullptr;
    QTimer* stallTimer = nullptr;
    QHBoxLayout* layout = nullptr;
    QLabel* label = nullptr;
    QLabel* status = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* closeButton = nullptr;
    QList<UpdateManifest::Entry> entries_;
    bool failed_ = false;
};
