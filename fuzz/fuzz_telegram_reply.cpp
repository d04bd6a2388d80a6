// Telegram's answer to a message: a status, the body and the Retry-After
// header, all from the input.
#include "FuzzSupport.h"
#include "TelegramQueue.h"

#include <fuzzer/FuzzedDataProvider.h>

TM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    static const int statuses[] = {0, 200, 204, 302, 400, 401, 403, 404, 409, 429, 500, 502, 503};
    const int status = input.PickValueInArray(statuses);
    const std::string retryAfter = input.ConsumeRandomLengthString(32);
    const std::string body = input.ConsumeRemainingBytesAsString();
    const TelegramQueue::Answer answer = TelegramQueue::readAnswer(
        status, QByteArray(body.data(), int(body.size())), QByteArray(retryAfter.data(), int(retryAfter.size())));
    if (answer.outcome == TelegramQueue::Answer::Wait && answer.waitSeconds < 1)
        __builtin_trap(); // the queue must never be asked to retry at once
    return 0;
}
