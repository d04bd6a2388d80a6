#pragma once

#include <QCoreApplication>
#include <QString>

class QNetworkReply;
class QNetworkRequest;

// Whether an HTTP answer carries the whole of what was asked for. Qt reports
// no error for a redirect it did not follow, a 204, an empty 200, or a body
// that ended only because the server closed the connection; a program that
// installs or acts on what it receives tells these apart here. Only a 200
// counts, and its end must be marked by the protocol: a Content-Length that
// the body matches, or the last chunk of a chunked body (Qt reports a cut
// chunked body as an error).
class HttpBody
{
    Q_DECLARE_TR_FUNCTIONS(HttpBody)

public:
    enum class Verdict {
        Whole,        // a 200 whose end the protocol marked
        EndUnmarked,  // a 200 that ended when the connection closed: it may be cut short
        Refused,      // anything else; `why` says what
    };

    // No redirect is followed: an update comes from the update server as
    // configured, and a redirect there is a misconfiguration to report, not
    // a page to install. No compression either (see the source).
    static void prepare(QNetworkRequest& request);
    // For a finished reply and the number of body bytes read from it.
    static Verdict judge(const QNetworkReply* reply, qint64 received, QString* why);
    // A 200 announced or seen so far, while the body arrives: false for a
    // redirect or an error page, whose body is not worth keeping.
    static bool isOkSoFar(const QNetworkReply* reply);
};
