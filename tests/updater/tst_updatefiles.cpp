// What the updater accepts from a manifest, and how it puts files in place:
// names confined to the working directory, one bad entry refusing all, and
// an install that ends wholly old or wholly new; and which folders are the
// system's package manager's to update.
#include "FolderSnapshot.h"
#include "ReadOnlyFolder.h"

#include "Endpoints.h"
#include "Executables.h"
#include "InstallPlan.h"
#include "Installer.h"
#include "UpdateManifest.h"
#include "WorkFolder.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Takes a whole permission set in place of the shared helper's run flag. A non-empty set replaces
// the file's permissions outright, so rows can check exact bit patterns. An empty set leaves the
// permissions the file was created with.
bool writeFile(const QString& path, const QByteArray& content,
               QFileDevice::Permissions permissions = QFileDevice::Permissions())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        return false;
    f.close();
    // An empty flag set makes `!permissions` true, so setPermissions is skipped. Otherwise exactly
    // these bits are set: kRw, for example, leaves the file with no group or other read.
    return !permissions || f.setPermissions(permissions);
}

// Unlike the shared helper, a file that cannot be opened reads as the marker "<missing>". A
// vanished file therefore never compares equal to expected content, including empty content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Builds one manifest entry. The default download path is a valid server path, so rows that test
// names vary only the name.
QJsonObject entry(const QString& file, const QString& patch = QStringLiteral("/files/x"))
{
    return QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("patch"), patch}};
}

// Wraps the entries in a whole manifest: a fixed version, with the list under "softUpdate". It is
// compact JSON, as the reader receives it from the server.
QByteArray manifestOf(const QJsonArray& entries)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0.0")},
                                     {QStringLiteral("softUpdate"), entries}})
        .toJson(QJsonDocument::Compact);
}

// Qt keeps separate Owner and User bits and reports both. Each set here names both, so the
// whole-integer comparison in permissions() matches what QFileInfo returns.
constexpr auto kRw = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
// Adds read for group and others: the usual rights of a plain data file.
constexpr auto kRwR = kRw | QFileDevice::ReadGroup | QFileDevice::ReadOther;
// Adds run permission for everyone: the usual rights of an installed program.
constexpr auto kRwxRx = kRwR | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;

} // namespace

// Data-driven checks of the manifest reader, the installer, the permissions given to installed
// files, link swaps after a folder is opened, and the detection of package-managed folders. init
// builds a fresh tree for each of them.
class TestUpdateFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void manifest_data();
    void manifest();
    void install_data();
    void install();
    void permissions_data();
    void permissions();
    void linkSwappedInIsNotFollowed_data();
    void linkSwappedInIsNotFollowed();
    void updatedBySystem_data();
    void updatedBySystem();

private:
    // Owns the temporary tree. Assigning a new one in init deletes the previous tree with
    // everything the last test left.
    std::unique_ptr<QTemporaryDir> top_;
    // The canonical path of the program's folder, so paths in refusal messages and link targets
    // compare with what the updater resolves.
    QString work_;
    // Lies beside work inside the same temporary tree. Links point here, so snapshots of top_ also
    // catch writes that escape the work folder.
    QString outside_;
};

void TestUpdateFiles::init()
{
    // top/work is the program's folder; top/outside must never be touched.
    top_ = std::make_unique<QTemporaryDir>();
    QVERIFY(top_->isValid());
    // Resolves links in the temporary path itself, so work_ and outside_ are physical paths.
    // Without this, a link above the temporary folder would make every resolved path differ from
    // work_.
    const QString top = QFileInfo(top_->path()).canonicalFilePath();
    work_ = top + "/work";
    outside_ = top + "/outside";
    // The old program is runnable, like an installed one, so permission rows can compare against a
    // real executable.
    QVERIFY(writeFile(work_ + "/Tidemarker", "old program", kRwxRx));
    QVERIFY(writeFile(work_ + "/readme.txt", "old readme"));
    QVERIFY(writeFile(work_ + "/data/setting.set", "{}"));
    // A non-empty folder named "plugins". No rename can put a file in its place, which is how the
    // install rows force a step to fail.
    QVERIFY(writeFile(work_ + "/plugins/keep.txt", "a folder with something in it"));
    QVERIFY(writeFile(outside_ + "/secret", "outside"));
    // Links that lead out of the folder: one to a folder, one to a file (next line), and one to a
    // file that does not exist (the line after).
    QVERIFY(QFile::link(outside_, work_ + "/linkOut"));
    QVERIFY(QFile::link(outside_ + "/secret", work_ + "/fileLinkOut"));
    QVERIFY(QFile::link(outside_ + "/nothing", work_ + "/dangling"));
    // Two links that stay inside: one to the data folder and one to the readme. The manifest rows
    // check that these resolve rather than get refused.
    QVERIFY(QFile::link(work_ + "/data", work_ + "/linkIn"));
    QVERIFY(QFile::link(work_ + "/readme.txt", work_ + "/linkInFile"));
}

void TestUpdateFiles::manifest_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("destinations"); // relative to work; empty with `refusal` set
    QTest::addColumn<QString>("refusal");          // a part of the reason; empty when accepted

    // A manifest holding a single entry.
    const auto one = [](const QString& file, const QString& patch = QStringLiteral("/files/x")) {
        return manifestOf(QJsonArray{entry(file, patch)});
    };
    // A digest of 64 hex digits. withSha stores it in upper case to show that case is accepted;
    // each "aa" pair becomes byte 0xaa, which manifest() checks.
    const QString sha = QString(64, QLatin1Char('a'));
    QJsonObject withSha = entry(QStringLiteral("readme.txt"));
    withSha.insert(QStringLiteral("sha256"), sha.toUpper());
    // Three hex characters cannot be a 32-byte SHA-256 digest.
    QJsonObject shortSha = entry(QStringLiteral("readme.txt"));
    shortSha.insert(QStringLiteral("sha256"), QStringLiteral("abc"));
    // A JSON number where the digest string belongs.
    QJsonObject numberSha = entry(QStringLiteral("readme.txt"));
    numberSha.insert(QStringLiteral("sha256"), 12);

    // Accepted.
    QTest::newRow("program") << one("Tidemarker") << QStringList{"Tidemarker"} << QString();
    QTest::newRow("new folders") << one("plugins/new/deep/a.txt") << QStringList{"plugins/new/deep/a.txt"} << QString();
    // Empty segments and "." segments are dropped, so "./data//x.txt" becomes "data/x.txt".
    QTest::newRow("dot segments") << one("./data//x.txt") << QStringList{"data/x.txt"} << QString();
    // As the file system resolves it: the link's folder, not the link.
    QTest::newRow("through a link inside") << one("linkIn/x.txt") << QStringList{"data/x.txt"} << QString();
    // A link that stays inside is kept as the destination name itself. The install replaces the
    // link, not the readme it points to.
    QTest::newRow("a link inside as the file") << one("linkInFile") << QStringList{"linkInFile"} << QString();
    QTest::newRow("digest") << manifestOf({withSha}) << QStringList{"readme.txt"} << QString();
    QTest::newRow("two files") << manifestOf({entry("Tidemarker", "/a"), entry("readme.txt", "/b")})
                               << QStringList{"Tidemarker", "readme.txt"} << QString();
    // A missing or empty list is accepted and means nothing to install, not a refusal.
    QTest::newRow("no softUpdate") << QByteArray(R"({"version":"1"})") << QStringList() << QString();
    QTest::newRow("empty softUpdate") << manifestOf({}) << QStringList() << QString();

    // Names that reach outside, or nothing.
    QTest::newRow("empty name") << one("") << QStringList() << "no file name";
    // Whitespace alone counts as no name.
    QTest::newRow("blank name") << one("  ") << QStringList() << "no file name";
    QTest::newRow("no file key") << manifestOf({QJsonObject{{"patch", "/x"}}}) << QStringList() << "no file name";
    QTest::newRow("absolute /etc/x") << one("/etc/x") << QStringList() << "absolute";
    // A path that names a real file inside the temporary tree is still refused because it is
    // absolute.
    QTest::newRow("absolute into outside") << one(outside_ + "/secret") << QStringList() << "absolute";
    QTest::newRow("../evil") << one("../evil") << QStringList() << "leads out";
    QTest::newRow("climbs back out") << one("data/../../evil") << QStringList() << "leads out";
    // Any ".." is refused, even one that ends back inside the folder.
    QTest::newRow("climbs within") << one("data/../readme.txt") << QStringList() << "leads out";
    // A name that resolves to the working directory itself.
    QTest::newRow("the folder itself") << one("./.") << QStringList() << "folder itself";
    QTest::newRow("trailing slash") << one("data/") << QStringList() << "names a folder";
    // Links that lead out, or to nothing, are refused wherever they appear in the name.
    QTest::newRow("folder link out") << one("linkOut/evil") << QStringList() << "symbolic link";
    QTest::newRow("file link out") << one("fileLinkOut") << QStringList() << "symbolic link";
    QTest::newRow("dangling link") << one("dangling") << QStringList() << "symbolic link";
    // An existing file cannot serve as a folder for a new one.
    QTest::newRow("file used as folder") << one("readme.txt/x") << QStringList() << "is a file";
    // Backslashes and drive forms are refused outright rather than interpreted.
    QTest::newRow("backslash") << one("..\\evil") << QStringList() << "not allowed";
    QTest::newRow("drive") << one("C:evil") << QStringList() << "not allowed";

    // Download paths that are not on the update server.
    QTest::newRow("patch on another host") << one("a.txt", "//evil.example/x") << QStringList() << "not a path on the update server";
    QTest::newRow("patch with a scheme") << one("a.txt", "http://evil.example/x") << QStringList() << "not a path on the update server";
    QTest::newRow("patch relative") << one("a.txt", "files/x") << QStringList() << "not a path on the update server";
    QTest::newRow("patch climbs") << one("a.txt", "/files/../../x") << QStringList() << "not a path on the update server";
    QTest::newRow("patch missing") << manifestOf({QJsonObject{{"file", "a.txt"}}}) << QStringList() << "not a path on the update server";

    // One bad entry refuses the good ones with it.
    QTest::newRow("good then bad") << manifestOf({entry("readme.txt", "/a"), entry("../evil", "/b")}) << QStringList() << "leads out";
    // Names are compared after normalising, so "./readme.txt" and "readme.txt" are one file.
    QTest::newRow("named twice") << manifestOf({entry("readme.txt", "/a"), entry("./readme.txt", "/b")}) << QStringList() << "named twice";
    // They are also compared after resolving inside links: "linkIn/x.txt" is "data/x.txt".
    QTest::newRow("one file through a link inside and directly")
        << manifestOf({entry("data/x.txt", "/a"), entry("linkIn/x.txt", "/b")}) << QStringList() << "named twice";

    // The names the updater keeps for its own files: the program's old copy
    // beside it, a file's temporary, the install plan and the lock.
    const QString own = QStringLiteral("keeps for its own files");
    // The program's old copy is its name with a leading dot and ".old", kept beside it.
    QTest::newRow("the program and its old copy")
        << manifestOf({entry("Tidemarker", "/a"), entry(".Tidemarker.old", "/b")}) << QStringList() << own;
    // A file's temporary is its name with a leading dot and ".part", in the file's own folder.
    QTest::newRow("a temporary") << one("data/.setting.set.part") << QStringList() << own;
    QTest::newRow("the install plan") << one(".update-plan.json") << QStringList() << own;
    QTest::newRow("the lock") << one("./.update.lock") << QStringList() << own;

    // A line break in a name would forge lines in the log.
    QTest::newRow("newline") << one("a.txt\nupdater: install: 9 files in place") << QStringList() << "not allowed";
    QTest::newRow("escape") << one("a\x1b[2J.txt") << QStringList() << "not allowed";
    QTest::newRow("line separator") << one(QString::fromUtf8("a\u2028b")) << QStringList() << "not allowed";
    QTest::newRow("short digest") << manifestOf({shortSha}) << QStringList() << "SHA-256";
    QTest::newRow("digest not a string") << manifestOf({numberSha}) << QStringList() << "SHA-256";
    // A list item that is a plain string instead of an object.
    QTest::newRow("entry not an object") << QByteArray(R"({"softUpdate":["Tidemarker"]})") << QStringList() << "not an object";
    // A "softUpdate" that is an object rather than a list makes the whole document unreadable.
    QTest::newRow("softUpdate not a list") << QByteArray(R"({"softUpdate":{"file":"x"}})") << QStringList() << "not readable";
    QTest::newRow("not JSON") << QByteArray("<html>") << QStringList() << "not readable";
    QTest::newRow("a list, not an object") << QByteArray("[]") << QStringList() << "not readable";
}

void TestUpdateFiles::manifest()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, destinations);
    QFETCH(QString, refusal);

    // No server runs in this test. The endpoint only gives the host and port that accepted
    // download paths must resolve to.
    const Endpoints endpoints = Endpoints::fromJson(R"({"update":"http://127.0.0.1:8006"})");
    QList<UpdateManifest::Entry> entries;
    QString why;
    // The real work folder is passed, so names are checked against its actual files and links.
    const bool ok = UpdateManifest::read(body, endpoints, work_, &entries, &why);
    // Acceptance must match whether a refusal is expected; the reason is printed if it does not.
    QVERIFY2(ok == refusal.isEmpty(), qPrintable(why));
    if (!ok) {
        QVERIFY2(why.contains(refusal), qPrintable(why));
        // One line, whatever the name held.
        QVERIFY2(!why.contains(QLatin1Char('\n')) && !why.contains(QChar(0x1b)), qPrintable(why));
        QVERIFY(entries.isEmpty());
        return;
    }
    QStringList got;
    for (const UpdateManifest::Entry& e : entries) {
        got << e.path;
        // Every accepted download path is resolved against the update endpoint's host and port.
        QCOMPARE(e.url.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(e.url.port(), 8006);
    }
    QCOMPARE(got, destinations);
    // Only the "digest" row checks the parsed digest: 64 hex "A"s give 32 bytes of 0xaa.
    if (QTest::currentDataTag() == QByteArray("digest"))
        QCOMPARE(entries.first().sha256, QByteArray(32, char(0xaa)));
}

void TestUpdateFiles::install_data()
{
    QTest::addColumn<QStringList>("files");
    // An index into files for the entry named "plugins", whose rename fails.
    QTest::addColumn<int>("blockedAt"); // the destination made a folder in the way; -1: none

    const QStringList three{"readme.txt", "Tidemarker", "data/setting.set"};
    QTest::newRow("all in place") << three << -1;
    // Naming "plugins" makes that step fail, because the rename cannot replace a non-empty folder.
    // The first, middle and last positions show the rollback from each point.
    QTest::newRow("first step fails") << QStringList{"plugins", "readme.txt", "Tidemarker"} << 0;
    QTest::newRow("middle step fails") << QStringList{"readme.txt", "plugins", "Tidemarker"} << 1;
    QTest::newRow("last step fails") << QStringList{"readme.txt", "Tidemarker", "plugins"} << 2;
    // Files new to the folder are put in first. A rollback must remove them again, leaving the
    // folder "new" as it was.
    QTest::newRow("new files, then a failure") << QStringList{"new/a.txt", "b.txt", "plugins"} << 2;
    QTest::newRow("new files only") << QStringList{"c.txt", "new/d.txt"} << -1;
}

void TestUpdateFiles::install()
{
    QFETCH(QStringList, files);
    QFETCH(int, blockedAt);

    // "plugins" is a folder with a file in it: no rename can replace it,
    // whoever runs the test (root included).
    QVERIFY(QDir().mkpath(work_ + "/new"));
    // Snapshots the whole temporary tree, so anything written beside work also shows up.
    const auto before = folderSnapshot(top_->path());
    WorkFolder folder(work_);
    InstallPlan plan;
    for (const QString& file : files) {
        // itemFor names the file's temporary in `fresh`. The test writes the new content there
        // itself, with its digest, in place of a download.
        InstallPlan::Item item = InstallPlan::itemFor(file);
        const QByteArray content = "new " + file.toUtf8();
        QVERIFY(writeFile(work_ + "/" + item.fresh, content, kRw));
        item.sha256 = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
        plan.items << item;
    }
    QString why;
    // The plan is written before installing. After success or rollback, no dot-named file may
    // remain, the plan included.
    QVERIFY2(plan.write(folder, &why), qPrintable(why));

    bool restored = false;
    // restored reports whether the old files were put back after the failure.
    const bool ok = Installer(folder).install(plan, &why, &restored);
    QCOMPARE(ok, blockedAt < 0);
    if (!ok) {
        QVERIFY(restored);
        // The message names the destination that blocked, in the platform's separators.
        QVERIFY2(why.contains(QDir::toNativeSeparators(work_ + "/" + files[blockedAt])), qPrintable(why));
        // Exactly as before: old files back, temporaries, second names and the plan gone.
        const auto after = folderSnapshot(top_->path());
        QVERIFY2(after == before, qPrintable(snapshotDifference(before, after)));
        return;
    }
    // Each destination now holds its new content, for example "new readme.txt".
    for (const QString& file : files)
        QCOMPARE(readFile(work_ + "/" + file), "new " + file.toUtf8());
    // Nothing but the new files appeared: no temporaries, no old copies, no plan.
    const auto after = folderSnapshot(work_);
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QVERIFY2(!QFileInfo(it.key()).fileName().startsWith('.'), qPrintable(it.key()));
}

void TestUpdateFiles::permissions_data()
{
    QTest::addColumn<QString>("file");
    // An integer form of the flag set, so rows can be compared as numbers.
    QTest::addColumn<int>("old");       // permissions of the file replaced; 0: none
    QTest::addColumn<int>("expected");

    // The main program gets full run rights, whether it replaces a copy or arrives for the first
    // time.
    QTest::newRow("the program, replaced") << Executables::mainProgram() << int(kRwxRx) << int(kRwxRx);
    QTest::newRow("the program, first time") << Executables::mainProgram() << 0 << int(kRwxRx);
    // The updater gets run permission even when the file it replaces had none.
    QTest::newRow("the updater, replaced without run permission") << Executables::updater() << int(kRwR) << int(kRwxRx);
    // Any other file keeps the run rights of the file it replaces.
    QTest::newRow("another program, replaced") << "tool" << int(kRwxRx) << int(kRwxRx);
    QTest::newRow("a new data file") << "data/new.txt" << 0 << int(kRwR);
    // A replaced file keeps owner-only rights rather than widening them.
    QTest::newRow("a private file, replaced") << "data/private.txt" << int(kRw) << int(kRw);
    // The expected set equals kRwxRx: a file named like the program gets run rights in a subfolder
    // too.
    QTest::newRow("named like the program, in a subfolder") << "bin/" + Executables::mainProgram() << 0 << int(kRwR | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

void TestUpdateFiles::permissions()
{
    QFETCH(QString, file);
    QFETCH(int, old);
    QFETCH(int, expected);

    const QString destination = work_ + "/" + file;
    // Removes the destination, so a row with old 0 really installs a first copy.
    QFile::remove(destination);
    if (old)
        QVERIFY(writeFile(destination, "old", QFileDevice::Permissions(old)));
    // The destination's folder must exist; only the file itself is installed.
    QVERIFY(QDir().mkpath(QFileInfo(destination).absolutePath()));
    InstallPlan plan;
    plan.items << InstallPlan::itemFor(file);
    // The digest must match the fresh file's content "new", or the install would refuse it.
    plan.items[0].sha256 = QCryptographicHash::hash("new", QCryptographicHash::Sha256);
    QVERIFY(writeFile(work_ + "/" + plan.items[0].fresh, "new", kRw));
    WorkFolder folder(work_);
    QString why;
    bool restored = false;
    QVERIFY2(Installer(folder).install(plan, &why, &restored), qPrintable(why));
    // Compared as whole integers, so one extra or missing bit fails the row.
    QCOMPARE(int(QFileInfo(destination).permissions()), expected);
    // The temporary must be gone once the file is in place.
    QVERIFY(!QFile::exists(work_ + "/" + plan.items[0].fresh));
}

void TestUpdateFiles::linkSwappedInIsNotFollowed_data()
{
    QTest::addColumn<QString>("swapped"); // the folder that becomes a link out
    QTest::addColumn<QString>("name");    // what is then written
    QTest::newRow("the file's folder") << "plugins" << "plugins/x.txt";
    // Here the swapped folder is two levels above the file.
    QTest::newRow("a folder further up") << "plugins" << "plugins/deep/x.txt";
}

void TestUpdateFiles::linkSwappedInIsNotFollowed()
{
    QFETCH(QString, swapped);
    QFETCH(QString, name);

    // The folder was checked and opened while it was a folder; then someone
    // puts a link to the outside in its place.
    QVERIFY(QDir().mkpath(QFileInfo(work_ + "/" + name).absolutePath()));
    WorkFolder folder(work_);
    // Replaces the real folder with a link to outside.
    QVERIFY(QDir(work_ + "/" + swapped).removeRecursively());
    QVERIFY(QFile::link(outside_, work_ + "/" + swapped));
    // Makes the matching folders under outside; for "plugins/deep/x.txt" that is outside/deep. A
    // call that followed the link would find its parent there and could write into it.
    QDir().mkpath(QFileInfo(outside_ + name.mid(swapped.size())).absolutePath());
    const auto before = folderSnapshot(outside_);

    WorkFolder::File file;
    QString why;
    // create, rename and link must each refuse the name. The snapshot of outside shows nothing was
    // written through the link.
    QVERIFY(!folder.create(name, &file, &why));
    QVERIFY2(why.contains(QStringLiteral("symbolic link")), qPrintable(why));
    // A rename that followed the link would move the readme out of the folder; the last line
    // checks it stayed.
    QVERIFY(!folder.rename(QStringLiteral("readme.txt"), name, &why));
    QVERIFY(!folder.link(QStringLiteral("readme.txt"), name, &why));
    QCOMPARE(folderSnapshot(outside_), before);
    QCOMPARE(readFile(work_ + "/readme.txt"), QByteArray("old readme"));
}

void TestUpdateFiles::updatedBySystem_data()
{
    // Names which folder the guard below makes unwritable.
    QTest::addColumn<QString>("readOnly"); // "program", "work" or empty
    QTest::addColumn<QString>("marked");   // where the package's mark is
    QTest::addColumn<bool>("bySystem");

    QTest::newRow("both writable, no mark") << QString() << QString() << false;
    QTest::newRow("the program's folder not writable") << "program" << QString() << true;
    QTest::newRow("the working folder not writable") << "work" << QString() << true;
    QTest::newRow("the mark beside the program") << QString() << "program" << true;
    QTest::newRow("the mark in the working folder") << QString() << "work" << true;
}

void TestUpdateFiles::updatedBySystem()
{
    QFETCH(QString, readOnly);
    QFETCH(QString, marked);
    QFETCH(bool, bySystem);

    // The program installed in one folder and started in another, as the
    // package's launcher does.
    const QString program = top_->path() + "/program";
    QVERIFY(writeFile(program + "/Tidemarker", "the program", kRwxRx));
    const QMap<QString, QString> folders{{"program", program}, {"work", work_}};
    if (!marked.isEmpty())
        QVERIFY(writeFile(folders[marked] + "/" + Executables::packageMark(), "kept by the package manager"));
    // The guard lives to the end of the test, so the folder stays unwritable during the check.
    std::unique_ptr<ReadOnlyFolder> guard;
    if (!readOnly.isEmpty()) {
        guard = std::make_unique<ReadOnlyFolder>(folders[readOnly]);
        QVERIFY2(guard->isReady(), qPrintable(guard->error()));
    }
    // Either folder unwritable, or the mark in either, is enough to report a package-managed
    // install.
    QCOMPARE(Executables::updatedBySystem(program, work_), bySystem);
}

// No window is created here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestUpdateFiles)
#include "tst_updatefiles.moc"
