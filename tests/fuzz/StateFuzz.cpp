// libFuzzer target: the component state of one instance of the product's VST3 class
// (configured from the product's shared document, embedded here) restored from arbitrary
// chunks through the host's stream interface. Whatever the bytes, setState must never
// read or write outside its buffers, loop or leak, must answer kResultOk or kResultFalse,
// and must change the parameters only when it answers kResultOk: after a refused chunk
// the state the instance saves is byte for byte the one it saved before.
//
// Input: byte 0 picks the form of the rest:
//   bit 0 set    the rest is a preset record, which the target packs into a sound "aprs"
//                block with zlib, so that the fuzzer reaches the record reader and the
//                registry as easily as the block reader;
//   bit 0 clear  the rest is the chunk as the host hands it; with bit 1 the header's
//                check word is recomputed first (when there are 12 bytes), so the zlib
//                stream is reached past the header check.
// Bits 2 to 4 + 1, when bit 2 is set, limit the host's reads to that many bytes each.
// Raw sizes are bounded by the bytes the stream holds (the adapter is positioned), so no
// forged header can ask for more than about 1,000 times the input.
//
// Run (see CMakeLists.txt beside this file and scripts/test):
//   build/asan/tests/fuzz/state_fuzz -max_total_time=20 CORPUS_DIR tests/fuzz/corpus/state
#include "Audio/CAudioStaticInit.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/CStaticInit.h"
#include "FuzzSupport.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace Steinberg;
using Steinberg::Vst::CAudioWrapperVST3;

// The host's stream: bytes in memory, reads of at most a limit each.
class CBytesStream : public FObject, public IBStream
{
public:
    explicit CBytesStream(std::vector<uint8_t> bytes = {}, int32 readLimit = 0)
        : mBytes(std::move(bytes)), mReadLimit(readLimit)
    {
    }
    REFCOUNT_METHODS(FObject)

    tresult read(void* buffer, int32 count, int32* done) override
    {
        if (count < 0 || !buffer)
            return kInvalidArgument;
        int64 n = std::min<int64>(count, int64(mBytes.size()) - std::min<int64>(mPosition, int64(mBytes.size())));
        if (mReadLimit > 0)
            n = std::min<int64>(n, mReadLimit);
        if (n > 0)
            std::memcpy(buffer, mBytes.data() + mPosition, size_t(n));
        mPosition += n;
        if (done)
            *done = int32(n);
        return kResultOk;
    }
    tresult write(void* buffer, int32 count, int32* done) override
    {
        if (count < 0 || !buffer)
            return kInvalidArgument;
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        if (size_t(mPosition) + size_t(count) > mBytes.size())
            mBytes.resize(size_t(mPosition) + size_t(count));
        std::copy(bytes, bytes + count, mBytes.begin() + std::ptrdiff_t(mPosition));
        mPosition += count;
        if (done)
            *done = count;
        return kResultOk;
    }
    tresult seek(int64 position, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? mPosition : int64(mBytes.size());
        if (base + position < 0)
            return kInvalidArgument;
        mPosition = base + position;
        if (result)
            *result = mPosition;
        return kResultOk;
    }
    tresult tell(int64* position) override
    {
        if (!position)
            return kInvalidArgument;
        *position = mPosition;
        return kResultOk;
    }

    const std::vector<uint8_t>& bytes() const { return mBytes; }

protected:
    void* findInterface(const TUID iid) override
    {
        if (void* found = findListedInterface<IBStream>(this, iid))
            return found;
        return FObject::findInterface(iid);
    }

private:
    std::vector<uint8_t> mBytes;
    int64 mPosition = 0;
    int32 mReadLimit;
};

void putU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The framework started as the module starts it, its settings in a folder of the run's
// own, and one initialised instance for the whole run.
CAudioWrapperVST3& instance()
{
    static CAudioWrapperVST3* effect = [] {
        char folder[] = "/tmp/state_fuzz_XXXXXX";
        check(mkdtemp(folder) != nullptr);
        setenv("XDG_CONFIG_HOME", folder, 1);
        zek::CAudioStaticInit::install();
        zek::staticInitialise();
        auto* created = static_cast<CAudioWrapperVST3*>(
            static_cast<Vst::IAudioProcessor*>(CAudioWrapperVST3::createInstance(nullptr)));
        check(created && created->initialize(nullptr) == kResultOk);
        return created;
    }();
    return *effect;
}

std::vector<uint8_t> savedState()
{
    CBytesStream stream;
    check(instance().getState(&stream) == kResultOk);
    return stream.bytes();
}

std::vector<uint8_t> chunkOf(const uint8_t* data, size_t size)
{
    const uint8_t mode = data[0];
    std::vector<uint8_t> rest(data + 1, data + size);
    if (mode & 1) {
        uLongf packed = compressBound(uLong(rest.size()));
        std::vector<uint8_t> chunk(12 + packed);
        check(compress2(chunk.data() + 12, &packed, rest.data(), uLong(rest.size()), 5) == Z_OK);
        chunk.resize(12 + packed);
        std::memcpy(chunk.data(), "aprs", 4);
        putU32(chunk.data() + 4, uint32_t(rest.size()));
        putU32(chunk.data() + 8, uint32_t(adler32(1, chunk.data() + 4, 4)));
        return chunk;
    }
    if ((mode & 2) && rest.size() >= 12)
        putU32(rest.data() + 8, uint32_t(adler32(1, rest.data() + 4, 4)));
    return rest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<uint8_t> before = savedState();
    const int32 readLimit = (data[0] & 4) ? int32((data[0] >> 3) & 7) + 1 : 0;
    CBytesStream stream(chunkOf(data, size), readLimit);
    const tresult result = instance().setState(&stream);
    check(result == kResultOk || result == kResultFalse);
    if (result != kResultOk)
        check(savedState() == before);
    return 0;
}
