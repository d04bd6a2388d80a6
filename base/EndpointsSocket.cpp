// The one member of Endpoints that needs the WebSockets module; kept out of
// Endpoints.cpp so the updater can link the endpoint reader alone.
#include "Endpoints.h"

#include "Log.h"

#include <QWebSocket>

void Endpoints::prepare(QWebSocket* socket) const
{
    socket->setSslConfiguration(sslConfiguration());
    // Not ignoring the errors is what makes the handshake fail.
    QObject::connect(socket, &QWebSocket::sslErrors, socket, [socket](const QList<QSslError>& errors) {
        qCWarning(lcNet).noquote() << "errors" << socket->requestUrl().toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                                   << tlsErrorText(errors);
    });
}
