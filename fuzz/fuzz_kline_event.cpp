// A kline stream frame, raw or in the combined stream's envelope.
#include "FuzzSupport.h"
#include "KlineParse.h"

TM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CandlesSymbol candle;
    QString error;
    if (!KlineParse::readEvent(FuzzSupport::bytes(data, size), &candle, &error) && error.isEmpty())
        __builtin_trap();
    return 0;
}
