// A depth stream frame: a raw diff event or the combined stream's envelope.
// Beside the checks on what is accepted, the one-pass text reader is held
// against the document reader: whatever the fast reader takes in, the
// document reader must take in too, with the same ids and bit-for-bit the
// same prices and quantities.
#include "DepthEvent.h"
#include "DepthParse.h"
#include "FuzzSupport.h"

#include <cstring>

TM_FUZZ_INIT

namespace {

// A key given twice is read first-wins by the document and last-wins by
// the text reader; the exchange never sends one, so such inputs are not
// compared.
bool hasRepeatedKey(const rapidjson::Value& object)
{
    for (auto a = object.MemberBegin(); a != object.MemberEnd(); ++a)
        for (auto b = a + 1; b != object.MemberEnd(); ++b)
            if (a->name == b->name)
                return true;
    return false;
}

bool sameLevels(const DepthLevels& x, const DepthLevels& y)
{
    if (x.size() != y.size())
        return false;
    for (int i = 0; i < int(x.size()); ++i)
        if (std::memcmp(&x[i].price, &y[i].price, sizeof(double)) != 0
            || std::memcmp(&x[i].quantity, &y[i].quantity, sizeof(double)) != 0)
            return false;
    return true;
}

void compareWithDocument(const QByteArray& frame, const DepthEvent& fast)
{
    rapidjson::Document doc;
    doc.Parse(frame.constData(), size_t(frame.size()));
    if (doc.HasParseError() || !doc.IsObject())
        __builtin_trap(); // the text reader took in what is not a JSON object
    if (hasRepeatedKey(doc))
        return;
    const rapidjson::Value* o = &doc;
    const auto data = doc.FindMember("data");
    if (data != doc.MemberEnd()) {
        if (!data->value.IsObject())
            __builtin_trap();
        if (hasRepeatedKey(data->value))
            return;
        o = &data->value;
    }
    DepthEvent slow;
    QString error;
    if (!DepthParse::readEvent(*o, &slow, &error))
        __builtin_trap(); // the text reader took in an event the document refuses
    if (slow.firstId != fast.firstId || slow.lastId != fast.lastId || slow.previousId != fast.previousId
        || !sameLevels(slow.bids, fast.bids) || !sameLevels(slow.asks, fast.asks))
        __builtin_trap(); // the two readers disagree on a value
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray frame = FuzzSupport::bytes(data, size);
    DepthEvent fast;
    if (DepthParse::readEventText(frame.constData(), frame.constData() + frame.size(), &fast))
        compareWithDocument(frame, fast);

    DepthEvent event;
    QString error;
    if (DepthEvent::parse(frame, &event, &error)) {
        // What the book relies on in an event it accepted.
        for (const DepthLevels* side : {&event.bids, &event.asks})
            for (const DepthLevel& level : *side)
                if (!(level.price > 0) || !(level.quantity >= 0))
                    __builtin_trap();
    } else if (error.isEmpty()) {
        __builtin_trap(); // a refusal always says why
    }
    return 0;
}
