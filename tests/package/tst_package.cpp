// The Debian package, made by CPack from this build folder's programs into a
// scratch folder: what it holds, what it depends on, its menu entry, and
// what its launcher and its programs do once it is unpacked. The programs
// run from the unpacked tree against the update server stand-in, with HOME
// in the scratch folder.
#include "FolderSnapshot.h"
#include "UpdateServer.h"

#include "Executables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kProgramDir = QStringLiteral("opt/tidemarker");

struct Run
{
    int exitCode = -1;
    QByteArray output;
};

// Runs a command to its end; exitCode -1 when it did not start or finish.
Run run(const QString& program, const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.output = p.readAll();
        return r;
    }
    r.output = p.readAll();
    if (p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    return r;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One of the package's programs, started in an environment of the test's
// making and stopped when the test is done with it.
class Started
{
public:
    Started(const QString& program, const QString& workDir, const QProcessEnvironment& environment)
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(workDir);
        process_.start(program, QStringList());
    }
    ~Started()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool waitForStarted() { return process_.waitForStarted(10000); }
    bool running() const { return process_.state() == QProcess::Running; }
    // Everything it printed so far.
    QString said()
    {
        output_ += process_.readAll();
        return QString::fromLocal8Bit(output_);
    }

private:
    QProcess process_;
    QByteArray output_;
};

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void contents();
    void control();
    void desktopEntry();
    void launcher_data();
    void launcher();
    void updaterRefuses();

private:
    // HOME in the scratch folder, the offscreen platform, no XDG_DATA_HOME
    // unless given.
    QProcessEnvironment environment(const QString& home, const QString& xdgDataHome = QString()) const;
    // data/endpoints.json in `work`: every service on loopback, the update
    // server stand-in offering a newer version. Nothing leaves the machine.
    static bool pointAtLoopback(const QString& work, UpdateServer& server);
    static bool offerNewVersion(UpdateServer& server);

    QString dpkgDeb_;
    std::unique_ptr<QTemporaryDir> scratch_;
    QString deb_;
    QString root_; // the package unpacked
    std::unique_ptr<UpdateServer> server_;
};

void TestPackage::initTestCase()
{
    dpkgDeb_ = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    if (dpkgDeb_.isEmpty())
        QSKIP("dpkg-deb is missing (not a Debian system): the package is not built or tested");
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());

    // From the programs this build folder already holds: nothing compiles
    // again, only the package's own files are staged, stripped and packed.
    const QString packages = scratch_->filePath(QStringLiteral("packages"));
    const Run cpack = run(QStringLiteral(TM_CPACK),
                          {"-G", "DEB", "--config", TM_BINARY_DIR "/CPackConfig.cmake", "-B", packages}, 300000);
    QVERIFY2(cpack.exitCode == 0, cpack.output.constData());

    const Run arch = run(QStringLiteral("dpkg"), {"--print-architecture"});
    QCOMPARE(arch.exitCode, 0);
    const QString name = QStringLiteral("tidemarker_" TM_DEB_VERSION "_") + QString::fromLatin1(arch.output.trimmed()) + ".deb";
    deb_ = packages + "/" + name;
    QVERIFY2(QFileInfo::exists(deb_), qPrintable(name + " not among " + QDir(packages).entryList(QDir::Files).join(", ")));

    root_ = scratch_->filePath(QStringLiteral("root"));
    const Run extract = run(dpkgDeb_, {"-x", deb_, root_});
    QVERIFY2(extract.exitCode == 0, extract.output.constData());

    server_ = std::make_unique<UpdateServer>();
    QVERIFY(offerNewVersion(*server_));
}

bool TestPackage::offerNewVersion(UpdateServer& server)
{
    return server.put(QStringLiteral("update.json"),
                      R"({"version":"99.0.0","softUpdate":[{"patch":"/files/Tidemarker","file":"Tidemarker"}]})")
        && server.put(QStringLiteral("files/Tidemarker"), "#!/bin/sh\n") && server.start();
}

void TestPackage::contents()
{
    const Run list = run(dpkgDeb_, {"-c", deb_});
    QCOMPARE(list.exitCode, 0);
    // "-rwxr-xr-x root/root 123 2024-01-01 00:00 ./usr/bin/tidemarker"
    QMap<QString, QString> modes;
    for (const QByteArray& line : list.output.split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 6)
            continue;
        QVERIFY2(fields[1] == QLatin1String("root/root"), line.constData());
        if (!fields[0].startsWith(QLatin1Char('d')))
            modes.insert(fields[5], fields[0]);
    }
    const QMap<QString, QString> expected{
        {"./opt/tidemarker/Tidemarker", "-rwxr-xr-x"},
        {"./opt/tidemarker/Update", "-rwxr-xr-x"},
        {"./opt/tidemarker/template/MaterialDark.qss", "-rw-r--r--"},
        {"./opt/tidemarker/" + Executables::packageMark(), "-rw-r--r--"},
        {"./usr/bin/tidemarker", "-rwxr-xr-x"},
        {"./usr/share/applications/tidemarker.desktop", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/256x256/apps/tidemarker.png", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/scalable/apps/tidemarker.svg", "-rw-r--r--"},
    };
    // Exactly these: no test, tool or build file slipped in.
    QCOMPARE(modes, expected);

    // The programs are stripped, and they are this build's.
    const Run file = run(QStringLiteral("file"), {"-L", root_ + "/" + kProgramDir + "/Tidemarker"});
    QVERIFY2(file.output.contains("ELF") && file.output.contains(", stripped"), file.output.constData());
    QCOMPARE(readFile(root_ + "/" + kProgramDir + "/template/MaterialDark.qss"),
             readFile(TM_SOURCE_DIR "/resources/template/MaterialDark.qss"));
    QCOMPARE(readFile(root_ + "/usr/share/icons/hicolor/256x256/apps/tidemarker.png"),
             readFile(TM_SOURCE_DIR "/resources/image/logo.png"));
}

void TestPackage::control()
{
    const Run fields = run(dpkgDeb_, {"-f", deb_, "Package", "Version", "Depends"});
    QCOMPARE(fields.exitCode, 0);
    const QString text = QString::fromUtf8(fields.output);
    QVERIFY2(text.contains(QStringLiteral("Package: tidemarker\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Version: " TM_DEB_VERSION "\n")), qPrintable(text));
    // Found from the binaries, so that apt brings them, and the SQLite
    // plugin that no binary names.
    const QRegularExpression depends(QStringLiteral("^Depends: (.*)$"), QRegularExpression::MultilineOption);
    const QString list = depends.match(text).captured(1);
    for (const char* package : {"libqt5core5a", "libqt5gui5", "libqt5widgets5", "libqt5network5", "libqt5websockets5",
                                "libqt5sql5", "libqt5sql5-sqlite", "libjemalloc2", "libstdc++6", "libc6"})
        QVERIFY2(QRegularExpression(QStringLiteral("(^|, )%1( |,|$)").arg(QRegularExpression::escape(package)))
                     .match(list)
                     .hasMatch(),
                 qPrintable(QStringLiteral("%1 not in: %2").arg(package, list)));
}

void TestPackage::desktopEntry()
{
    const QString path = root_ + "/usr/share/applications/tidemarker.desktop";
    const QByteArray content = readFile(path);
    QVERIFY(content.startsWith("[Desktop Entry]\n"));
    QMap<QString, QString> entry;
    for (const QByteArray& line : content.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            entry.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    QCOMPARE(entry.value("Type"), QStringLiteral("Application"));
    QCOMPARE(entry.value("Name"), QStringLiteral("Tidemarker"));
    QVERIFY(entry.value("Comment").size() > 10);
    // Russian, in Cyrillic.
    QVERIFY2(entry.value("Comment[ru]").contains(QRegularExpression(QStringLiteral("[а-яА-Я]{4}"))),
             qPrintable(entry.value("Comment[ru]")));
    QCOMPARE(entry.value("Exec"), QStringLiteral("tidemarker"));
    QCOMPARE(entry.value("Terminal"), QStringLiteral("false"));
    // The icon by the name the package installs it under.
    QCOMPARE(entry.value("Icon"), QStringLiteral("tidemarker"));
    QStringList categories = entry.value("Categories").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    categories.sort();
    QCOMPARE(categories, (QStringList{"Finance", "Office"}));

    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty())
        QSKIP("desktop-file-validate is missing: the entry's fields were checked, its syntax was not");
    const Run valid = run(validate, {path});
    QVERIFY2(valid.exitCode == 0 && valid.output.trimmed().isEmpty(), valid.output.constData());
}

QProcessEnvironment TestPackage::environment(const QString& home, const QString& xdgDataHome) const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("HOME"), home);
    e.remove(QStringLiteral("XDG_DATA_HOME"));
    if (!xdgDataHome.isEmpty())
        e.insert(QStringLiteral("XDG_DATA_HOME"), xdgDataHome);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return e;
}

bool TestPackage::pointAtLoopback(const QString& work, UpdateServer& server)
{
    const QString http = server.baseUrl().toString();
    const QString ws = QString(http).replace(QStringLiteral("http://"), QStringLiteral("ws://"));
    const QJsonObject endpoints{{"spotRest", http},      {"futuresRest", http}, {"spotStream", ws},
                                {"futuresStream", ws},   {"telegram", http},    {"update", http}};
    return writeFile(work + "/data/endpoints.json", QJsonDocument(endpoints).toJson());
}

void TestPackage::launcher_data()
{
    QTest::addColumn<QString>("home");        // in the scratch folder
    QTest::addColumn<QString>("xdgDataHome"); // absolute ones in the scratch folder; empty: unset
    QTest::addColumn<QString>("data");        // where the working folder is expected, in the scratch folder
    QTest::addColumn<bool>("ownSheet");       // the user put a style sheet of the same name there

    QTest::newRow("in ~/.local/share") << "home-a" << QString() << "home-a/.local/share" << false;
    QTest::newRow("in XDG_DATA_HOME") << "home-b" << "/xdg-data" << "xdg-data" << false;
    QTest::newRow("a relative XDG_DATA_HOME is ignored") << "home-c" << "relative/data" << "home-c/.local/share" << false;
    QTest::newRow("the user's own style sheet stays") << "home-d" << QString() << "home-d/.local/share" << true;
}

void TestPackage::launcher()
{
    QFETCH(QString, home);
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, data);
    QFETCH(bool, ownSheet);

    home = scratch_->filePath(home);
    if (xdgDataHome.startsWith(QLatin1Char('/')))
        xdgDataHome = scratch_->path() + xdgDataHome;
    const QString work = scratch_->filePath(data) + "/tidemarker";
    QVERIFY(pointAtLoopback(work, *server_));
    const QString sheet = work + "/template/MaterialDark.qss";
    const QByteArray own = "QWidget { color: black; } /* mine */";
    if (ownSheet)
        QVERIFY(writeFile(sheet, own));
    // Started from somewhere else, as from a terminal or the menu; should
    // it stay there, it still talks to loopback only.
    const QString elsewhere = scratch_->filePath(QStringLiteral("elsewhere"));
    QVERIFY(pointAtLoopback(elsewhere, *server_));
    const auto elsewhereBefore = folderSnapshot(elsewhere);
    const auto programBefore = folderSnapshot(root_ + "/" + kProgramDir);
    const int requestsBefore = server_->requests().size();

    Started program(root_ + "/usr/bin/tidemarker", elsewhere, environment(home, xdgDataHome));
    QVERIFY(program.waitForStarted());

    // The program writes its window's size when it first shows it.
    const QString settings = work + "/data/setting.set";
    QTRY_VERIFY_WITH_TIMEOUT(readFile(settings).contains("widthMain"), 20000);
    // And it was told of the newer version without being offered our updater.
    const QString told = QStringLiteral("installed by the system's package manager");
    QTRY_VERIFY2_WITH_TIMEOUT(program.said().contains(told), qPrintable(program.said()), 20000);
    QVERIFY2(program.running(), qPrintable(program.said()));
    QVERIFY(QJsonDocument::fromJson(readFile(settings)).isObject());

    // The style sheets the program reads from template/: the package's own,
    // unless the user has one of that name.
    QCOMPARE(readFile(sheet), ownSheet ? own : readFile(root_ + "/" + kProgramDir + "/template/MaterialDark.qss"));

    // Nothing written where the package's files are, nor where it was started.
    const auto elsewhereAfter = folderSnapshot(elsewhere);
    QVERIFY2(elsewhereAfter == elsewhereBefore, qPrintable(snapshotDifference(elsewhereBefore, elsewhereAfter)));
    const auto programAfter = folderSnapshot(root_ + "/" + kProgramDir);
    QVERIFY2(programAfter == programBefore, qPrintable(snapshotDifference(programBefore, programAfter)));
    for (const QJsonObject& request : server_->requests().mid(requestsBefore))
        QVERIFY2(!request.value(QStringLiteral("path")).toString().startsWith(QLatin1String("/files/")),
                 "the program's updater fetched files");
}

void TestPackage::updaterRefuses()
{
    // Started by hand from the user's folder, where the program would start
    // it: the package's folder is the package manager's, so the updater
    // says so and changes nothing in either folder.
    const QString home = scratch_->filePath(QStringLiteral("home-updater"));
    const QString work = home + "/.local/share/tidemarker";
    UpdateServer server; // its own: no late line of another test's requests
    QVERIFY2(offerNewVersion(server), qPrintable(server.error()));
    QVERIFY(pointAtLoopback(work, server));
    const auto workBefore = folderSnapshot(work);
    const auto programBefore = folderSnapshot(root_ + "/" + kProgramDir);

    Started updater(root_ + "/" + kProgramDir + "/Update", work, environment(home));
    QVERIFY(updater.waitForStarted());
    const QString refusal = "update failed: " + Executables::updatedBySystemText();
    QTRY_VERIFY2_WITH_TIMEOUT(updater.said().contains(refusal), qPrintable(updater.said()), 20000);
    // It waits for the user to close its message.
    QVERIFY2(updater.running(), qPrintable(updater.said()));
    const auto workAfter = folderSnapshot(work);
    QVERIFY2(workAfter == workBefore, qPrintable(snapshotDifference(workBefore, workAfter)));
    const auto programAfter = folderSnapshot(root_ + "/" + kProgramDir);
    QVERIFY2(programAfter == programBefore, qPrintable(snapshotDifference(programBefore, programAfter)));
    QCOMPARE(server.requests().size(), 0);
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
