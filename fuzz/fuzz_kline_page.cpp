// A klines REST reply.
#include "FuzzSupport.h"
#include "KlineParse.h"

TM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QVector<CandlesSymbol> page;
    QString error;
    // A false result with an empty error traps; a successful read is not checked further.
    if (!KlineParse::readPage(FuzzSupport::bytes(data, size), &page, &error) && error.isEmpty())
        __builtin_trap();
    return 0;
}
