/*
 * Drives one update from start to end. The constructor refuses at once when the system's package
 * manager owns the files, takes the folder's lock, settles any plan an earlier updater left
 * behind, and only then sends the manifest request. getJson checks the manifest, writes the
 * install plan and makes missing folders before starting every download under a fresh name.
 * endDownload counts the downloads down, and timerClose, polling, installs through Installer and
 * starts the program once none are pending. Every failure goes through fail, which stops the
 * timers, the fetch and the downloads and undoes an active plan; planActive_ and failed_ keep that
 * undo and the message to one time each.
 */
#include "Update.h"

#include "Download.h"
#include "Endpoints.h"
#include "Executables.h"
#include "Installer.h"
#include "Log.h"
#include "ManifestFetch.h"
#include "WorkFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// How often timerClose checks whether every download is in and the program's file is free.
constexpr int kFinishPollMs = 200;
constexpr int kTitlePixels = 25;
} // namespace

Update::Update(const Endpoints& endpoints, const QString& workDir, QWidget* parent)
    : QDialog(parent)
    , endpoints_(std::make_unique<Endpoints>(endpoints))
    , workDir_(workDir)
    , lock_(std::make_unique<QLockFile>(QDir(workDir).filePath(InstallPlan::lockName())))
    , folder_(std::make_unique<WorkFolder>(workDir))
    , manager(std::make_unique<QNetworkAccessManager>())
{
    Endpoints::watchTls(manager.get());

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Update::timerClose);

    // Made before the first possible fail below, because fail discards the downloads without
    // checking for null.
    download = new Download(*endpoints_, folder_.get(), this);
    connect(download, &Download::endDownload, this, &Update::endDownload);
    connect(download, &Download::progress, this, &Update::noteProgress);
    connect(download, &Download::failed, this, [this](const QString& path, const QString& reason) {
        // Named as the manifest names it.
        QString file = path;
        // When no entry matches, the message falls back to the resolved path.
        for (const UpdateManifest::Entry& entry : qAsConst(entries_))
            if (entry.path == path)
                file = entry.file;
        fail(tr("The file \"%1\" could not be downloaded: %2").arg(file, reason));
    });

    // A server that stops sending must not hold the update open for ever,
    // nor one that sends a byte now and then.
    stallTimer = new QTimer(this);
    // Single-shot, and noteProgress restarts it on each progress signal, so it fires only after a
    // whole interval with none: 60000 ms by default.
    stallTimer->setSingleShot(true);
    stallTimer->setInterval(defaultStallTimeoutMs);
    connect(stallTimer, &QTimer::timeout, this, [this] {
        // The interval is shown in seconds: 60000 / 1000.0 shows as 60, and 1500 as 1.5.
        fail(tr("The update stopped: the server sent nothing for %1 s.").arg(stallTimer->interval() / 1000.0));
    });
    // Progress does not restart this one, so it bounds the whole update, 20 minutes by default.
    totalTimer = new QTimer(this);
    totalTimer->setSingleShot(true);
    totalTimer->setInterval(defaultTotalTimeoutMs);
    connect(totalTimer, &QTimer::timeout, this, [this] {
        fail(tr("The update stopped: it took longer than %1 s.").arg(totalTimer->interval() / 1000.0));
    });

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
    // Both stay hidden until fail shows them.
    startButton->hide();
    closeButton->hide();
    buttons->addWidget(startButton);
    buttons->addWidget(closeButton);
    column->addLayout(buttons);
    connect(startButton, &QPushButton::clicked, this, &Update::startExisting);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    // Files the system's package manager keeps are its to replace; nothing
    // is written here, not even the lock.
    if (Executables::updatedBySystem(QCoreApplication::applicationDirPath(), workDir_)) {
        // No lock has been taken yet. filesChanged is false, so the message adds that the
        // program's files were not changed.
        fail(Executables::updatedBySystemText(), false, Offer::CloseOnly);
        return;
    }
    // Only a dead updater's lock is taken over, never a live one's however old.
    lock_->setStaleLockTime(0);
    // A zero wait returns at once instead of waiting for the other updater to finish.
    if (!lock_->tryLock(0)) {
        qCWarning(lcUpdater) << "another updater holds" << lock_->error() << QDir(workDir_).filePath(InstallPlan::lockName());
        fail(tr("Another update is running in this folder; this one does nothing."), false, Offer::CloseOnly);
        return;
    }
    if (!folder_->isOpen()) {
        fail(tr("The update could not be installed: %1").arg(folder_->error()));
        return;
    }
    // Runs under the lock, so no other updater is mid-install. Passing true keeps the "files were
    // not changed" line out of the message.
    if (InstallPlan::recover(*folder_) == InstallPlan::Outcome::Failed) {
        fail(tr("An earlier update was cut short and could not be finished or undone; see the log."), true);
        return;
    }

    // The fetch is made only after every refusal above. The timers start here, so the stall and
    // total limits cover the manifest request as well as the downloads.
    fetch_ = new ManifestFetch(*endpoints_, manager.get(), this);
    connect(fetch_, &ManifestFetch::finished, this, &Update::getJson);
    connect(fetch_, &ManifestFetch::progress, this, &Update::noteProgress);
    stallTimer->start();
    totalTimer->start();
}

Update::~Update()
{
    // Gone before the install: what was fetched goes, the old files stay.
    if (planActive_) {
        download->discard();
        QString why;
        if (!plan_.undo(*folder_, &why))
            qCCritical(lcUpdater).noquote() << "update abandoned:" << why;
    }
}

void Update::done(int result)
{
    // fail undoes the plan and clears planActive_, so the destructor later finds nothing to undo.
    if (planActive_) {
        // Closed while files were still arriving.
        fail(tr("The update was stopped."));
    }
    // Released on every close, including after a failure.
    lock_->unlock();
    QDialog::done(result);
}

void Update::setStallTimeout(int ms)
{
    // Restarting an active timer makes the new interval count from now. An idle one keeps the
    // interval for its next start.
    stallTimer->setInterval(ms);
    if (stallTimer->isActive())
        stallTimer->start();
}

void Update::setTotalTimeout(int ms)
{
    totalTimer->setInterval(ms);
    if (totalTimer->isActive())
        totalTimer->start();
}

QString Update::message() const
{
    return status->text();
}

void Update::noteProgress()
{
    // Only an active timer is restarted, so progress that arrives after a failure or after the
    // finish does not bring the timer back.
    if (stallTimer->isActive())
        stallTimer->start();
}

void Update::getJson(bool ok, const QByteArray& body, const QString& reason)
{
    // A manifest reply that comes after a failure, such as a time-out, is ignored.
    if (failed_)
        return;
    if (!ok) {
        fail(tr("The list of update files could not be loaded: %1").arg(reason));
        return;
    }
    QString why;
    if (!UpdateManifest::read(body, *endpoints_, workDir_, &entries_, &why)) {
        fail(tr("The update was refused: %1.").arg(why));
        return;
    }
    qCInfo(lcUpdater) << "manifest lists" << entries_.size() << "files";
    // endDownload counts this down. With an empty manifest it is 0 and no plan is written, so the
    // first poll starts the program with nothing installed.
    pending = entries_.size();
    if (!entries_.isEmpty()) {
        // Written before the first file is made: whatever happens next, the
        // next start knows what to remove.
        plan_ = InstallPlan();
        for (const UpdateManifest::Entry& entry : qAsConst(entries_)) {
            plan_.items << InstallPlan::itemFor(entry.path);
            for (const QString& folder : folder_->missingFolders(entry.path))
                if (!plan_.folders.contains(folder))
                    plan_.folders << folder;
        }
        // A failure here comes before planActive_ is set, so nothing is undone and the message
        // says the files were not changed.
        if (!plan_.write(*folder_, &why)) {
            fail(tr("The update could not be installed: %1").arg(why));
            return;
        }
        // Set before the folders are made, so a failure part-way through undoes the ones already
        // made.
        planActive_ = true;
        for (const QString& folder : qAsConst(plan_.folders)) {
            if (!folder_->makeFolder(folder, &why)) {
                fail(tr("The update could not be installed: %1").arg(why));
                return;
            }
        }
    }
    for (const UpdateManifest::Entry& entry : qAsConst(entries_))
        download->startDownload(entry.url, entry.path, InstallPlan::freshName(entry.path), entry.sha256);
    // Restarts the stall timer so the downloads get a full interval of their own.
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
    // On other systems a running program never counts as busy.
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
    totalTimer->stop();

    // Each plan item takes the digest the download recorded for the same file before the install.
    if (planActive_) {
        for (InstallPlan::Item& item : plan_.items)
            for (const Download::Saved& saved : download->saved())
                if (saved.file == item.file)
                    item.sha256 = saved.sha256;
        QString why;
        bool restored = true;
        const bool installed = Installer(*folder_).install(plan_, &why, &restored);
        // Cleared whether or not the install succeeded. On failure Installer has already undone
        // the plan or left it for the next start, so fail must not undo it again.
        planActive_ = false;
        if (!installed) {
            // When the folder was not restored, filesChanged is true and the "not changed" line is
            // left out.
            fail(tr("The update could not be installed: %1").arg(why), !restored);
            return;
        }
    }
    qCInfo(lcUpdater) << "Загрузка завершена";
    QString why;
    if (!Executables::start(Executables::mainProgram(), workDir_, &why)) {
        // The new files are already in place, so the message must not claim the files were
        // unchanged.
        fail(tr("The program could not be started: %1").arg(why), true);
        return;
    }
    close();
}

void Update::fail(const QString& text, bool filesChanged, Offer offer)
{
    // Only the first failure is shown. Later ones from timers or downloads stop here.
    if (failed_)
        return;
    failed_ = true;
    timer->stop();
    stallTimer->stop();
    totalTimer->stop();
    if (fetch_)
        fetch_->abort();
    download->discard();
    QString shown = text;
    if (planActive_) {
        planActive_ = false;
        QString why;
        // If the undo itself fails, its reason is appended and the files count as changed.
        if (!plan_.undo(*folder_, &why)) {
            shown += QLatin1Char('\n') + why;
            filesChanged = true;
        }
    }
    qCWarning(lcUpdater).noquote() << "update failed:" << shown;
    status->setText(filesChanged ? shown : shown + QLatin1Char('\n') + tr("The program's files were not changed."));
    status->show();
    // Only the refusals made before anything started offer Close alone.
    startButton->setVisible(offer == Offer::StartExisting);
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
    // The buttons stay, so the user can try again or close.
    status->setText(tr("The program could not be started: %1").arg(why));
    adjustSize();
}
