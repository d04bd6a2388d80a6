// The update manifest as the update server sends it.
#include "Endpoints.h"
#include "FuzzSupport.h"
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
        for (const UpdateManifest::Entry& entry : entries)
            if (!entry.destination.startsWith(workDir + QLatin1Char('/'))
                || entry.url.host() != endpoints.base(Endpoints::UpdateServer).host())
                __builtin_trap(); // a file outside the working folder, or from another host
    } else if (why.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
