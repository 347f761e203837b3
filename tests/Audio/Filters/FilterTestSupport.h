#pragma once
// Fixtures of the filter tests: the generator classes registered once per process,
// markup documents written as element trees and loaded by the real loader, design values
// by name, and the frequency response of a section evaluated directly in long double.

#include "Core/MarkupTestSupport.h"
#include "Core/ObjectTestSupport.h"

#include "Audio/Filters/AudioFilterClassTable.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CClassRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zek::test {

// The generator classes, unless the audio library's start-up registered them already.
inline void registerFilterClasses()
{
    if (!CClassRegistry::find(CString("audio:fltgen-bypass"))) {
        EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(audioFilterClassTable())), "");
    }
}

// One element of a markup document.
struct MarkupElement
{
    std::string tag;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<MarkupElement> children;
};

// The compiled form of a document whose root element has the given children.
inline Bytes compileElements(const std::vector<MarkupElement>& children)
{
    std::vector<std::string> strings = {"root"};
    std::map<std::string, uint32_t> ids = {{"root", 0}};
    auto id = [&](const std::string& s) {
        auto [it, added] = ids.emplace(s, uint32_t(strings.size()));
        if (added)
            strings.push_back(s);
        return it->second;
    };
    Bytes body;
    auto writeElement = [&](auto& self, const std::vector<std::pair<std::string, std::string>>& attributes,
                            const std::vector<MarkupElement>& elements) -> void {
        putU8(body, 0);
        putU16(body, uint32_t(attributes.size()));
        for (const auto& [name, value] : attributes) {
            putU16(body, id(name));
            putU16(body, id(value));
        }
        putU16(body, uint32_t(elements.size()));
        for (const MarkupElement& element : elements) {
            putU16(body, id(element.tag));
            putU16(body, id(element.name));
            self(self, element.attributes, element.children);
        }
    };
    writeElement(writeElement, {}, children);
    Bytes document = stringTable(strings);
    putU32(document, 0); // root tag
    document.insert(document.end(), body.begin(), body.end());
    return document;
}

// Trees of markup objects under root.holder..., loaded from elements written in the test.
class FilterMarkupTest : public ObjectTreeTest
{
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        registerFilterClasses();
    }

    // Loads the elements under a new holder (root.holder, root.holder#1, ...); the first
    // message line, or "" on success. errorText keeps every line of the error.
    std::string load(const std::vector<MarkupElement>& elements)
    {
        holder = add(root, "holder");
        const std::string name = "Filters" + std::to_string(++mDocuments) + ".xml";
        documents.embed(name, compileElements(elements));
        CErrorList* error = holder->loadXMLData(CString(name.c_str()), false);
        errorText = utf8(CErrorList::toString(error));
        return takeMessage(error);
    }
    // The object at a path under the holder, as T (null when absent or of another class).
    template <class T>
    T* find(const char* path)
    {
        return dynamic_cast<T*>(holder->findObject(CString((std::string(".") + path).c_str())));
    }

    CTestDocuments documents;
    CObject* holder = nullptr;
    std::string errorText;

private:
    int mDocuments = 0;
};

// Design values by name, in the order set (the index a name gets is its position).
class DesignValues
{
public:
    DesignValues() = default;
    DesignValues(std::initializer_list<std::pair<const char*, double>> values)
    {
        for (const auto& [name, value] : values)
            set(name, value);
    }
    DesignValues(const DesignValues&) = delete;
    DesignValues& operator=(const DesignValues&) = delete;

    void set(const char* name, double value)
    {
        auto* node = mNames.findOrInsert(CString(name));
        auto known = mIndex.find(name);
        if (known != mIndex.end()) {
            mValues[size_t(known->second)] = value;
            return;
        }
        node->value = int32_t(mValues.size());
        mIndex[name] = node->value;
        mValues.push_back(value);
    }
    // Maps a name to an index that holds no value (at or beyond the end of the list).
    void setIndex(const char* name, int32_t index)
    {
        mNames.findOrInsert(CString(name))->value = index;
    }
    CAudioFilterGenParams params() const
    {
        CAudioFilterGenParams p;
        p.names = &mNames;
        p.valueCount = int32_t(mValues.size());
        p.values = mValues.data();
        return p;
    }

private:
    CAudioFilterGenParams::NameMap mNames;
    std::map<std::string, int32_t> mIndex;
    std::vector<double> mValues;
};

// One generator of class Gen loaded from markup under its tag, and a design record for it
// to fill.
template <class Gen>
class OneGeneratorTest : public FilterMarkupTest
{
protected:
    explicit OneGeneratorTest(const char* tag) : mTag(tag) {}

    void SetUp() override
    {
        FilterMarkupTest::SetUp();
        ASSERT_EQ(load({{mTag, "gen", {}, {}}}), "");
        gen = find<Gen>("gen");
        ASSERT_NE(gen, nullptr);
    }

    // What the generator appends for the values at the rate, without a DCDAW context, to
    // the design record emptied first.
    CAudioFilterDesign& generate(const DesignValues& values, double rate)
    {
        mDesign.clear();
        gen->generate(mDesign, values.params(), nullptr, rate);
        return mDesign;
    }

    Gen* gen = nullptr;

private:
    std::string mTag;
    CAudioFilterDesign mDesign;
};

// H(e^jw) of a section (b over 1 + a1 z^-1 + a2 z^-2), evaluated directly.
inline std::complex<long double> response(const CAudioFilterSection& section, long double rate, long double freq)
{
    const long double w = 2.0L * 3.141592653589793238462643383279502884L * freq / rate;
    const std::complex<long double> z1 = std::polar(1.0L, -w);
    std::complex<long double> num = 0.0L;
    std::complex<long double> zk = 1.0L;
    for (int i = 0; i < section.b.count(); ++i, zk *= z1)
        num += (long double)section.b[i] * zk;
    std::complex<long double> den = 1.0L;
    zk = z1;
    for (int i = 0; i < section.a.count(); ++i, zk *= z1)
        den += (long double)section.a[i] * zk;
    return num / den;
}

inline long double magnitude(const CAudioFilterSection& section, long double rate, long double freq)
{
    return std::abs(response(section, rate, freq));
}

inline bool allFinite(const CAudioFilterSection& section)
{
    for (double v : section.b)
        if (!std::isfinite(v))
            return false;
    for (double v : section.a)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Runs generate on a design that already holds a one-tap section and a latency of 7, and
// checks what every FIR generator keeps: that section first and untouched, at most one
// kernel appended, finite, and the latency grown by its half length (left at 7 without
// one). Returns the appended kernel, or null.
inline const CAudioFilterSection* generateAfterOneSection(const CAudioFilterGen& gen,
                                                          const CAudioFilterGenParams& params, double rate,
                                                          CAudioFilterDesign& design)
{
    design.clear();
    CAudioFilterSection* earlier = design.appendSection();
    earlier->b.add(1.0);
    design.latency = 7;
    gen.generate(design, params, nullptr, rate);
    EXPECT_EQ(design.sections[0], earlier);
    EXPECT_EQ(earlier->b.count(), 1);
    EXPECT_LE(design.sections.count(), 2);
    if (design.sections.count() < 2) {
        EXPECT_EQ(design.latency, 7);
        return nullptr;
    }
    const CAudioFilterSection* kernel = design.sections[1];
    EXPECT_EQ(design.latency, 7 + kernel->b.count() / 2);
    EXPECT_EQ(kernel->ops, nullptr);
    EXPECT_EQ(kernel->a.count(), 0);
    EXPECT_TRUE(allFinite(*kernel));
    return kernel;
}

inline long double decibels(long double magnitudeValue)
{
    return 20.0L * std::log10(magnitudeValue);
}

} // namespace zek::test
