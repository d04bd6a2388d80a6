#pragma once

#include "InstallPlan.h"
#include "UpdateManifest.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class Download;
class Endpoints;
class ManifestFetch;
class QHBoxLayout;
class QLabel;
class QLockFile;
class QNetworkAccessManager;
class QPushButton;
class QTimer;
class WorkFolder;

// The updater's window. It asks the update server for the manifest, fetches
// every file it lists at once, and once all have arrived installs them
// together and starts the program again from the working directory.
//
// Any failure (a refused manifest, a failed or wrong file, no progress for a
// while, too long in all, a step of the install) leaves the program's files
// as they were and says so here, with a way to start the existing program
// and a way to close.
//
// Where the system's package manager keeps the program (its folder or the
// working directory not writable, or marked by the package), it refuses at
// once and changes nothing.
//
// One updater at a time works in a folder: it holds a lock file there from
// start to end, and a second one says so and does nothing. Under the lock it
// first finishes or undoes an install an earlier updater left cut short.
class Update : public QDialog
{
    Q_OBJECT

public:
    static constexpr int defaultStallTimeoutMs = 60000;
    // The whole update, however steadily the bytes come.
    static constexpr int defaultTotalTimeoutMs = 20 * 60 * 1000;

    // The manifest request leaves at once. `workDir` is where the files go
    // and where the program is started from.
    Update(const Endpoints& endpoints, const QString& workDir, QWidget* parent = nullptr);
    ~Update() override;

    // How long the update may go without any byte arriving.
    void setStallTimeout(int ms);
    // How long the whole update may take.
    void setTotalTimeout(int ms);

    bool hasFailed() const { return failed_; }
    QString message() const;

    // Closing the window ends the update: the lock goes with it.
    void done(int result) override;

private slots:
    void getJson(bool ok, const QByteArray& body, const QString& why);
    void timerClose();
    void endDownload();

private:
    enum class Offer { StartExisting, CloseOnly };

    void noteProgress();
    void fail(const QString& text, bool filesChanged = false, Offer offer = Offer::StartExisting);
    void startExisting();
    bool mainProgramBusy() const;

    std::unique_ptr<Endpoints> endpoints_;
    QString workDir_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<WorkFolder> folder_;
    InstallPlan plan_;
    bool planActive_ = false;  // written to the folder, neither finished nor undone
    std::unique_ptr<QNetworkAccessManager> manager;
    ManifestFetch* fetch_ = nullptr;
    Download* download = nullptr;
    qint32 pending = 0;
    QTimer* timer = nullptr;
    QTimer* stallTimer = nullptr;
    QTimer* totalTimer = nullptr;
    QHBoxLayout* layout = nullptr;
    QLabel* label = nullptr;
    QLabel* status = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* closeButton = nullptr;
    QList<UpdateManifest::Entry> entries_;
    bool failed_ = false;
};
