/*
 * Uses the plug-in factory as a host does: it reads factory and class information in each
 * structure form, creates instances by class and interface id, and checks the answers to bad
 * input. The fixture registers three classes before each test, and their order fixes the indexes:
 * effect 0, controller 1, broken class 2. Its counters travel through registerClass as the context
 * pointer and reach the creation functions, which pass them to the objects they make. At the end
 * the fixture releases the factory and expects as many counted objects deleted as made.
 */
#include "SDK/HostCallGuard.h"
#include "SDK/PluginFactory.h"
#include "SDK/SingleComponentEffect.h"
#include "SDK/TextFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr TUID kEffectId = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                            0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x01};
constexpr TUID kControllerId = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x02};
// The bytes not listed are zero, so this is still a full id.
constexpr TUID kBrokenId = {0x12, 0x34};
constexpr TUID kAbsentId = {0x7F};

// Counts instances made and deleted.
struct Counts
{
    int made = 0;
    int deleted = 0;
};

// Base is constructed before the count goes up, so a Base constructor that throws leaves made and
// deleted equal. The counters are only referred to and must outlive the object.
template <class Base>
class CountedObject : public Base
{
public:
    explicit CountedObject(Counts& counts) : mCounts(counts) { ++mCounts.made; }
    ~CountedObject() override { ++mCounts.deleted; }

private:
    Counts& mCounts;
};

// The context must be the Counts pointer given to registerClass, because the cast from void* is
// unchecked. The result goes through IAudioProcessor because the effect reaches FUnknown by
// several bases, and a direct conversion would be ambiguous.
FUnknown* createEffect(void* context)
{
    return static_cast<IAudioProcessor*>(new CountedObject<SingleComponentEffect>(*static_cast<Counts*>(context)));
}

FUnknown* createController(void* context)
{
    return static_cast<IEditController*>(new CountedObject<EditController>(*static_cast<Counts*>(context)));
}

// Stands for a class whose creation fails without an exception; createInstance answers this null
// with kOutOfMemory.
FUnknown* createNothing(void*)
{
    return nullptr;
}

// Stands for a creation that fails by exception, which createInstance must catch and turn into an
// error code.
FUnknown* createThrowing(void*)
{
    throw std::bad_alloc();
}

// The lines of the host-call log while a test runs.
std::vector<std::string>& hostCallLines()
{
    // The log callback is a plain function without a context argument, so the lines need a place
    // it can reach by itself. They outlast a test, so a test clears them before recording.
    static std::vector<std::string> lines;
    return lines;
}

// push_back copies the text into a std::string, so the lines stay valid whatever happens to the
// caller's buffer.
void recordHostCallLine(const char* line, EHostCallThread)
{
    hostCallLines().push_back(line);
}

struct PluginFactory : ::testing::Test
{
    void SetUp() override
    {
        PFactoryInfo info{};
        copyText(info.vendor, "Quenlar");
        copyText(info.url, "https://example.org");
        info.flags = PFactoryInfo::kUnicode;
        factory = new CPluginFactory(info);

        PClassInfo2 effect{};
        std::memcpy(effect.cid, kEffectId, sizeof(TUID));
        effect.cardinality = PClassInfo::kManyInstances;
        copyText(effect.category, kVstAudioEffectClass);
        // A hex escape takes in all hex digits that follow it; the space ends this one after E9.
        copyText(effect.name, "Caf\xE9 Drive"); // an 8-bit character above 0x7F
        copyText(effect.subCategories, "Fx|Distortion");
        copyText(effect.version, "1.2.3");
        copyText(effect.sdkVersion, kVstVersionString);
        ASSERT_TRUE(factory->registerClass(&effect, &createEffect, &counts));

        PClassInfoW controller{};
        std::memcpy(controller.cid, kControllerId, sizeof(TUID));
        controller.cardinality = PClassInfo::kManyInstances;
        copyText(controller.category, "Component Controller Class");
        copyText(controller.name, u"Tone \u2126"); // a unit without an 8-bit form
        ASSERT_TRUE(factory->registerClass(&controller, &createController, &counts));

        // Category and cardinality stay empty and zero, and registration still accepts the class.
        PClassInfo broken{};
        std::memcpy(broken.cid, kBrokenId, sizeof(TUID));
        copyText(broken.name, "Broken");
        // No context is passed, since createNothing ignores it.
        ASSERT_TRUE(factory->registerClass(&broken, &createNothing));
    }
    void TearDown() override
    {
        // Anything but 0 means that a test left a reference to the factory behind.
        EXPECT_EQ(factory->release(), 0u);
        EXPECT_EQ(counts.made, counts.deleted);
    }

    Counts counts;
    CPluginFactory* factory = nullptr;
};

} // namespace

// The calls go through IPluginFactory3, the interface a host holds, and not through the class
// itself.
TEST_F(PluginFactory, AnswersFactoryAndClassInformationInEveryForm)
{
    IPluginFactory3* host = factory;
    PFactoryInfo factoryInfo{};
    ASSERT_EQ(host->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "Quenlar");
    EXPECT_STREQ(factoryInfo.url, "https://example.org");
    EXPECT_EQ(factoryInfo.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ(host->countClasses(), 3);

    PClassInfo first{};
    ASSERT_EQ(host->getClassInfo(0, &first), kResultOk);
    EXPECT_EQ(std::memcmp(first.cid, kEffectId, sizeof(TUID)), 0);
    EXPECT_EQ(first.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(first.category, "Audio Module Class");
    EXPECT_STREQ(first.name, "Caf\xE9 Drive");

    PClassInfo2 second{};
    ASSERT_EQ(host->getClassInfo2(0, &second), kResultOk);
    EXPECT_STREQ(second.subCategories, "Fx|Distortion");
    EXPECT_STREQ(second.version, "1.2.3");
    // The expected texts are written out instead of using the constants from registration, so a
    // changed constant shows up here too.
    EXPECT_STREQ(second.sdkVersion, "VST 3.6.5");

    // 8-bit texts become one UTF-16 unit per byte, and back; a unit above 0xFF has no
    // 8-bit form.
    PClassInfoW wide{};
    ASSERT_EQ(host->getClassInfoUnicode(0, &wide), kResultOk);
    // Byte 0xE9 must become unit 0x00E9. Widening it as a signed char would give 0xFFE9.
    EXPECT_EQ(std::u16string(wide.name), u"Caf\u00E9 Drive");
    EXPECT_EQ(std::u16string(wide.version), u"1.2.3");
    EXPECT_STREQ(wide.subCategories, "Fx|Distortion");
    ASSERT_EQ(host->getClassInfo2(1, &second), kResultOk);
    // U+2126 is above 0xFF, so the 8-bit form shows a question mark, while the wide form below
    // keeps the character.
    EXPECT_STREQ(second.name, "Tone ?");
    ASSERT_EQ(host->getClassInfoUnicode(1, &wide), kResultOk);
    EXPECT_EQ(std::u16string(wide.name), u"Tone \u2126");
    // A class registered in the first form has empty extra fields.
    ASSERT_EQ(host->getClassInfoUnicode(2, &wide), kResultOk);
    EXPECT_EQ(std::u16string(wide.name), u"Broken");
    EXPECT_EQ(std::u16string(wide.version), u"");
}

TEST_F(PluginFactory, InformationOutOfRangeOrWithoutARecordIsRefused)
{
    IPluginFactory3* host = factory;
    PClassInfo info{};
    PClassInfo2 info2{};
    PClassInfoW infoW{};
    // With three classes the valid indexes are 0 to 2, so these are the nearest values on either
    // side.
    for (int32 index : {-1, 3}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(host->getClassInfo(index, &info), kInvalidArgument);
        EXPECT_EQ(host->getClassInfo2(index, &info2), kInvalidArgument);
        EXPECT_EQ(host->getClassInfoUnicode(index, &infoW), kInvalidArgument);
    }
    EXPECT_EQ(host->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(host->getFactoryInfo(nullptr), kInvalidArgument);
}

// Each call is judged by its result, the pointer it hands out and the number of objects made and
// deleted.
TEST_F(PluginFactory, CreatesInstancesByClassAndInterface)
{
    struct Case
    {
        const char* name;
        const uint8_t* cid;
        const uint8_t* iid;
        tresult result;
        int made; // instances constructed by the call
    };
    // An unknown class makes nothing. A class that lacks the interface has to be constructed
    // before it can be asked, so it counts 1 made, and the factory must delete that object itself.
    const Case cases[] = {
        {"effect as IComponent", kEffectId, IComponent::iid, kResultOk, 1},
        {"effect as IEditController", kEffectId, IEditController::iid, kResultOk, 1},
        {"controller as IEditController", kControllerId, IEditController::iid, kResultOk, 1},
        {"unknown class", kAbsentId, IComponent::iid, kNoInterface, 0},
        {"class lacks the interface", kControllerId, IAudioProcessor::iid, kNoInterface, 1},
        {"creation fails", kBrokenId, FUnknown::iid, kOutOfMemory, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int madeBefore = counts.made;
        const int deletedBefore = counts.deleted;
        // Starts as a non-null marker, so a failing call passes only if it writes null itself.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->createInstance(c.cid, c.iid, &object), c.result);
        EXPECT_EQ(counts.made - madeBefore, c.made);
        if (c.result == kResultOk) {
            ASSERT_NE(object, nullptr);
            // The instance holds exactly the reference handed out.
            EXPECT_EQ(static_cast<FUnknown*>(object)->release(), 0u);
        } else {
            EXPECT_EQ(object, nullptr);
        }
        EXPECT_EQ(counts.deleted - deletedBefore, c.made); // released: nothing leaked
    }
    void* object = nullptr;
    EXPECT_EQ(factory->createInstance(kEffectId, IComponent::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(nullptr, IComponent::iid, &object), kInvalidArgument);
}

// An exception on the way (here the class's creation) never reaches the host: the call
// answers an error, hands out nothing and logs one line.
TEST_F(PluginFactory, AnExceptionInACallIsAnsweredAsAnError)
{
    constexpr TUID kThrowingId = {0x66, 0x77};
    PClassInfo throwing{};
    std::memcpy(throwing.cid, kThrowingId, sizeof(TUID));
    copyText(throwing.name, "Throwing");
    ASSERT_TRUE(factory->registerClass(&throwing, &createThrowing));
    // The list is shared by the whole test program, so older lines have to go before the
    // comparison below.
    hostCallLines().clear();
    setHostCallLog(&recordHostCallLine);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->createInstance(kThrowingId, FUnknown::iid, &object), kInternalError);
    // Taken out again before the checks, so that later calls no longer write to the list.
    setHostCallLog(nullptr);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(hostCallLines(),
              std::vector<std::string>{"ERROR: exception escaping createInstance, answered as a failure: std::bad_alloc"});
}

TEST_F(PluginFactory, RegistrationRefusesDuplicatesAndMissingParts)
{
    PClassInfo2 again{};
    std::memcpy(again.cid, kEffectId, sizeof(TUID));
    // The class id alone makes this a duplicate; the name and the other fields are empty.
    EXPECT_FALSE(factory->registerClass(&again, &createEffect));
    PClassInfo2 fresh{};
    fresh.cid[0] = 0x55;
    EXPECT_FALSE(factory->registerClass(&fresh, nullptr));
    // The cast selects one registerClass overload; a bare nullptr would fit more than one.
    EXPECT_FALSE(factory->registerClass(static_cast<const PClassInfo2*>(nullptr), &createEffect));
    // The refused registrations left no entry behind.
    EXPECT_EQ(factory->countClasses(), 3);
    EXPECT_TRUE(factory->isClassRegistered(kControllerId));
    EXPECT_FALSE(factory->isClassRegistered(kAbsentId));
    EXPECT_EQ(factory->setHostContext(nullptr), kNotImplemented);
}

// The local factory hides the fixture's member, which TearDown still releases. The count goes 1,
// 2, 1, 0, and gPluginFactory must stay set until it reaches 0. The pointer holds no reference of
// its own.
TEST_F(PluginFactory, DeletingTheModulesFactoryClearsItsPointer)
{
    CPluginFactory* factory = new CPluginFactory(PFactoryInfo{});
    gPluginFactory = factory;
    factory->addRef();
    factory->release();
    EXPECT_EQ(gPluginFactory, factory);
    factory->release();
    EXPECT_EQ(gPluginFactory, nullptr);

    // Another factory's deletion leaves it alone.
    CPluginFactory* kept = new CPluginFactory(PFactoryInfo{});
    gPluginFactory = kept;
    (new CPluginFactory(PFactoryInfo{}))->release();
    EXPECT_EQ(gPluginFactory, kept);
    // This last release also sets gPluginFactory back to null, so no later test finds a pointer to
    // a deleted factory.
    kept->release();
}
