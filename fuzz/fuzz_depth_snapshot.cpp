// A REST depth snapshot body.
#include "DepthSnapshot.h"
#include "FuzzSupport.h"

TM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DepthSnapshot snapshot;
    QString error;
    // A parse that succeeds must leave every price above zero and no quantity below zero on either
    // side; the negated comparisons also trap on NaN.
    if (DepthSnapshot::parse(FuzzSupport::bytes(data, size), &snapshot, &error)) {
        for (const DepthLevels* side : {&snapshot.bids, &snapshot.asks})
            for (const DepthLevel& level : *side)
                if (!(level.price > 0) || !(level.quantity >= 0))
                    __builtin_trap();
    } else if (error.isEmpty()) {
        // A failed parse must always give a reason.
        __builtin_trap();
    }
    return 0;
}
