// The update manifest as the update server sends it.
#include "Endpoints.h"
#include "FuzzSupport.h"
#include "InstallPlan.h"
#include "Log.h"
#include "UpdateManifest.h"

#include <QDir>

TM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Endpoints endpoints;
    static const QString workDir = QDir::current().canonicalPath();
    QList<UpdateManifest::Entry> entries;
    QString why;
    if (UpdateManifest::read(FuzzSupport::bytes(data, size), endpoints, workDir, &entries, &why)) {
        for (const UpdateManifest::Entry& entry : entries) {
            const QString cleaned = QDir::cleanPath(entry.path);
            if (entry.path.isEmpty() || cleaned != entry.path || QDir::isAbsolutePath(entry.path)
                || cleaned.startsWith(QLatin1String("../")) || InstallPlan::isReserved(entry.path)
                || Log::printable(entry.path) != entry.path
                || entry.url.host() != endpoints.base(Endpoints::UpdateServer).host())
                __builtin_trap(); // a file outside the working folder, one of the updater's own, a name that
                                  // would break a log line, or a file from another host
        }
    } else if (why.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
