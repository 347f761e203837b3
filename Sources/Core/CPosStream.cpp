/*
 * Narrows 64-bit stream positions and sizes to 32 bits, passing the stream's own error on and
 * writing the out value only after the range check.
 */
#include "Core/CPosStream.h"

#include "Core/CErrorList.h"

namespace zek {

namespace {

// The first value refused: 2147483647 passes and 2147483648 fails, so an accepted value also fits
// a signed 32-bit integer.
constexpr uint64_t kTwoGigabytes = uint64_t(1) << 31;

} // namespace

CErrorList* CPosStream::getPositionInt(uint32_t& position)
{
    uint64_t value = 0;
    if (CErrorList* error = getPosition(value))
        return ZEK_PASS_ON(error);
    if (value >= kTwoGigabytes)
        return ZEK_ERROR("@zekstr_CPosStream_getPositionInt_Greater2GB The size of the stream is above allowed 2 GB.");
    position = uint32_t(value);
    return nullptr;
}

CErrorList* CPosStream::getSizeInt(uint32_t& size)
{
    uint64_t value = 0;
    if (CErrorList* error = getSize(value))
        return ZEK_PASS_ON(error);
    if (value >= kTwoGigabytes)
        return ZEK_ERROR("@zekstr_CPosStream_getSizeInt_Greater2GB The size of the stream is above allowed 2 GB.");
    size = uint32_t(value);
    return nullptr;
}

} // namespace zek
