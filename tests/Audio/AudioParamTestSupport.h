#pragma once
// Shared pieces of the audio parameter tests:
//  - CBytes: stored forms spelt out field by field (little-endian, as the tests write
//    them by hand), and the bytes a write buffer received;
//  - the lines of an error list, and the check of a context frame;
//  - class tables registered once, markup attributes and children made with them;
//  - converters of the tests' own under "test:" tags: a straight line, and thin
//    subclasses of the logarithmic and rounding bases, all reading text as plain numbers;
//  - AudioSharedTreeTest: a shared tree holding such converters under "cvt", for the
//    information records that resolve converter paths.

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Converters/CAudioParamConverterLog.h"
#include "Audio/Converters/CAudioParamConverterRound.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CStreamTestHelpers.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ClassTables.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zek::test {

using Bytes = std::vector<uint8_t>;

struct CBytes
{
    Bytes bytes;

    CBytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    CBytes& i32(int32_t v) { return u32(uint32_t(v)); }
    CBytes& f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(uint8_t(bits >> (8 * i)));
        return *this;
    }
    // A stream string: byte count, then the UTF-8 bytes.
    CBytes& str(const std::string& utf8)
    {
        u32(uint32_t(utf8.size()));
        bytes.insert(bytes.end(), utf8.begin(), utf8.end());
        return *this;
    }
    // A byte block: size, then the bytes.
    CBytes& data(const Bytes& block)
    {
        u32(uint32_t(block.size()));
        bytes.insert(bytes.end(), block.begin(), block.end());
        return *this;
    }
    CBytes& append(const CBytes& other)
    {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
};

// The lines of an error list, which is released; none for null.
inline std::vector<std::string> takeLines(CErrorList* list)
{
    std::vector<std::string> lines;
    if (!list)
        return lines;
    for (int32_t i = 0; i < list->lineCount(); ++i)
        lines.push_back(list->line(i).toUTF8().c_str());
    CErrorList::release(list);
    return lines;
}

// True when the frame line names that source file and the object: "<source>( <line> )
// // <object>".
inline bool frameNames(const std::string& frame, const std::string& source, const std::string& object)
{
    return frame.rfind(source + "( ", 0) == 0 && frame.size() >= object.size() + 3 &&
           frame.compare(frame.size() - object.size() - 3, std::string::npos, "// " + object) == 0;
}


// Markup attributes as the tests write them: name and text.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// The attributes with changes replacing entries of the same name or added after them
// (an empty text reads as an absent attribute).
inline Attributes withChanges(Attributes attributes, const Attributes& changes)
{
    for (const auto& [key, value] : changes) {
        bool replaced = false;
        for (auto& entry : attributes) {
            if (entry.first == key) {
                entry.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            attributes.emplace_back(key, value);
    }
    return attributes;
}

// Creates a child of the tag under parent with the attributes (set before init, as the
// markup loader sets them) and runs its passes: the lines of the error, none on success.
// out is the child, kept in the tree also when a pass failed (null for another class).
template <class T>
std::vector<std::string> createWith(CObject* parent, T*& out, const char* tag, const std::string& name,
                                    const Attributes& attributes)
{
    CVariantMap early;
    for (const auto& [key, value] : attributes)
        early.get(key.c_str())->value.setFromString(value.c_str());
    out = nullptr;
    return takeLines(parent->createChild(out, tag, name.c_str(), false, nullptr, &early));
}

// Loads a record (anything with load(CInputStream&)) from the bytes through a memory
// reader.
template <class Record>
CErrorList* loadFrom(Record& record, const Bytes& bytes)
{
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    return record.load(reader);
}

inline Bytes written(const CWriteSeqBuffer& buffer)
{
    Bytes out(buffer.getSize());
    buffer.copyTo(out.data());
    return out;
}

inline Bytes bytesOf(const CDataBuffer& buffer)
{
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

// Converters whose text is a plain number: fromText clamps it into the range and
// rejects anything else with the minimum; rangeFromText gives 0 for a rejected text;
// toText writes two decimals.
template <class Base>
class CTestNumberConverter : public Base
{
public:
    double fromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override
    {
        bool parsed = false;
        const double value = text.toDouble(&parsed);
        if (ok)
            *ok = parsed;
        return parsed ? info.clampToRange(component, value) : info.minValue(component);
    }
    double rangeFromText(const CAudioParamInfo&, int32_t, const CString& text, bool* ok) const override
    {
        bool parsed = false;
        const double value = text.toDouble(&parsed);
        if (ok)
            *ok = parsed;
        return parsed ? value : 0.0;
    }
    CString toText(const CAudioParamInfo&, int32_t, const CAudioParamData*, int32_t, double value) const override
    {
        return CAudioParamConverter::fixedText(value, 2);
    }

    static CObject* create() { return new CTestNumberConverter(); }
};

using CTestLinearConverter = CTestNumberConverter<CAudioParamConverter>;
using CTestLogConverter = CTestNumberConverter<CAudioParamConverterLog>;
using CTestRoundConverter = CTestNumberConverter<CAudioParamConverterRound>;

inline void registerTestConverters()
{
    static const CClassTableEntry table[] = {
        {"test:object", CObject::create, CObject::registerClass},
        {"test:cvt-linear", CTestLinearConverter::create, CObject::registerClass},
        {"test:cvt-log", CTestLogConverter::create, CObject::registerClass},
        {"test:cvt-round", CTestRoundConverter::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
}

// A shared tree: "cvt.linear", "cvt.log" and "cvt.round" (converters without
// attributes) and "cvt.plain" (an object that is no converter).
class AudioSharedTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        registerTestConverters();
        mShared = CObject::create();
        mShared->initAsRoot(nullptr);
        CObject::setSharedObject(mShared);
        CObject* folder = nullptr;
        ASSERT_EQ(takeMessage(mShared->createChild(folder, "test:object", "cvt", false, nullptr, nullptr)), "");
        mFolder = folder;
        linear = addConverter<CTestLinearConverter>("linear", "test:cvt-linear", {});
        log = addConverter<CTestLogConverter>("log", "test:cvt-log", {});
        round = addConverter<CTestRoundConverter>("round", "test:cvt-round", {});
        CObject* plain = nullptr;
        ASSERT_EQ(takeMessage(mFolder->createChild(plain, "test:object", "plain", false, nullptr, nullptr)), "");
    }
    void TearDown() override
    {
        CObject::setSharedObject(nullptr);
        CObject::destroy(mShared);
    }

    // A converter under "cvt" with the attributes given, initialised; null (and the
    // error's message in error) when a pass fails.
    template <class T>
    T* addConverter(const char* name, const char* tag,
                    std::initializer_list<std::pair<const char*, const char*>> attributes,
                    std::string* error = nullptr)
    {
        CVariantMap early;
        for (const auto& [key, value] : attributes)
            early.get(key)->value.setFromString(value);
        T* converter = nullptr;
        const std::string message = takeMessage(mFolder->createChild(converter, tag, name, false, nullptr, &early));
        if (error)
            *error = message;
        else
            EXPECT_EQ(message, "") << name;
        return message.empty() ? converter : nullptr;
    }

    // Float data of the layout's element size; component k uses converters[k] (a path
    // below the shared root) and ranges[k] (min, max).
    static void setUpInfo(CAudioParamInfo& info, const CAudioParamLayout& layout,
                          std::initializer_list<const char*> converters,
                          std::initializer_list<std::pair<double, double>> ranges)
    {
        info.setLayout(layout);
        for (const char* path : converters)
            info.converterNames().add(path);
        ASSERT_EQ(takeMessage(info.parseConverterNames()), "");
        for (const auto& [min, max] : ranges) {
            info.minValues().add(min);
            info.maxValues().add(max);
        }
    }

    // The "cvt" folder of the shared tree.
    CObject* folder() const { return mFolder; }

    CTestLinearConverter* linear = nullptr;
    CTestLogConverter* log = nullptr;
    CTestRoundConverter* round = nullptr;

private:
    CObject* mShared = nullptr;
    CObject* mFolder = nullptr;
};

} // namespace zek::test
