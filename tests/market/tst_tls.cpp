// TLS is verified everywhere: our own self-signed servers are refused until
// their certificate is named in "caCertificates".
#include "Endpoints.h"
#include "TestCert.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

namespace {

// A one-reply HTTPS server: Qt 5 has no QSslServer, so a QTcpServer hands each
// socket to QSslSocket.
class HttpsServer : public QTcpServer
{
public:
    // Holds a reference to the certificate, not a copy, so the TestCert must live longer than the
    // server; here it belongs to TestTls, and each server is local to one test.
    HttpsServer(const TestCert& cert) : cert_(cert) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The socket's parent is the server, so any socket still open when a test's server goes
        // out of scope is deleted with it.
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(cert_.certificate);
        socket->setPrivateKey(cert_.key);
        // Data can arrive over several readyRead calls, so the request collects on the heap; only
        // the disconnected handler below deletes it.
        auto* request = new QByteArray;
        connect(socket, &QSslSocket::readyRead, socket, [socket, request] {
            request->append(socket->readAll());
            // Answers only once the blank line that ends the headers has arrived. The body "{}" is
            // two bytes, matching Content-Length: 2, and "Connection: close" leads the client to
            // end the connection, which runs the cleanup below.
            if (request->contains("\r\n\r\n"))
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                              "Connection: close\r\n\r\n{}");
        });
        connect(socket, &QSslSocket::disconnected, socket, [socket, request] {
            delete request;
            socket->deleteLater();
        });
        // The handshake starts only after the certificate and key are set. A client that refuses
        // the certificate never sends a request, so readyRead never fires for it.
        socket->startServerEncryption();
    }

private:
    const TestCert& cert_;
};

Endpoints endpointsFor(quint16 restPort, quint16 streamPort, const QString& caPath)
{
    QByteArray json = "{\"spotRest\":\"https://127.0.0.1:" + QByteArray::number(restPort)
        + "\",\"spotStream\":\"wss://127.0.0.1:" + QByteArray::number(streamPort) + "\"";
    if (!caPath.isEmpty())
        json += ",\"caCertificates\":\"" + caPath.toUtf8() + "\"";
    return Endpoints::fromJson(json + "}");
}

} // namespace

class TestTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rest_data();
    void rest();
    void stream_data();
    void stream();

private:
    TestCert cert_;
};

void TestTls::initTestCase()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt was built without TLS support");
    QVERIFY2(cert_.make(), qPrintable(cert_.error));
}

void TestTls::rest_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("untrusted certificate refused") << false;
    QTest::newRow("trusted through caCertificates") << true;
}

void TestTls::rest()
{
    QFETCH(bool, trusted);
    HttpsServer server(cert_);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const Endpoints endpoints = endpointsFor(server.serverPort(), 1, trusted ? cert_.certPath : QString());
    // The CA file must give exactly one extra certificate in the trusted row and none in the
    // other.
    QCOMPARE(endpoints.extraCaCertificates().size(), trusted ? 1 : 0);

    QNetworkAccessManager manager;
    Endpoints::watchTls(&manager);
    QNetworkRequest request(endpoints.exchangeInfo(Market::Spot));
    endpoints.prepare(request);
    // The refusal must produce a warning that starts with "errors" and the URL and names the
    // self-signed certificate. The expectation is registered before the request starts; if the
    // warning never comes, the test fails.
    if (!trusted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^errors https://127\\.0\\.0\\.1:\\d+ .*self[- ]signed"));
    QNetworkReply* reply = manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waits up to 20 seconds for either outcome; the reply is checked only after it has finished.
    QVERIFY(finished.wait(20000));
    if (trusted) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("{}"));
    } else {
        // Untrusted: the handshake fails, so the server never answers and the reply body stays
        // empty.
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        QVERIFY(reply->readAll().isEmpty());
    }
    delete reply;
}

void TestTls::stream_data()
{
    // Both tests run the same two rows, "trusted" false and then true.
    rest_data();
}

void TestTls::stream()
{
    QFETCH(bool, trusted);
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::SecureMode);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(cert_.certificate);
    config.setPrivateKey(cert_.key);
    // The server does not ask the client for a certificate; only the client checks the server's.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(config);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The REST port is not contacted in this test; only the stream URL is opened.
    const Endpoints endpoints = endpointsFor(1, server.serverPort(), trusted ? cert_.certPath : QString());

    QWebSocket socket;
    endpoints.prepare(&socket);
    QSignalSpy connected(&socket, &QWebSocket::connected);
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    if (!trusted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^errors wss://127\\.0\\.0\\.1:\\d+ .*self[- ]signed"));
    // The request path is built from the lowercased symbol, as the check on the path below
    // expects.
    socket.open(endpoints.depthStream(Market::Spot, QStringLiteral("BTCUSDT")));
    if (trusted) {
        QVERIFY(connected.wait(20000));
        QCOMPARE(socket.requestUrl().path(), QStringLiteral("/ws/btcusdt@depth"));
    } else {
        // Untrusted: the handshake fails, so only disconnected fires and connected never does.
        QVERIFY(disconnected.wait(20000));
        QCOMPARE(connected.count(), 0);
    }
}

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
