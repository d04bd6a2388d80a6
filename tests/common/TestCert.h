/*
 * make() fills the fields in order: it names two PEM files inside dir, has openssl write a fresh
 * RSA key and a certificate there, then loads both back into certificate and key. At the first
 * step that fails it puts a reason in error and returns false. The files last only as long as the
 * struct, since dir removes itself when destroyed.
 */
#pragma once

// A throw-away self-signed certificate for 127.0.0.1 and localhost, made with
// the openssl command line tool, for tests that run TLS against our own servers.

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

struct TestCert
{
    QTemporaryDir dir;
    QString certPath;
    QString keyPath;
    QSslCertificate certificate;
    QSslKey key;
    QString error;

    bool make()
    {
        if (!dir.isValid()) {
            error = QStringLiteral("no temporary directory");
            return false;
        }
        certPath = dir.filePath(QStringLiteral("cert.pem"));
        keyPath = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                       QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
        // waitForFinished also returns false when openssl could not be started at all, so a
        // missing tool lands here too; exitCode catches a run that ended in failure.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
            return false;
        }
        QFile c(certPath), k(keyPath);
        if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the generated files");
            return false;
        }
        certificate = QSslCertificate(c.readAll(), QSsl::Pem);
        // The key is read as an unencrypted RSA key, which matches -nodes and rsa:2048 above.
        key = QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem);
        // Files that openssl wrote but Qt cannot parse fail here, so after true both members are
        // usable.
        if (certificate.isNull() || key.isNull()) {
            error = QStringLiteral("generated certificate or key does not load");
            return false;
        }
        return true;
    }
};
