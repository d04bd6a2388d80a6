// An install that is cut short: the updater, in a process of its own
// (update_runner), is killed right after each step of an update in turn, as
// a power cut or a logout would. At that moment the program is there and
// whole, old or new; the next start (the install's recovery, the real
// updater, the real program) leaves the folder exactly as it was before the
// update or exactly as the update makes it, never a mix, and without
// temporaries. A full disk, met while files arrive, is said in those words
// and changes nothing; a list of more files than the process may hold open
// at once installs all the same.
#include "FolderSnapshot.h"
#include "UpdaterFiles.h"
#include "UpdateServer.h"

#include "Executables.h"
#include "InstallPlan.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QByteArray program(const QByteArray& which)
{
    return "#!/bin/sh\necho \"" + which + "\" >> ran.txt\n";
}

bool copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

QJsonObject entry(const QString& file, const QString& patch)
{
    return QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("patch"), patch}};
}

const QByteArray kBigReadme = QByteArray("the new readme, long enough to fill a small disk\n").repeated(4000);

} // namespace

class TestUpdaterKill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void killedAfterEveryStep_data();
    void killedAfterEveryStep();
    void nextStartOfTheUpdaterFinishes();
    void nextStartOfTheProgramUndoes();
    void fullDisk_data();
    void fullDisk();
    void manyFilesUnderALowOpenFileLimit();

private:
    // Runs the updater in `work_`; -1 when it was killed as asked.
    int runUpdater(int dieAt, QByteArray* output);
    QMap<QString, QString> programFiles() const;

    UpdateServer server_;
    QTemporaryDir top_;
    QString template_; // the folder before the update
    QString work_;
    QStringList steps_; // of a whole update, in order
    QMap<QString, QString> old_;
    QMap<QString, QString> new_;
};

void TestUpdaterKill::initTestCase()
{
    const QJsonArray entries{entry(Executables::mainProgram(), "/files/Tidemarker"), entry("readme.txt", "/files/readme.txt"),
                             entry("plugins/new/lib.txt", "/files/lib.txt")};
    QVERIFY(server_.put("update.json", QJsonDocument(QJsonObject{{"version", "1.0.0-beta"}, {"softUpdate", entries}}).toJson()));
    QVERIFY(server_.put("files/Tidemarker", program("new")));
    QVERIFY(server_.put("files/readme.txt", kBigReadme));
    QVERIFY(server_.put("files/lib.txt", "a new library"));
    QVERIFY2(server_.start(), qPrintable(server_.error()));

    template_ = QFileInfo(top_.path()).canonicalFilePath() + "/template";
    QVERIFY(writeFile(template_ + "/" + Executables::mainProgram(), program("old"), true));
    QVERIFY(writeFile(template_ + "/readme.txt", "the old readme"));
    QVERIFY(writeFile(template_ + "/plugins/keep.txt", "kept"));
    QVERIFY(writeFile(template_ + "/data/endpoints.json",
                      "{\"update\":\"" + server_.baseUrl().toString().toLatin1()
                          + "\",\"spotRest\":\"http://127.0.0.1:9\",\"futuresRest\":\"http://127.0.0.1:9\","
                            "\"spotStream\":\"ws://127.0.0.1:9\",\"futuresStream\":\"ws://127.0.0.1:9\","
                            "\"telegram\":\"http://127.0.0.1:9\"}"));
    old_ = folderSnapshot(template_);

    // One whole update, for its steps and its outcome.
    work_ = QFileInfo(top_.path()).canonicalFilePath() + "/whole";
    QVERIFY(copyTree(template_, work_));
    QByteArray output;
    QCOMPARE(runUpdater(0, &output), 0);
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("step "))
            steps_ << QString::fromUtf8(line.mid(line.indexOf(':') + 2));
    QVERIFY2(steps_.contains(QStringLiteral("plan installing")), output.constData());
    QTRY_COMPARE(readFile(work_ + "/ran.txt"), QByteArray("new\n"));
    new_ = folderSnapshot(work_);
    new_.remove(QStringLiteral("ran.txt"));
    QCOMPARE(readFile(work_ + "/readme.txt"), kBigReadme);
}

void TestUpdaterKill::init()
{
    static int serial = 0;
    work_ = QFileInfo(top_.path()).canonicalFilePath() + "/work-" + QString::number(++serial);
    QVERIFY(copyTree(template_, work_));
}

int TestUpdaterKill::runUpdater(int dieAt, QByteArray* output)
{
    QProcess runner;
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(QStringLiteral(TM_BINARY_DIR "/tests/updater/update_runner"),
                 {work_, server_.baseUrl().toString(), QString::number(dieAt)});
    if (!runner.waitForFinished(30000)) {
        runner.kill();
        runner.waitForFinished();
        return -2;
    }
    *output = runner.readAll();
    if (runner.exitStatus() == QProcess::CrashExit)
        return -1;
    return runner.exitCode();
}

QMap<QString, QString> TestUpdaterKill::programFiles() const
{
    // What the program writes of its own when it runs (its data) aside.
    QMap<QString, QString> files = folderSnapshot(work_);
    for (auto it = files.begin(); it != files.end();)
        it = it.key().startsWith(QLatin1String("data")) ? files.erase(it) : std::next(it);
    return files;
}

void TestUpdaterKill::killedAfterEveryStep_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("newAfter"); // whether the next start leaves the new install
    // Files arrive in any order, so the steps of the downloads change places
    // from run to run; how many there are, and where the plan turns to
    // "installing", does not.
    const int installing = steps_.indexOf(QStringLiteral("plan installing"));
    for (int i = 0; i < steps_.size(); ++i)
        QTest::addRow("after step %02d", i + 1) << i + 1 << (i >= installing);
}

void TestUpdaterKill::killedAfterEveryStep()
{
    QFETCH(int, step);
    QFETCH(bool, newAfter);

    QByteArray output;
    QCOMPARE(runUpdater(step, &output), -1);
    const int at = output.indexOf(QStringLiteral("step %1: ").arg(step).toUtf8());
    QVERIFY2(at >= 0, output.constData());
    qInfo("killed after %s", output.mid(at, output.indexOf('\n', at) - at).constData());

    // The instant of the kill: the program is there, whole and runnable.
    const QString program = work_ + "/" + Executables::mainProgram();
    const QByteArray now = readFile(program);
    QVERIFY2(now == ::program("old") || now == ::program("new"), now.constData());
    QVERIFY(QFileInfo(program).isExecutable());

    // The next start.
    const InstallPlan::Outcome outcome = InstallPlan::recover(work_);
    QVERIFY(outcome != InstallPlan::Outcome::Failed && outcome != InstallPlan::Outcome::Busy);
    const auto after = folderSnapshot(work_);
    const auto& expected = newAfter ? new_ : old_;
    QVERIFY2(after == expected, qPrintable(snapshotDifference(expected, after)));
    // And the start after it finds nothing to do.
    QCOMPARE(InstallPlan::recover(work_), InstallPlan::Outcome::Nothing);
}

void TestUpdaterKill::nextStartOfTheUpdaterFinishes()
{
    // Killed with the program already new and the readme still waiting.
    const int step = steps_.indexOf(QStringLiteral("renamed ") + Executables::mainProgram()) + 1;
    QVERIFY(step > 0);
    QByteArray output;
    QCOMPARE(runUpdater(step, &output), -1);

    QVERIFY(QFile::copy(QStringLiteral(TM_BINARY_DIR "/updater/") + Executables::updater(), work_ + "/" + Executables::updater()));
    QProcess updater;
    updater.setWorkingDirectory(work_);
    updater.setProcessChannelMode(QProcess::MergedChannels);
    updater.start(work_ + "/" + Executables::updater(), QStringList());
    QVERIFY(updater.waitForFinished(20000));
    const QByteArray log = updater.readAll();
    QVERIFY2(log.contains("an update cut short was finished"), log.constData());
    QTRY_COMPARE(readFile(work_ + "/ran.txt"), QByteArray("new\n"));
    auto after = folderSnapshot(work_);
    after.remove(QStringLiteral("ran.txt"));
    after.remove(Executables::updater());
    QVERIFY2(after == new_, qPrintable(snapshotDifference(new_, after)));
}

void TestUpdaterKill::nextStartOfTheProgramUndoes()
{
    // Killed with one file arrived and the others on their way.
    int step = 0;
    while (step < steps_.size() && !steps_[step].startsWith(QLatin1String("saved ")))
        ++step;
    QVERIFY(++step < steps_.indexOf(QStringLiteral("plan installing")));
    QByteArray output;
    QCOMPARE(runUpdater(step, &output), -1);
    QVERIFY(QFileInfo::exists(work_ + "/" + InstallPlan::fileName()));

    QProcess tidemarker;
    tidemarker.setWorkingDirectory(work_);
    tidemarker.setProcessChannelMode(QProcess::MergedChannels);
    tidemarker.start(QStringLiteral(TM_BINARY_DIR "/") + Executables::mainProgram(), QStringList());
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += tidemarker.readAll()).contains("an update cut short was undone"), 20000);
    tidemarker.kill();
    tidemarker.waitForFinished();
    auto expected = old_;
    for (auto it = expected.begin(); it != expected.end();)
        it = it.key().startsWith(QLatin1String("data")) ? expected.erase(it) : std::next(it);
    const auto after = programFiles();
    QVERIFY2(after == expected, qPrintable(snapshotDifference(expected, after)));
}

void TestUpdaterKill::fullDisk_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");
    // A small file system of its own, where the system allows one.
    QTest::newRow("a small disk") << "tmpfs" << "the disk is full";
    // A limit on the size of a file the updater may write.
    QTest::newRow("a file-size limit") << "fsize" << "larger than the system allows";
}

void TestUpdaterKill::fullDisk()
{
    QFETCH(QString, how);
    QFETCH(QString, said);

    const QString runner = QStringLiteral(TM_BINARY_DIR "/tests/updater/update_runner");
    const QString result = work_ + "-after";
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (how == QLatin1String("tmpfs")) {
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("no unshare(1) to make a small file system with");
        // The old folder on a 64 KiB disk of its own; afterwards it is
        // copied out for the test to look at.
        const QString mount = work_ + "-disk";
        QVERIFY(QDir().mkpath(mount) && QDir().mkpath(result));
        const QString script = QStringLiteral(
            "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 77\n"
            "cp -a \"$2\"/. \"$1\"/ && \"$3\" \"$1\" \"$4\"; rc=$?\n"
            "cp -a \"$1\"/. \"$5\"/; exit $rc\n");
        process.start(QStringLiteral("unshare"), {"-Urm", "sh", "-c", script, "sh", mount, template_, runner,
                                                   server_.baseUrl().toString(), result});
    } else {
        // SIGXFSZ ignored, as a careful program would: the write then fails.
        QVERIFY(copyTree(template_, result));
        process.start(QStringLiteral("sh"), {"-c", "trap '' XFSZ; exec prlimit --fsize=65536 \"$@\"", "sh", runner, result,
                                             server_.baseUrl().toString()});
    }
    QVERIFY(process.waitForFinished(30000));
    const QByteArray output = process.readAll();
    if (how == QLatin1String("tmpfs") && process.exitCode() == 77)
        QSKIP(qPrintable("this system refuses a file system of the test's own: " + QString::fromLocal8Bit(output)));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(output.contains(said.toUtf8()), output.constData());
    QVERIFY2(output.contains("The program's files were not changed."), output.constData());
    const auto after = folderSnapshot(result);
    QVERIFY2(after == old_, qPrintable(snapshotDifference(old_, after)));
}

void TestUpdaterKill::manyFilesUnderALowOpenFileLimit()
{
    // More files than descriptors: each file is open only while its bytes
    // arrive, and the requests wait their turn for a connection.
    const int files = 300;
    UpdateServer server;
    QJsonArray entries;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("lib/part%1.txt").arg(i);
        QVERIFY(server.put(QStringLiteral("files/") + name, "part " + QByteArray::number(i)));
        entries.append(entry(name, QStringLiteral("/files/") + name));
    }
    QVERIFY(server.put("update.json", QJsonDocument(QJsonObject{{"version", "1.0.0-beta"}, {"softUpdate", entries}}).toJson()));
    QVERIFY2(server.start(), qPrintable(server.error()));

    QProcess runner;
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(QStringLiteral("prlimit"), {"--nofile=128", QStringLiteral(TM_BINARY_DIR "/tests/updater/update_runner"),
                                             work_, server.baseUrl().toString()});
    QVERIFY(runner.waitForFinished(60000));
    const QByteArray output = runner.readAll();
    QVERIFY2(runner.exitCode() == 0 && output.contains("\ndone"), output.right(2000).constData());
    for (int i = 0; i < files; ++i)
        QCOMPARE(readFile(work_ + QStringLiteral("/lib/part%1.txt").arg(i)), "part " + QByteArray::number(i));
}

QTEST_GUILESS_MAIN(TestUpdaterKill)
#include "tst_updater_kill.moc"
