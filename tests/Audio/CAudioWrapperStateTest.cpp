// The instance's state in process, on a shared tree of the test's own with storable host
// parameters: a state saved, changed and restored (also into a second instance), damaged
// blocks and streams that change nothing although the values differ, host streams that
// hand out a few bytes per read, a record one of whose entries does not load, and the
// chunk forms in memory.

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/CDataBuffer.h"
#include "support/AudioWrapperRig.h"
#include "support/AudioWrapperVST3Instance.h"
#include "support/RecordingConsole.h"
#include "support/vst3/FakeHost.h"
#include "tools/vst3host/HostApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// "level" (0 to 10) and the two elements of "pair" (0 to 1), storable and exposed as host
// parameters 0, 1 and 2.
CWrapperMarkup stateMarkup()
{
    CWrapperMarkup markup;
    markup.extraParams = R"(
        <audio:param name="level" element-size="1" converter="real" min-values="0" max-values="10"
            def-values="2" is-storable="true"/>
        <audio:param name="pair" element-size="1" converter="real" min-values="0" max-values="1"
            def-values="0.25,0.75" is-storable="true"/>)";
    markup.hostParams = hostParamMarkup("a", "Level", "level") + hostParamMarkup("b", "Pair", "pair") +
                        hostParamMarkup("c", "Pair 2", "pair", 1);
    return markup;
}

// The stored form of "level" with one value.
Bytes levelForm(double value)
{
    return CBytes().str("plugin.modMain.level").i32(1).i32(1).i32(kAudioParamDataFloat).i32(1).i32(1).f64(value).bytes;
}

class AudioWrapperStateTest : public AudioWrapperTreeTest
{
protected:
    void releaseInstance() override
    {
        second.reset();
        effect.reset();
    }
    void TearDown() override
    {
        AudioWrapperTreeTest::TearDown();
        EXPECT_EQ(ledger.checkReferences(), std::vector<std::string>{});
    }
    void SetUp() override
    {
        load(stateMarkup());
        effect = std::make_unique<CEffect>();
        ASSERT_EQ(instance().initialize(context()), kResultOk);
    }
    FUnknown* context() { return reinterpret_cast<FUnknown*>(application->context()); }
    CAudioWrapperVST3& instance() { return **effect; }

    // The three host values, set and read through the controller.
    void setValues(CAudioWrapperVST3& target, double level, double first, double second)
    {
        EXPECT_EQ(target.setParamNormalized(0, level), kResultTrue);
        EXPECT_EQ(target.setParamNormalized(1, first), kResultTrue);
        EXPECT_EQ(target.setParamNormalized(2, second), kResultTrue);
    }
    // The framework's values of level and pair, then the controller's three.
    std::vector<double> values(CAudioWrapperVST3& target)
    {
        CAudioParam* level = target.paramCollector()->getParam(CString("plugin.modMain.level"));
        CAudioParam* pair = target.paramCollector()->getParam(CString("plugin.modMain.pair"));
        return {level->values().value(0, 0), pair->values().value(0, 0), pair->values().value(0, 1),
                target.getParamNormalized(0), target.getParamNormalized(1), target.getParamNormalized(2)};
    }
    std::vector<uint8_t> save(CAudioWrapperVST3& target)
    {
        auto stream = vst3host::makeHostObject<CMemoryStream>(ledger);
        EXPECT_EQ(target.getState(reinterpret_cast<IBStream*>(stream->stream())), kResultOk);
        return stream->bytes();
    }
    tresult restore(CAudioWrapperVST3& target, const std::vector<uint8_t>& bytes, int32_t readLimit = 0,
                    bool readsFail = false)
    {
        auto stream = vst3host::makeHostObject<CMemoryStream>(ledger, bytes);
        if (readLimit > 0)
            stream->setReadChunkLimit(readLimit);
        stream->setReadsFail(readsFail);
        return target.setState(reinterpret_cast<IBStream*>(stream->stream()));
    }
    static std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

    vst3host::CHostObjectLedger ledger;  // before the host objects and the instances
    vst3host::CHostRef<vst3host::CHostApplication> application =
        vst3host::makeHostObject<vst3host::CHostApplication>(ledger, "in-process host");
    std::unique_ptr<CEffect> effect;
    std::unique_ptr<CEffect> second;
};

TEST_F(AudioWrapperStateTest, ASavedStateRestoresAlsoInASecondInstance)
{
    setValues(instance(), 0.4, 0.1, 0.9);
    const std::vector<double> saved = {4.0, 0.1, 0.9, 0.4, 0.1, 0.9};
    ASSERT_EQ(values(instance()), saved);
    const std::vector<uint8_t> state = save(instance());
    setValues(instance(), 0.8, 0.6, 0.3);
    ASSERT_EQ(restore(instance(), state), kResultOk);
    EXPECT_EQ(values(instance()), saved);
    EXPECT_EQ(save(instance()), state);

    second = std::make_unique<CEffect>();
    ASSERT_EQ((*second)->initialize(context()), kResultOk);
    EXPECT_EQ(values(**second), (std::vector<double>{2.0, 0.25, 0.75, 0.2, 0.25, 0.75}));
    ASSERT_EQ(restore(**second, state), kResultOk);
    EXPECT_EQ(values(**second), saved);
    EXPECT_EQ(save(**second), state);

    // A host stream that hands out a few bytes per read is read on to the end.
    for (int32_t limit : {1, 3, 7}) {
        SCOPED_TRACE(limit);
        setValues(instance(), 0.8, 0.6, 0.3);
        ASSERT_EQ(restore(instance(), state, limit), kResultOk);
        EXPECT_EQ(values(instance()), saved);
    }
}

// The values saved differ from the current ones, so anything applied would show.
TEST_F(AudioWrapperStateTest, ADamagedStateChangesNothing)
{
    setValues(instance(), 0.4, 0.1, 0.9);
    const std::vector<uint8_t> state = save(instance());
    setValues(instance(), 0.8, 0.6, 0.3);
    const std::vector<double> current = values(instance());
    std::string raw;
    std::string id;
    ASSERT_TRUE(unpackBlock(std::string(state.begin(), state.end()), id, raw));
    // A header claiming 2 GiB, its check word made to match: refused by the bytes the
    // host holds before anything is allocated for it.
    std::vector<uint8_t> huge = state;
    const uint8_t hugeSize[4] = {0x00, 0x00, 0x00, 0x80};
    std::copy(hugeSize, hugeSize + 4, huge.begin() + 4);
    const uint32_t check = uint32_t(adler32(1, hugeSize, 4));
    for (int i = 0; i < 4; ++i)
        huge[size_t(8 + i)] = uint8_t(check >> (8 * i));
    std::vector<uint8_t> flipped = state;
    flipped[12 + (state.size() - 12) / 2] ^= 0x08;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t readLimit;
        bool readsFail;
    };
    const Case cases[] = {
        {"a bank block",        bytesOf(zlibBlock("abnk", raw)),                           0, false},
        {"a raw size of 2 GiB", huge,                                                      0, false},
        {"a body byte flipped", flipped,                                                   0, false},
        {"cut halfway",         {state.begin(), state.begin() + std::ptrdiff_t(state.size() / 2)}, 0, false},
        {"failing reads",       state,                                                     0, true},
        {"another registry's preset", bytesOf(zlibBlock("aprs", std::string("\x09\0\0\0ZKIO:Other\0\0\0\0", 17))),
         0, false},
        {"a record cut short",  bytesOf(zlibBlock("aprs", raw.substr(0, raw.size() - 5))), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restore(instance(), c.bytes, c.readLimit, c.readsFail), kResultFalse);
        EXPECT_EQ(values(instance()), current);
    }
    // The sound state still restores afterwards.
    EXPECT_EQ(restore(instance(), state), kResultOk);
    EXPECT_EQ(values(instance()), (std::vector<double>{4.0, 0.1, 0.9, 0.4, 0.1, 0.9}));
}

// A record whose "pair" entry reads but does not load: that entry is skipped (its
// error printed), the others are applied and the state loads.
TEST_F(AudioWrapperStateTest, AnEntryThatDoesNotLoadIsSkipped)
{
    setValues(instance(), 0.8, 0.6, 0.3);
    const Bytes record = CBytes()
                             .str("222l:Damaged")
                             .i32(2)
                             .str("level")
                             .data(levelForm(9.0))
                             .str("pair")
                             .data(CBytes().str("plugin.modMain.pair").i32(1).bytes)
                             .bytes;
    EXPECT_EQ(restore(instance(), bytesOf(zlibBlock("aprs", std::string(record.begin(), record.end())))),
              kResultOk);
    EXPECT_EQ(values(instance()), (std::vector<double>{9.0, 0.6, 0.3, 0.9, 0.6, 0.3}));
}

// A state saved by a build whose "level" held two values an element: that entry's
// layout does not fit and is skipped with its error printed; every other value loads.
TEST_F(AudioWrapperStateTest, AStateFromAWiderLayoutLoadsEverythingElse)
{
    setValues(instance(), 0.8, 0.6, 0.3);
    const Bytes wideLevel =
        CBytes().str("plugin.modMain.level").i32(1).i32(2).i32(kAudioParamDataFloat).i32(1).i32(1).f64(9).f64(1).bytes;
    const Bytes pair =
        CBytes().str("plugin.modMain.pair").i32(1).i32(1).i32(kAudioParamDataFloat).i32(1).i32(2).f64(0.1).f64(0.9).bytes;
    const Bytes record = CBytes().str("222l:Wider").i32(2).str("level").data(wideLevel).str("pair").data(pair).bytes;
    CRecordingConsole console;
    EXPECT_EQ(restore(instance(), bytesOf(zlibBlock("aprs", std::string(record.begin(), record.end())))), kResultOk);
    EXPECT_EQ(values(instance()), (std::vector<double>{8.0, 0.1, 0.9, 0.8, 0.1, 0.9}));
    const std::vector<std::string> lines = console.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Unsupported storage format (esize=2", 0), 0u) << lines[0];
}

TEST_F(AudioWrapperStateTest, ChunksInMemory)
{
    setValues(instance(), 0.4, 0.1, 0.9);
    const std::vector<uint8_t> state = save(instance());
    // A preset chunk is the state block, after 16 zero bytes with the header.
    for (bool withHeader : {false, true}) {
        SCOPED_TRACE(withHeader);
        CDataBuffer chunk;
        ASSERT_EQ(takeMessage(instance().saveChunk(chunk, true, withHeader)), "");
        std::vector<uint8_t> expected(withHeader ? 16 : 0, 0);
        expected.insert(expected.end(), state.begin(), state.end());
        EXPECT_EQ(std::vector<uint8_t>(chunk.data(), chunk.data() + chunk.size()), expected);
        setValues(instance(), 0.8, 0.6, 0.3);
        ASSERT_EQ(takeMessage(instance().loadChunk(chunk.data(), int32_t(chunk.size()), true, withHeader)), "");
        EXPECT_EQ(values(instance())[0], 4.0);
    }
    // A bank chunk: "abnk" around every program, the current one captured.
    CDataBuffer bank;
    ASSERT_EQ(takeMessage(instance().saveChunk(bank, false, false)), "");
    std::string id;
    std::string raw;
    ASSERT_TRUE(unpackBlock(byteString(bank), id, raw));
    EXPECT_EQ(id, "abnk");
    setValues(instance(), 0.8, 0.6, 0.3);
    ASSERT_EQ(takeMessage(instance().loadChunk(bank.data(), int32_t(bank.size()), false, false)), "");
    EXPECT_EQ(values(instance()), (std::vector<double>{4.0, 0.1, 0.9, 0.4, 0.1, 0.9}));
    // A bank where a preset is expected, and a header alone.
    EXPECT_NE(takeMessage(instance().loadChunk(bank.data(), int32_t(bank.size()), true, false)), "");
    const uint8_t header[16] = {};
    EXPECT_EQ(takeMessage(instance().loadChunk(header, 16, true, true)), "");
    EXPECT_EQ(values(instance())[0], 4.0);
}

} // namespace
} // namespace zek::test
