// An exchange-information reply, through the loader into the store, and
// from there into the readers of the stored pairs.
#include "Data.h"
#include "FuzzSupport.h"
#include "ListEditor.h"
#include "LoadExchangeInfo.h"
#include "RestReply.h"

#include <QJsonObject>

TM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Data* store = new Data;
    store->setExchangeInfo(Market::Spot, QJsonArray());
    LoadExchangeInfo loader;
    loader.start(store);
    RestReply reply;
    reply.httpStatus = 200;
    reply.body = FuzzSupport::bytes(data, size);
    loader.getJsonSpot(reply);

    const QJsonArray& info = store->infoSpot;
    const QVector<QString> pairs = ListEditor::eligiblePairs(info);
    for (const QString& pair : pairs)
        store->getTickSizeSpot(pair);
    if (!info.isEmpty())
        store->getTickSizeSpot(info.first().toObject().value(QStringLiteral("symbol")).toString());
    return 0;
}
