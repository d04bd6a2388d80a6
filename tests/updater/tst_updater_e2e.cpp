// The updater against the update server stand-in, over loopback: the window
// drives the whole update, and the program it starts afterwards is a shell
// script that notes which program it is and where it runs.
#include "Child.h"
#include "FolderSnapshot.h"
#include "ReadOnlyFolder.h"
#include "UpdaterFiles.h"
#include "UpdateServer.h"

#include "Endpoints.h"
#include "Executables.h"
#include "Update.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Each program notes "old" or "new" and its physical working directory, one
// line per start.
QByteArray program(const QByteArray& which)
{
    // Appends "old" or "new" and the physical directory to ran.txt in the folder it runs from. pwd
    // -P gives the physical path, which matches the canonical work_ in ranLine.
    return "#!/bin/sh\necho \"" + which + " $(pwd -P)\" >> ran.txt\n";
}

// The contents the server hands out for the readme and the library.
const QByteArray kNewReadme = "the new readme";
const QByteArray kNewLib = "a new library";

// The third argument is the expected content, not a digest. It is hashed and hex-encoded here;
// when empty, no "sha256" key is written.
QJsonObject entry(const QString& file, const QString& patch, const QByteArray& sha256 = QByteArray())
{
    QJsonObject o{{QStringLiteral("file"), file}, {QStringLiteral("patch"), patch}};
    if (!sha256.isEmpty())
        o.insert(QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(sha256, QCryptographicHash::Sha256).toHex()));
    return o;
}

// Wraps the entries in a manifest in its compact JSON form, under the list key "softUpdate".
QByteArray manifestOf(const QJsonArray& entries)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0.0-beta")},
                                     {QStringLiteral("softUpdate"), entries}})
        .toJson(QJsonDocument::Compact);
}

// The file paths the server answered, in the order it answered them.
QStringList answeredFiles(UpdateServer& server)
{
    // Keeps only paths under /files/, so the manifest request is left out.
    QStringList paths;
    for (const QJsonObject& line : server.requests()) {
        const QString path = line.value(QStringLiteral("path")).toString();
        if (path.startsWith(QLatin1String("/files/")))
            paths << path;
    }
    return paths;
}

} // namespace

// Runs the update window against a local server. Each test builds a fresh work folder holding a
// runnable old program, a link out, and a non-empty "plugins" folder.
class TestUpdaterEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void installs_data();
    void installs();
    void failures_data();
    void failures();
    void handOverFromTheProgram();
    void russianTexts();
    void oneUpdaterAtATime();
    void twoUpdaterProgramsStartTheProgramOnce();
    void linkSwappedInDuringTheDownload();
    void packageManagersFolderIsLeftAlone_data();
    void packageManagersFolderIsLeftAlone();

private:
    // Runs an update in the work folder until it has failed or closed.
    std::unique_ptr<Update> runUpdate(UpdateServer& server, int stallTimeoutMs = Update::defaultStallTimeoutMs,
                                      int totalTimeoutMs = Update::defaultTotalTimeoutMs);
    bool startServer(UpdateServer& server, const QJsonArray& entries, const QStringList& args);
    // The exact line the program script writes when run in work_. It matches only because work_ is
    // canonical.
    QString ranLine(const QByteArray& which) const { return QString::fromLatin1(which) + QLatin1Char(' ') + work_; }

    // Owns the temporary tree; replacing it in init deletes the previous one.
    std::unique_ptr<QTemporaryDir> top_;
    QString work_;
    QString outside_;
};

void TestUpdaterEndToEnd::initTestCase()
{
    // Without this, the update window closing after a success would end the application in the
    // middle of the test run.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestUpdaterEndToEnd::init()
{
    top_ = std::make_unique<QTemporaryDir>();
    QVERIFY(top_->isValid());
    // Canonical, so work_ matches the physical directory the script reports with pwd -P.
    const QString top = QFileInfo(top_->path()).canonicalFilePath();
    work_ = top + "/work";
    outside_ = top + "/outside";
    // The old program is a runnable shell script, so a restart can be seen in ran.txt.
    QVERIFY(writeFile(work_ + "/" + Executables::mainProgram(), program("old"), true));
    QVERIFY(writeFile(work_ + "/readme.txt", "the old readme"));
    QVERIFY(writeFile(work_ + "/data/setting.set", "{}"));
    // This folder cannot be replaced by a rename; the failure row "a rename fails midway" relies
    // on it.
    QVERIFY(writeFile(work_ + "/plugins/keep.txt", "a folder in the way of a file"));
    QVERIFY(writeFile(outside_ + "/secret", "outside"));
    // The link used by the failure row "a link out of the folder".
    QVERIFY(QFile::link(outside_, work_ + "/linkOut"));
}

bool TestUpdaterEndToEnd::startServer(UpdateServer& server, const QJsonArray& entries, const QStringList& args)
{
    // Puts the manifest and the three served files under the server's root, then starts it with
    // the row's flags. The && chain stops at the first step that fails, and error() says why.
    return server.put("update.json", manifestOf(entries)) && server.put("files/Tidemarker", program("new"))
        && server.put("files/readme.txt", kNewReadme) && server.put("files/lib.txt", kNewLib) && server.start(args);
}

std::unique_ptr<Update> TestUpdaterEndToEnd::runUpdate(UpdateServer& server, int stallTimeoutMs, int totalTimeoutMs)
{
    // The running server's address becomes the update endpoint, so every request goes over
    // loopback.
    const QByteArray base = server.baseUrl().toString().toLatin1();
    auto update = std::make_unique<Update>(Endpoints::fromJson("{\"update\":\"" + base + "\"}"), work_);
    update->setStallTimeout(stallTimeoutMs);
    update->setTotalTimeout(totalTimeoutMs);
    update->show();
    // Waits up to 15 s for the window to fail or to hide after a success. On timeout it returns
    // null, so callers' QVERIFY(update) fails.
    if (!QTest::qWaitFor([&] { return update->hasFailed() || !update->isVisible(); }, 15000))
        return nullptr;
    return update;
}

void TestUpdaterEndToEnd::installs_data()
{
    QTest::addColumn<QJsonArray>("entries");
    QTest::addColumn<QStringList>("serverArgs");
    QTest::addColumn<QByteArray>("restarted");     // which program ran afterwards
    QTest::addColumn<QStringList>("answerOrder");  // as the server answered, when it matters

    const QString program = Executables::mainProgram();
    // The 500 ms delay on the program makes the server answer the readme first. The install must
    // still succeed, and answerOrder confirms that reversed order.
    QTest::newRow("two files, replies in reverse order")
        << QJsonArray{entry(program, "/files/Tidemarker", ::program("new")), entry("readme.txt", "/files/readme.txt", kNewReadme)}
        << QStringList{"--delay", "/files/Tidemarker=500"} << QByteArray("new")
        << QStringList{"/files/readme.txt", "/files/Tidemarker"};
    // The library goes into a folder that does not exist yet, inside "plugins".
    QTest::newRow("a file in a new folder")
        << QJsonArray{entry("plugins/new/lib.txt", "/files/lib.txt"), entry(program, "/files/Tidemarker")}
        << QStringList() << QByteArray("new") << QStringList();
    // With nothing to fetch, the old program is started again.
    QTest::newRow("nothing to fetch") << QJsonArray() << QStringList() << QByteArray("old") << QStringList();
    // Ended by closing the connection, but the digest proves it whole.
    QTest::newRow("a file without a length, with its checksum")
        << QJsonArray{entry(program, "/files/Tidemarker", ::program("new")), entry("readme.txt", "/files/readme.txt", kNewReadme)}
        << QStringList{"--fail", "/files/readme.txt=nolength"} << QByteArray("new") << QStringList();
}

void TestUpdaterEndToEnd::installs()
{
    QFETCH(QJsonArray, entries);
    QFETCH(QStringList, serverArgs);
    QFETCH(QByteArray, restarted);
    QFETCH(QStringList, answerOrder);

    UpdateServer server;
    QVERIFY2(startServer(server, entries, serverArgs), qPrintable(server.error()));
    // Snapshots only the work folder, to compare what stayed the same.
    const auto before = folderSnapshot(work_);
    // The line that marks the finished download in the log.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Загрузка завершена$")));
    const auto update = runUpdate(server);
    QVERIFY(update);
    QVERIFY2(!update->hasFailed(), qPrintable(update->message()));

    // The program started again is the one the update left, in the same
    // folder, and could run.
    QTRY_COMPARE(QString::fromLocal8Bit(readFile(work_ + "/ran.txt")).trimmed(), ranLine(restarted));
    QVERIFY(QFileInfo(work_ + "/" + Executables::mainProgram()).isExecutable());
    if (!answerOrder.isEmpty())
        QCOMPARE(answeredFiles(server), answerOrder);

    // Expected is the old state without the updated files; for "nothing to fetch" it is the old
    // state itself.
    QMap<QString, QString> expected = before;
    for (const QJsonValue& e : entries) {
        const QString file = e.toObject().value("file").toString();
        const QString patch = e.toObject().value("patch").toString();
        // Each installed file must equal the server's copy byte for byte.
        QCOMPARE(readFile(work_ + "/" + file), readFile(server.root() + patch));
        expected.remove(file);
    }
    // Everything not in the update is as it was; no temporaries or old copies remain.
    auto after = folderSnapshot(work_);
    // ran.txt is written by the restarted program, not by the update.
    after.remove(QStringLiteral("ran.txt"));
    for (const QJsonValue& e : entries) {
        const QString file = e.toObject().value("file").toString();
        // Walks up from the file. For "plugins/new/lib.txt" it visits "plugins/new/lib.txt",
        // "plugins/new" and "plugins", then stops at ".". Names absent before, such as
        // "plugins/new", are dropped as made by the update.
        for (QString f = file; !f.isEmpty() && f != QLatin1String("."); f = QFileInfo(f).path()) {
            if (!before.contains(f))
                after.remove(f);
        }
        // Existing destinations are dropped too, since their content was already checked and
        // expected no longer lists them.
        after.remove(file);
    }
    // Anything left over, such as a temporary or an old copy, shows as a difference.
    QVERIFY2(after == expected, qPrintable(snapshotDifference(expected, after)));
}

void TestUpdaterEndToEnd::failures_data()
{
    QTest::addColumn<QJsonArray>("entries");
    QTest::addColumn<QStringList>("serverArgs");
    QTest::addColumn<int>("stallTimeoutMs");
    QTest::addColumn<bool>("refusedBeforeFetching");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<int>("totalTimeoutMs");

    // Without digests, so only the rows that give content get a checksum.
    const QJsonObject newProgram = entry(Executables::mainProgram(), "/files/Tidemarker");
    const QJsonObject readme = entry("readme.txt", "/files/readme.txt");
    const int normal = Update::defaultStallTimeoutMs;
    const int total = Update::defaultTotalTimeoutMs;

    // Answers Qt reports no error for: none of them may replace a file.
    QTest::newRow("a file redirected (302)") << QJsonArray{newProgram, readme} << QStringList{"--fail", "/files/readme.txt=302"}
                                             << normal << false << "redirect (302) to http://127.0.0.1:" << total;
    QTest::newRow("a file redirected (307)") << QJsonArray{newProgram, readme} << QStringList{"--fail", "/files/readme.txt=307"}
                                             << normal << false << "redirect (307)" << total;
    QTest::newRow("a file answered 204") << QJsonArray{newProgram, readme} << QStringList{"--fail", "/files/readme.txt=204"}
                                         << normal << false << "answered 204" << total;
    QTest::newRow("an empty file for a full one") << QJsonArray{newProgram, readme} << QStringList{"--fail", "/files/readme.txt=empty"}
                                                  << normal << false << "an empty file does not replace" << total;
    QTest::newRow("the program empty") << QJsonArray{newProgram, readme} << QStringList{"--fail", "/files/Tidemarker=empty"}
                                       << normal << false << "an empty file does not replace" << total;
    QTest::newRow("a file without a length, cut short")
        << QJsonArray{newProgram, readme} << QStringList{"--fail", "/files/readme.txt=nolength-cut"} << normal << false
        << "did not mark where its answer ends" << total;
    // Whole, but with no length and no digest, the program cannot be told from a cut copy, so it
    // is refused.
    QTest::newRow("the program without a length, whole but unchecked")
        << QJsonArray{newProgram, readme} << QStringList{"--fail", "/files/Tidemarker=nolength"} << normal << false
        << "no checksum to check it" << total;
    QTest::newRow("a file without a length, cut, with a checksum")
        << QJsonArray{newProgram, entry("readme.txt", "/files/readme.txt", kNewReadme)}
        << QStringList{"--fail", "/files/readme.txt=nolength-cut"} << normal << false << "does not match its checksum" << total;
    // A byte now and then keeps the stall timer quiet; the total bound does not wait.
    QTest::newRow("a file at a trickle") << QJsonArray{newProgram, readme}
                                         << QStringList{"--fail", "/files/readme.txt=trickle", "--trickle-ms", "300"} << 1000
                                         << false << "took longer than 2.5 s" << 2500;
    // List failures are refused before any file is fetched; failures() checks that no /files/
    // request was made.
    QTest::newRow("the list redirected") << QJsonArray{newProgram} << QStringList{"--fail", "/update.json=302"} << normal << true
                                         << "redirect (302)" << total;
    QTest::newRow("the list empty") << QJsonArray{newProgram} << QStringList{"--fail", "/update.json=empty"} << normal << true
                                    << "not readable" << total;
    QTest::newRow("the list without a length, cut short") << QJsonArray{newProgram}
                                                          << QStringList{"--fail", "/update.json=nolength-cut"} << normal
                                                          << true << "did not mark where its answer ends" << total;
    // A list that never ends is cut off once it passes 1 MiB.
    QTest::newRow("the list never ends") << QJsonArray{newProgram} << QStringList{"--fail", "/update.json=endless"} << normal
                                         << true << "larger than 1 MiB" << total;
    // A destination named like the program's old copy is refused before anything is fetched.
    QTest::newRow("the program and its old copy")
        << QJsonArray{newProgram, entry("." + Executables::mainProgram() + ".old", "/files/readme.txt")} << QStringList()
        << normal << true << "keeps for its own files" << total;

    QTest::newRow("the list fails") << QJsonArray{newProgram} << QStringList{"--fail", "/update.json=500"} << normal << true
                                    << "list of update files could not be loaded" << total;
    QTest::newRow("a file fails") << QJsonArray{newProgram, readme} << QStringList{"--fail", "/files/readme.txt=500"}
                                  << normal << false << "\"readme.txt\" could not be downloaded" << total;
    QTest::newRow("a file is cut off") << QJsonArray{newProgram, readme} << QStringList{"--fail", "/files/readme.txt=close"}
                                       << normal << false << "\"readme.txt\" could not be downloaded" << total;
    // A 20 s delay against an 800 ms stall limit, reported as "0.8 s".
    QTest::newRow("a file too slow") << QJsonArray{newProgram, readme} << QStringList{"--delay", "/files/readme.txt=20000"}
                                     << 800 << false << "sent nothing for 0.8 s" << total;
    QTest::newRow("the list too slow") << QJsonArray{newProgram} << QStringList{"--delay", "/update.json=20000"}
                                       << 800 << true << "sent nothing for 0.8 s" << total;
    QTest::newRow("checksum mismatch")
        << QJsonArray{newProgram, entry("readme.txt", "/files/readme.txt", "something else")} << QStringList() << normal
        << false << "does not match its checksum" << total;
    QTest::newRow("../evil") << QJsonArray{newProgram, entry("../evil", "/files/readme.txt")} << QStringList() << normal
                             << true << "leads out of the program's folder" << total;
    QTest::newRow("/etc/x") << QJsonArray{newProgram, entry("/etc/x", "/files/readme.txt")} << QStringList() << normal
                            << true << "is an absolute path" << total;
    QTest::newRow("a link out of the folder") << QJsonArray{newProgram, entry("linkOut/evil", "/files/readme.txt")}
                                              << QStringList() << normal << true << "through a symbolic link" << total;
    QTest::newRow("a file from another host") << QJsonArray{newProgram, entry("readme.txt", "//evil.example/x")}
                                              << QStringList() << normal << true << "not a path on the update server" << total;
    // "plugins" is a folder with a file in it: the rename into its place
    // fails whoever runs the test, after the readme is already in.
    QTest::newRow("a rename fails midway")
        << QJsonArray{readme, entry("plugins", "/files/lib.txt"), newProgram} << QStringList() << normal << false
        << "could not be put in place" << total;
}

void TestUpdaterEndToEnd::failures()
{
    QFETCH(QJsonArray, entries);
    QFETCH(QStringList, serverArgs);
    QFETCH(int, stallTimeoutMs);
    QFETCH(bool, refusedBeforeFetching);
    QFETCH(QString, messagePart);
    QFETCH(int, totalTimeoutMs);

    UpdateServer server;
    QVERIFY2(startServer(server, entries, serverArgs), qPrintable(server.error()));
    // Recorded first, so the check below does not assume /etc/x is absent on the machine.
    const bool etcBefore = QFileInfo::exists(QStringLiteral("/etc/x"));
    // The whole temporary tree, so writes beside work are caught too.
    const auto before = folderSnapshot(top_->path());

    const auto update = runUpdate(server, stallTimeoutMs, totalTimeoutMs);
    QVERIFY(update);
    QVERIFY(update->hasFailed());
    // A failed update keeps its window open with the message.
    QVERIFY(update->isVisible());
    QVERIFY2(update->message().contains(messagePart), qPrintable(update->message()));
    // Every failure message ends with this same sentence.
    QVERIFY2(update->message().endsWith(QStringLiteral("The program's files were not changed.")), qPrintable(update->message()));

    // Every old file untouched, nothing written beside the folder, no
    // temporaries, plan or new folders left behind; only the lock, held
    // while the window is open.
    auto after = folderSnapshot(top_->path());
    // The lock is the only new file while the window is open. remove returns the count removed, so
    // this also asserts the lock is there.
    QVERIFY(after.remove(QStringLiteral("work/.update.lock")));
    QVERIFY2(after == before, qPrintable(snapshotDifference(before, after)));
    QCOMPARE(QFileInfo::exists(QStringLiteral("/etc/x")), etcBefore);
    // A refused manifest means no file was requested. Otherwise the server must have seen at least
    // two requests.
    if (refusedBeforeFetching)
        QCOMPARE(answeredFiles(server), QStringList());
    else
        QVERIFY(server.waitForRequests(2));

    // The way back: the old program starts from the window.
    QPushButton* start = update->findChild<QPushButton*>(QStringLiteral("startExisting"));
    QPushButton* close = update->findChild<QPushButton*>(QStringLiteral("close"));
    QVERIFY(start && close);
    QVERIFY(start->isVisible() && close->isVisible());
    // Starting the existing program closes the window and releases the lock, as the next checks
    // show.
    start->click();
    QTRY_COMPARE(QString::fromLocal8Bit(readFile(work_ + "/ran.txt")).trimmed(), ranLine("old"));
    QVERIFY(!update->isVisible());
    QVERIFY(!QFileInfo::exists(work_ + "/.update.lock"));
}

void TestUpdaterEndToEnd::handOverFromTheProgram()
{
    // The real updater program, started the way the program starts it, in
    // a folder holding an old program.
    UpdateServer server;
    const QJsonArray entries{entry(Executables::mainProgram(), "/files/Tidemarker"), entry("readme.txt", "/files/readme.txt")};
    QVERIFY2(startServer(server, entries, {}), qPrintable(server.error()));
    // TM_BINARY_DIR is the build folder; the built updater is copied into the work folder to run
    // from there.
    QVERIFY(QFile::copy(QStringLiteral(TM_BINARY_DIR "/updater/") + Executables::updater(), work_ + "/" + Executables::updater()));
    // The server's address goes into data/endpoints.json in the work folder.
    QVERIFY(writeFile(work_ + "/data/endpoints.json", "{\"update\":\"" + server.baseUrl().toString().toLatin1() + "\"}"));

    QString why;
    // Started with the same call the program uses to hand over.
    QVERIFY2(Executables::start(Executables::updater(), work_, &why), qPrintable(why));
    // Up to 20 s, for a separate process to fetch, install and start the new program.
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromLocal8Bit(readFile(work_ + "/ran.txt")).trimmed(), ranLine("new"), 20000);
    QCOMPARE(readFile(work_ + "/readme.txt"), kNewReadme);
    // Three requests: the list and the two files.
    QVERIFY(server.waitForRequests(3));
}

void TestUpdaterEndToEnd::russianTexts()
{
    QTranslator russian;
    // Loads the translation from the resources.
    QVERIFY(russian.load(QStringLiteral(":/i18n/i18n/ru_RU")));
    // Installed only while the window is built and run, then removed, so later tests see the
    // default texts.
    QCoreApplication::installTranslator(&russian);
    UpdateServer server;
    // The list answers 404, so the window shows its failure texts.
    QVERIFY2(startServer(server, {}, {"--fail", "/update.json=404"}), qPrintable(server.error()));
    const auto update = runUpdate(server);
    QCoreApplication::removeTranslator(&russian);
    QVERIFY(update);
    QVERIFY(update->windowFlags() & Qt::FramelessWindowHint);
    TM_CHILD(QLabel, label, update, QStringLiteral("label"));
    TM_CHILD(QPushButton, start, update, QStringLiteral("startExisting"));
    TM_CHILD(QPushButton, close, update, QStringLiteral("close"));
    QCOMPARE(label->font().pixelSize(), 25);
    QCOMPARE(label->text(), QStringLiteral("Обновление программы"));
    QCOMPARE(start->text(), QStringLiteral("Запустить имеющуюся программу"));
    QCOMPARE(close->text(), QStringLiteral("Закрыть"));
    // Only the start and the end are compared; the server's error text in between varies.
    QVERIFY2(update->message().startsWith(QStringLiteral("Не удалось загрузить список файлов обновления: ")), qPrintable(update->message()));
    QVERIFY2(update->message().endsWith(QStringLiteral("\nФайлы программы не изменены.")), qPrintable(update->message()));
}

void TestUpdaterEndToEnd::oneUpdaterAtATime()
{
    UpdateServer server;
    const QJsonArray entries{entry(Executables::mainProgram(), "/files/Tidemarker"), entry("readme.txt", "/files/readme.txt")};
    // The 1.5 s delay on the readme keeps the first update busy while the second starts.
    QVERIFY2(startServer(server, entries, {"--delay", "/files/readme.txt=1500"}), qPrintable(server.error()));
    const QByteArray base = server.baseUrl().toString().toLatin1();
    const Endpoints endpoints = Endpoints::fromJson("{\"update\":\"" + base + "\"}");

    Update first(endpoints, work_);
    first.show();
    // Once the first has sent a request, it holds the lock.
    QVERIFY(server.waitForRequests(1)); // the first one is fetching
    Update second(endpoints, work_);
    second.show();
    // The second says so at once, asks nothing of the server and offers no
    // second start of the program.
    QVERIFY(second.hasFailed());
    QVERIFY2(second.message().contains(QStringLiteral("Another update is running")), qPrintable(second.message()));
    TM_CHILD(QPushButton, start, &second, QStringLiteral("startExisting"));
    // No start button: the first update will start the program, and a second start would run it
    // twice.
    QVERIFY(!start->isVisible());
    second.close();

    QTRY_VERIFY_WITH_TIMEOUT(!first.isVisible(), 10000);
    QVERIFY2(!first.hasFailed(), qPrintable(first.message()));
    // ran.txt holds exactly one line, so the program ran once.
    QTRY_COMPARE(QString::fromLocal8Bit(readFile(work_ + "/ran.txt")), ranLine("new") + QLatin1Char('\n'));
    QCOMPARE(readFile(work_ + "/readme.txt"), kNewReadme);
    // Both file requests came from the first update.
    QCOMPARE(answeredFiles(server).size(), 2); // the second fetched nothing
}

void TestUpdaterEndToEnd::twoUpdaterProgramsStartTheProgramOnce()
{
    // Two real updaters started together in one folder (a double click):
    // one updates and starts the program, the other does nothing.
    UpdateServer server;
    const QJsonArray entries{entry(Executables::mainProgram(), "/files/Tidemarker"), entry("readme.txt", "/files/readme.txt")};
    QVERIFY2(startServer(server, entries, {"--delay", "/files/readme.txt=1000"}), qPrintable(server.error()));
    QVERIFY(QFile::copy(QStringLiteral(TM_BINARY_DIR "/updater/") + Executables::updater(), work_ + "/" + Executables::updater()));
    QVERIFY(writeFile(work_ + "/data/endpoints.json", "{\"update\":\"" + server.baseUrl().toString().toLatin1() + "\"}"));

    QProcess first;
    QProcess second;
    // Both start in the same folder at once. Merged channels let the waiting one's message be read
    // from its output.
    for (QProcess* p : {&first, &second}) {
        p->setWorkingDirectory(work_);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(work_ + "/" + Executables::updater(), QStringList());
    }
    QVERIFY(first.waitForStarted() && second.waitForStarted());
    // One of them finishes by itself after starting the program; the other
    // waits for the user with its message.
    QProcess* done = nullptr;
    // The condition stores whichever process stopped first in done. A non-null pointer ends the
    // wait, with 20 s allowed.
    QTRY_VERIFY_WITH_TIMEOUT((done = first.state() == QProcess::NotRunning    ? &first
                                  : second.state() == QProcess::NotRunning ? &second
                                                                           : nullptr),
                             20000);
    QProcess* other = done == &first ? &second : &first;
    QByteArray said;
    // Gathers output until the message appears, since it may arrive in pieces.
    QTRY_VERIFY((said += other->readAll()).contains("Another update is running"));
    // One line: the program was started only once.
    QCOMPARE(QString::fromLocal8Bit(readFile(work_ + "/ran.txt")), ranLine("new") + QLatin1Char('\n'));
    QCOMPARE(answeredFiles(server).size(), 2);
    // The waiting one never ends by itself, so it is killed.
    other->kill();
    other->waitForFinished();
}

void TestUpdaterEndToEnd::linkSwappedInDuringTheDownload()
{
    // While the file is on its way, someone moves its folder out and puts a
    // link to where it went in its place: nothing may be written there.
    UpdateServer server;
    // The library's 1.5 s delay leaves time to swap its folder before it arrives.
    const QJsonArray entries{entry(Executables::mainProgram(), "/files/Tidemarker"), entry("plugins/lib.txt", "/files/lib.txt")};
    QVERIFY2(startServer(server, entries, {"--delay", "/files/lib.txt=1500"}), qPrintable(server.error()));
    const QByteArray base = server.baseUrl().toString().toLatin1();
    Update update(Endpoints::fromJson("{\"update\":\"" + base + "\"}"), work_);
    // Longer than the delay, so the stall timer does not end the update first.
    update.setStallTimeout(10000);
    update.show();
    // Both files requested: the manifest was checked with "plugins" a folder.
    QTRY_VERIFY(answeredFiles(server).contains(QStringLiteral("/files/Tidemarker")));
    // Moves the real folder out and puts a link to it in its place.
    QVERIFY(QDir().rename(work_ + "/plugins", outside_ + "/plugins"));
    QVERIFY(QFile::link(outside_ + "/plugins", work_ + "/plugins"));
    // Taken after the swap, so only writes by the update count.
    const auto outsideBefore = folderSnapshot(outside_);

    QTRY_VERIFY_WITH_TIMEOUT(update.hasFailed() || !update.isVisible(), 10000);
    QVERIFY2(update.hasFailed(), "the update went through a link to the outside");
    QVERIFY2(update.message().contains(QStringLiteral("symbolic link")), qPrintable(update.message()));
    QVERIFY(!QFileInfo::exists(outside_ + "/plugins/lib.txt"));
    const auto outsideAfter = folderSnapshot(outside_);
    QVERIFY2(outsideAfter == outsideBefore, qPrintable(snapshotDifference(outsideBefore, outsideAfter)));
    // The program still holds the old script: the failure left every file unchanged.
    QCOMPARE(readFile(work_ + "/" + Executables::mainProgram()), program("old"));
}

void TestUpdaterEndToEnd::packageManagersFolderIsLeftAlone_data()
{
    QTest::addColumn<bool>("readOnly"); // else the package's mark is there
    QTest::newRow("a folder the user cannot write") << true;
    // Root can write anywhere, so an unwritable folder alone cannot be tested as root; the mark
    // covers that case.
    QTest::newRow("the package's mark (root may write anywhere)") << false;
}

void TestUpdaterEndToEnd::packageManagersFolderIsLeftAlone()
{
    QFETCH(bool, readOnly);

    UpdateServer server;
    const QJsonArray entries{entry(Executables::mainProgram(), "/files/Tidemarker"), entry("readme.txt", "/files/readme.txt")};
    QVERIFY2(startServer(server, entries, {}), qPrintable(server.error()));
    const QString mark = work_ + "/" + Executables::packageMark();
    if (!readOnly)
        QVERIFY(writeFile(mark, "kept by the package manager"));
    // Taken after the mark is written, so the mark itself is not counted as a change.
    const auto before = folderSnapshot(top_->path());
    {
        // Scoped to this block, so the guard is destroyed before the second update runs in the
        // same folder.
        std::unique_ptr<ReadOnlyFolder> guard;
        if (readOnly) {
            guard = std::make_unique<ReadOnlyFolder>(work_);
            QVERIFY2(guard->isReady(), qPrintable(guard->error()));
        }
        const auto update = runUpdate(server);
        QVERIFY(update);
        // It says what the program's update check says, and offers no start
        // of the program from a folder that may not hold it.
        QVERIFY(update->hasFailed());
        // The message is the same text the program's update check gives, plus the usual ending.
        QCOMPARE(update->message(), Executables::updatedBySystemText() + "\nThe program's files were not changed.");
        TM_CHILD(QPushButton, start, update.get(), QStringLiteral("startExisting"));
        TM_CHILD(QPushButton, close, update.get(), QStringLiteral("close"));
        QVERIFY(!start->isVisible());
        QVERIFY(close->isVisible());
        close->click();
        QVERIFY(!update->isVisible());
    }
    // Nothing written, not even the lock.
    const auto after = folderSnapshot(top_->path());
    QVERIFY2(after == before, qPrintable(snapshotDifference(before, after)));

    // Nothing asked of the server either: once the folder is the user's
    // again, an update runs, and its manifest request is the only one.
    QVERIFY(QFile::remove(mark) || readOnly);
    const auto update = runUpdate(server);
    QVERIFY(update);
    QVERIFY2(!update->hasFailed(), qPrintable(update->message()));
    QTRY_COMPARE(QString::fromLocal8Bit(readFile(work_ + "/ran.txt")).trimmed(), ranLine("new"));
    // Waits for three requests: the list and the two files.
    QVERIFY(server.waitForRequests(3));
    int manifestRequests = 0;
    for (const QJsonObject& line : server.requests())
        manifestRequests += line.value(QStringLiteral("path")).toString() == QLatin1String("/update.json");
    // A single manifest request in total shows that the blocked run asked nothing of the server.
    QCOMPARE(manifestRequests, 1);
}

// A full QApplication, since the update window is shown and clicked.
QTEST_MAIN(TestUpdaterEndToEnd)
#include "tst_updater_e2e.moc"
