// Prints the first N text frames of a WebSocket stream, one per line, after
// optionally sending a few text messages (e.g. SUBSCRIBE requests).
//   marketsim-wsprobe <url> [count=3] [message...]

#include <QCoreApplication>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s <ws-url> [count] [message...]\n", argv[0]);
        return 2;
    }
    const int count = args.size() > 2 ? args.at(2).toInt() : 3;
    const QStringList messages = args.mid(3);
    QWebSocket socket;
    int seen = 0;
    QObject::connect(&socket, &QWebSocket::connected, [&] {
        for (const QString& m : messages)
            socket.sendTextMessage(m);
    });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
        if (++seen >= count)
            app.quit();
    });
    QObject::connect(&socket, &QWebSocket::disconnected, [&] {
        std::fprintf(stderr, "closed: %d %s\n", int(socket.closeCode()), qPrintable(socket.closeReason()));
        app.exit(seen > 0 ? 0 : 1);
    });
    QTimer::singleShot(30000, &app, [&] {
        std::fprintf(stderr, "timed out\n");
        app.exit(1);
    });
    socket.open(QUrl(args.at(1)));
    return app.exec();
}
