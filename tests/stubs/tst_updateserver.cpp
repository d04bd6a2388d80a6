// The update server stand-in: serves the manifest and its files, never a byte
// from outside its directory, and fails or stalls on request.
#include "TestCert.h"
#include "UpdateServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

struct Answer
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool finished = false;
};

Answer get(QNetworkAccessManager& nam, const QUrl& url, int transferTimeoutMs = 10000)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply* reply = nam.get(request);
    Answer a;
    a.finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, transferTimeoutMs + 5000);
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.error = reply->error();
    a.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (reply->isOpen())
        a.body = reply->readAll();
    delete reply;
    return a;
}

// A request line sent as written: the client libraries would tidy up "..".
QByteArray rawGet(quint16 port, const QByteArray& target)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray all;
    while (socket.waitForReadyRead(5000))
        all += socket.readAll();
    return all + socket.readAll();
}

int statusOf(const QByteArray& rawReply)
{
    // "HTTP/1.1 403 Forbidden"
    return rawReply.left(rawReply.indexOf("\r\n")).split(' ').value(1).toInt();
}

const QByteArray secret = "the contents of a file outside the served directory";

// A served directory with a manifest, files in folders, and links that lead
// inside and outside; beside it a secret that must never be served.
struct Site
{
    QTemporaryDir dir;
    QString root;
    QByteArray manifest;
    QByteArray binary;

    bool make()
    {
        if (!dir.isValid())
            return false;
        root = dir.filePath(QStringLiteral("root"));
        // Every byte value, NUL and 0xFF included, a few thousand times.
        for (int i = 0; i < 256; ++i)
            binary.append(char(i));
        binary = binary.repeated(400);
        manifest = R"({"version":"1.0.0-beta","softUpdate":[)"
                   R"({"patch":"/files/Tidemarker.exe","file":"Tidemarker.exe"},)"
                   R"({"patch":"/files/translations/tidemarker_ru.qm","file":"tidemarker_ru.qm"},)"
                   R"({"patch":"/files/with%20space/%D0%96.txt","file":"zh.txt"}]})";
        auto write = [](const QString& path, const QByteArray& content) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
        };
        return write(root + QStringLiteral("/update.json"), manifest)
            && write(root + QStringLiteral("/files/Tidemarker.exe"), binary)
            && write(root + QStringLiteral("/files/translations/tidemarker_ru.qm"), "qm")
            && write(root + QStringLiteral("/files/with space/Ж.txt"), "zhe")
            && write(dir.filePath(QStringLiteral("secret.txt")), secret)
            && write(dir.filePath(QStringLiteral("outside/secret.txt")), secret)
            && QFile::link(dir.filePath(QStringLiteral("secret.txt")), root + QStringLiteral("/escape.txt"))
            && QFile::link(dir.filePath(QStringLiteral("outside")), root + QStringLiteral("/outdir"))
            && QFile::link(QStringLiteral("update.json"), root + QStringLiteral("/alias.json"));
    }
};

} // namespace

class TestUpdateServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void manifestAndItsFiles();
    void files_data();
    void files();
    void staysInside_data();
    void staysInside();
    void failingFile_data();
    void failingFile();
    void slowReply_data();
    void slowReply();
    void badFlags_data();
    void badFlags();
    void tls();

private:
    std::unique_ptr<Site> site_;
};

void TestUpdateServer::init()
{
    site_ = std::make_unique<Site>();
    QVERIFY(site_->make());
}

void TestUpdateServer::manifestAndItsFiles()
{
    // The way the updater walks the server: the manifest, then every "patch"
    // appended to the base URL.
    UpdateServer server(site_->root);
    QVERIFY2(server.start(), qPrintable(server.error()));
    QNetworkAccessManager nam;
    const Answer manifest = get(nam, server.url(QStringLiteral("/update.json")));
    QCOMPARE(manifest.status, 200);
    QCOMPARE(manifest.body, site_->manifest);
    QCOMPARE(manifest.contentType, QByteArray("application/json"));

    const QJsonArray files = QJsonDocument::fromJson(manifest.body).object().value(QStringLiteral("softUpdate")).toArray();
    QCOMPARE(files.size(), 3);
    const QList<QByteArray> expected = {site_->binary, "qm", "zhe"};
    for (int i = 0; i < files.size(); ++i) {
        const QString patch = files.at(i).toObject().value(QStringLiteral("patch")).toString();
        const Answer a = get(nam, server.url(patch));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.body, expected.at(i));
    }

    QVERIFY(server.waitForRequests(4));
    const QList<QJsonObject> log = server.requests();
    QCOMPARE(log.at(0).value(QStringLiteral("path")).toString(), QStringLiteral("/update.json"));
    QCOMPARE(log.at(1).value(QStringLiteral("bytes")).toInt(), site_->binary.size());
    QCOMPARE(log.at(3).value(QStringLiteral("path")).toString(), QStringLiteral("/files/with space/Ж.txt"));
    for (const QJsonObject& line : log) {
        QCOMPARE(line.value(QStringLiteral("status")).toInt(), 200);
        QCOMPARE(line.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    }
}

void TestUpdateServer::files_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");  // checked for 200 only

    QTest::newRow("link inside the directory") << "/alias.json" << 200 << QByteArray("manifest");
    QTest::newRow("binary") << "/files/Tidemarker.exe" << 200 << QByteArray("binary");
    QTest::newRow("missing file") << "/files/nothing.bin" << 404 << QByteArray();
    QTest::newRow("directory") << "/files" << 404 << QByteArray();
    QTest::newRow("root") << "/" << 404 << QByteArray();
    QTest::newRow("case matters") << "/UPDATE.JSON" << 404 << QByteArray();
}

void TestUpdateServer::files()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    UpdateServer server(site_->root);
    QVERIFY2(server.start(), qPrintable(server.error()));
    QNetworkAccessManager nam;
    const Answer a = get(nam, server.url(path));
    QCOMPARE(a.status, status);
    if (status == 200)
        QCOMPARE(a.body, body == "manifest" ? site_->manifest : site_->binary);
    QVERIFY(server.waitForRequests(1));
    QCOMPARE(server.requests().constFirst().value(QStringLiteral("status")).toInt(), status);
}

void TestUpdateServer::staysInside_data()
{
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("parent") << QByteArray("/../secret.txt");
    QTest::newRow("parent of a folder") << QByteArray("/files/../../secret.txt");
    QTest::newRow("encoded dots") << QByteArray("/%2e%2e/secret.txt");
    QTest::newRow("upper-case encoded dots") << QByteArray("/files/%2E%2E/%2E%2E/secret.txt");
    QTest::newRow("encoded slash") << QByteArray("/..%2fsecret.txt");
    QTest::newRow("dots even when they stay inside") << QByteArray("/files/../update.json");
    QTest::newRow("link to a file outside") << QByteArray("/escape.txt");
    QTest::newRow("link to a folder outside") << QByteArray("/outdir/secret.txt");
    QTest::newRow("NUL byte") << QByteArray("/update.json%00.txt");
}

void TestUpdateServer::staysInside()
{
    QFETCH(QByteArray, target);

    UpdateServer server(site_->root);
    // Refusal comes before any knob: even a path set to fail is refused.
    QVERIFY2(server.start({QStringLiteral("--fail"), QStringLiteral("*=close")}), qPrintable(server.error()));
    const QByteArray reply = rawGet(quint16(server.baseUrl().port()), target);
    QCOMPARE(statusOf(reply), 403);
    QVERIFY(!reply.contains(secret));
    QVERIFY(!reply.contains("softUpdate"));
}

void TestUpdateServer::failingFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("controlQuery");  // sent to /_control/fail when not empty
    QTest::addColumn<QList<int>>("statuses");   // for /files/Tidemarker.exe in turn; 0: cut mid-reply

    const QString exe = QStringLiteral("/files/Tidemarker.exe");
    QTest::newRow("404 always") << QStringList{"--fail", exe + "=404"} << QString() << QList<int>{404, 404, 404};
    QTest::newRow("500 once") << QStringList{"--fail", exe + "=500:1"} << QString() << QList<int>{500, 200};
    QTest::newRow("cut twice") << QStringList{"--fail", exe + "=close:2"} << QString() << QList<int>{0, 0, 200};
    QTest::newRow("every path") << QStringList{"--fail", "*=500"} << QString() << QList<int>{500, 500};
    QTest::newRow("control, 404 once") << QStringList() << "path=" + exe + "&mode=404&count=1"
                                       << QList<int>{404, 200};
    QTest::newRow("control, cut always") << QStringList() << "path=" + exe + "&mode=close" << QList<int>{0, 0};
    QTest::newRow("control clears a flag") << QStringList{"--fail", exe + "=500"} << "path=" + exe + "&mode=none"
                                           << QList<int>{200};
}

void TestUpdateServer::failingFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, controlQuery);
    QFETCH(QList<int>, statuses);

    UpdateServer server(site_->root);
    QVERIFY2(server.start(args), qPrintable(server.error()));
    if (!controlQuery.isEmpty())
        QCOMPARE(server.control(QStringLiteral("fail"), QUrlQuery(controlQuery)).value(QStringLiteral("ok")).toBool(),
                 true);

    QNetworkAccessManager nam;
    const QUrl exe = server.url(QStringLiteral("/files/Tidemarker.exe"));
    for (int status : statuses) {
        const Answer a = get(nam, exe);
        QVERIFY(a.finished);
        if (status == 0) {
            QVERIFY2(a.error != QNetworkReply::NoError, "a cut reply must not look complete");
            QVERIFY(a.body.size() < site_->binary.size());
        } else {
            QCOMPARE(a.status, status);
            if (status == 200)
                QCOMPARE(a.body, site_->binary);
        }
    }
    // A knob on one path leaves the others alone.
    const bool everyPath = args.contains(QStringLiteral("*=500"));
    QCOMPARE(get(nam, server.url(QStringLiteral("/update.json"))).status, everyPath ? 500 : 200);

    QVERIFY(server.waitForRequests(int(statuses.size()) + 1));
    const QList<QJsonObject> log = server.requests();
    const int first = controlQuery.isEmpty() ? 0 : 1;  // the control call is logged too
    for (int i = 0; i < statuses.size(); ++i) {
        const QJsonObject line = log.at(first + i);
        QCOMPARE(line.value(QStringLiteral("path")).toString(), exe.path());
        QCOMPARE(line.contains(QStringLiteral("fault")), statuses.at(i) != 200);
    }
}

void TestUpdateServer::slowReply_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("controlQuery");  // sent to /_control/delay when not empty
    QTest::addColumn<bool>("manifestSlow");

    QTest::newRow("one path by flag") << QStringList{"--delay", "/files/Tidemarker.exe=600"} << QString() << false;
    QTest::newRow("every path by flag") << QStringList{"--delay-ms", "600"} << QString() << true;
    QTest::newRow("one path by control") << QStringList() << "path=/files/Tidemarker.exe&ms=600" << false;
}

void TestUpdateServer::slowReply()
{
    QFETCH(QStringList, args);
    QFETCH(QString, controlQuery);
    QFETCH(bool, manifestSlow);

    UpdateServer server(site_->root);
    QVERIFY2(server.start(args), qPrintable(server.error()));
    if (!controlQuery.isEmpty())
        QVERIFY(!server.control(QStringLiteral("delay"), QUrlQuery(controlQuery)).isEmpty());

    QNetworkAccessManager nam;
    const QUrl exe = server.url(QStringLiteral("/files/Tidemarker.exe"));
    // A client that gives up before the delay is over sees a time-out ...
    QCOMPARE(get(nam, exe, 150).error, QNetworkReply::OperationCanceledError);
    // ... one that waits gets the whole file, no sooner than the delay.
    QElapsedTimer clock;
    clock.start();
    const Answer a = get(nam, exe);
    QVERIFY2(clock.elapsed() >= 590, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(a.body, site_->binary);
    QCOMPARE(get(nam, server.url(QStringLiteral("/update.json"))).body, site_->manifest);

    const int logged = controlQuery.isEmpty() ? 3 : 4;
    QVERIFY(server.waitForRequests(logged));
    const QList<QJsonObject> log = server.requests();
    QCOMPARE(log.at(logged - 2).value(QStringLiteral("delay_ms")).toInt(), 600);
    QCOMPARE(log.at(logged - 1).value(QStringLiteral("delay_ms")).toInt(), manifestSlow ? 600 : 0);
}

void TestUpdateServer::badFlags_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("no root") << QStringList() << "--root is required";
    QTest::newRow("root is a file") << QStringList{"--root", "@/update.json"} << "is not a directory";
    QTest::newRow("unknown fault") << QStringList{"--root", "@", "--fail", "/a=418"} << "--fail /a=418";
    QTest::newRow("fault without a path") << QStringList{"--root", "@", "--fail", "500"} << "--fail 500";
    QTest::newRow("delay that is no number") << QStringList{"--root", "@", "--delay", "/a=soon"} << "--delay /a=soon";
    QTest::newRow("port out of range") << QStringList{"--root", "@", "--port", "70000"} << "--port";
    QTest::newRow("key without certificate") << QStringList{"--root", "@", "--key", "k.pem"} << "--cert and --key";
}

void TestUpdateServer::badFlags()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    for (QString& a : args)
        a.replace(QLatin1Char('@'), site_->root);
    QProcess p;
    p.start(UpdateServer::program(), args);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardOutput().isEmpty());  // no ready line
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
}

void TestUpdateServer::tls()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt was built without TLS support");
    TestCert cert;
    QVERIFY2(cert.make(), qPrintable(cert.error));
    UpdateServer server(site_->root);
    QVERIFY2(server.start({QStringLiteral("--cert"), cert.certPath, QStringLiteral("--key"), cert.keyPath}),
             qPrintable(server.error()));
    QCOMPARE(server.baseUrl().scheme(), QStringLiteral("https"));

    QNetworkRequest request(server.url(QStringLiteral("/update.json")));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(conf.caCertificates() << cert.certificate);
    request.setSslConfiguration(conf);
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(request);
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), site_->manifest);
    delete reply;
}

QTEST_MAIN(TestUpdateServer)
#include "tst_updateserver.moc"
