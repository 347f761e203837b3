#pragma once
// Streams for the stream tests: an output that records every write call, an input
// without a position that records its reads and can be told to fail, and the text of
// an error list's message line.

#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "support/TestText.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zek::test {

// Records the count of every write call and the bytes; the write call numbered failAt
// (from 0) fails instead.
class CRecordingOutput : public COutputStream
{
public:
    CErrorList* write(const void* bytes, int32_t count) override
    {
        if (int(calls.size()) == failAt) {
            ++failAt;  // only once
            return ZEK_ERROR("@zekstr_Test_write_Refused Write refused.");
        }
        calls.push_back(count);
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        if (count > 0)
            data.insert(data.end(), p, p + count);
        return nullptr;
    }

    std::vector<int32_t> calls;
    std::vector<uint8_t> data;
    int failAt = -1;
};

// An input stream over bytes that cannot tell its position or size (as the host's
// streams); the exact read numbered failAt (from 0) fails, and so does any read past
// the end, consuming nothing.
class CScriptedInput : public CInputStream
{
public:
    explicit CScriptedInput(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

    using CInputStream::read;
    CErrorList* read(void* buffer, int32_t count) override
    {
        const int call = int(calls.size());
        calls.push_back(count);
        if (call == failAt || count < 0 || position + size_t(count) > data.size())
            return ZEK_ERROR("@zekstr_Test_read_Refused Read refused.");
        if (count > 0)
            std::memcpy(buffer, data.data() + position, size_t(count));
        position += size_t(count);
        return nullptr;
    }

    std::vector<uint8_t> data;
    std::vector<int32_t> calls;
    size_t position = 0;
    int failAt = -1;
};

} // namespace zek::test
