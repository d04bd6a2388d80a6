// A depth stream frame: a raw diff event or the combined stream's envelope.
#include "DepthEvent.h"
#include "FuzzSupport.h"

TM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DepthEvent event;
    QString error;
    if (DepthEvent::parse(FuzzSupport::bytes(data, size), &event, &error)) {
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
