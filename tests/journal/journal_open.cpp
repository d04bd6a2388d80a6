// Opens the wall journal's database in a process of its own, for tests that
// must change the process (a file-size limit, a small disk of its own), and
// says what happened in one line:
//
//   journal_open PATH   ->   "open ok aside 0" / "open failed passing aside 0: <why>"
#include "WallStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: journal_open PATH\n");
        return 2;
    }
    WallStore store(QString::fromLocal8Bit(argv[1]));
    QString why;
    const bool ok = store.open(&why);
    const char* failure = store.failure() == WallStore::Failure::Passing ? "passing"
        : store.failure() == WallStore::Failure::Lasting                 ? "lasting"
                                                                         : "none";
    std::printf("open %s %s aside %d: %s\n", ok ? "ok" : "failed", failure, int(store.setAside()), qPrintable(why));
    return ok ? 0 : 1;
}
