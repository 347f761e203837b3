// queryInterface of every implementation class: each interface the class lists, and
// FUnknown, gives the object (as that interface) with one more reference; every other id
// gives kNoInterface, null and no reference; the last release deletes the object.

#include "SDK/PluginFactory.h"
#include "SDK/SingleComponentEffect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The name is what checkQueries matches against Answer::name, so both must be spelled the same.
struct KnownId
{
    const char* name;
    const uint8_t* iid;
};

// Every interface id of the layer, and one nobody implements.
constexpr uint8_t kUnknownId[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                    0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
// checkQueries asks for each id in this table and no others. An interface left out here is never
// tested, neither as answered nor as refused.
const KnownId kAllIds[] = {
    {"FUnknown", FUnknown::iid},
    {"IPluginBase", IPluginBase::iid},
    {"IBStream", IBStream::iid},
    {"IPluginFactory", IPluginFactory::iid},
    {"IPluginFactory2", IPluginFactory2::iid},
    {"IPluginFactory3", IPluginFactory3::iid},
    {"IAttributeList", IAttributeList::iid},
    {"IMessage", IMessage::iid},
    {"IConnectionPoint", IConnectionPoint::iid},
    {"IHostApplication", IHostApplication::iid},
    {"IComponentHandler", IComponentHandler::iid},
    {"IUnitHandler", IUnitHandler::iid},
    {"IParamValueQueue", IParamValueQueue::iid},
    {"IParameterChanges", IParameterChanges::iid},
    {"IEventList", IEventList::iid},
    {"IComponent", IComponent::iid},
    {"IAudioProcessor", IAudioProcessor::iid},
    {"IEditController", IEditController::iid},
    {"IEditController2", IEditController2::iid},
    {"IUnitInfo", IUnitInfo::iid},
    {"IInfoListener", ChannelContext::IInfoListener::iid},
    {"made-up id", kUnknownId},
};

// Sets a flag when deleted.
template <class Base>
class Probe : public Base
{
public:
    // The flag comes first and the rest is forwarded to Base, so one probe fits FObject without
    // arguments, Parameter with a title and tag, and CPluginFactory with its information.
    template <class... Arguments>
    explicit Probe(bool& deleted, Arguments&&... arguments)
        : Base(std::forward<Arguments>(arguments)...), mDeleted(deleted)
    {
    }
    // Runs when release() deletes the object through a base, because the destructor is virtual.
    ~Probe() override { mDeleted = true; }

private:
    // Only referred to: the flag must outlive the object, since it is written during deletion and
    // read afterwards.
    bool& mDeleted;
};

// The interfaces an object answers, each with the pointer expected for it.
struct Answer
{
    // Must match a name in kAllIds exactly. With a misspelt name the object would be expected to
    // refuse that interface, and the check would fail under its id.
    const char* name;
    void* expected;
};

// Asks the object for each known id and compares the result, the pointer and the reference count.
// An id with an entry in answers must be granted; one without an entry must be refused. The object
// ends with the count it started with, so the caller can go on to check the last release.
void checkQueries(FObject* object, const std::vector<Answer>& answers)
{
    for (const KnownId& id : kAllIds) {
        SCOPED_TRACE(id.name);
        // Stays null when the id isn't listed, which means that a refusal is expected.
        const Answer* answer = nullptr;
        for (const Answer& a : answers) {
            if (std::string(a.name) == id.name)
                answer = &a;
        }
        const uint32 before = object->getRefCount();
        // A non-null marker, so a refusal passes only if queryInterface itself writes null.
        void* found = reinterpret_cast<void*>(1);
        const tresult result = object->queryInterface(id.iid, &found);
        if (answer) {
            EXPECT_EQ(result, kResultOk);
            // With several bases, each interface can sit at its own address inside the object.
            // Comparing the exact address catches an answer that points to the wrong base.
            EXPECT_EQ(found, answer->expected);
            EXPECT_EQ(object->getRefCount(), before + 1);
            // Gives back the reference taken by the query. This relies on an interface pointer
            // also being usable as an FUnknown pointer at the same address.
            if (found)
                static_cast<FUnknown*>(found)->release();
        } else {
            EXPECT_EQ(result, kNoInterface);
            EXPECT_EQ(found, nullptr);
        }
        // Holds for both outcomes: a granted query was released above, and a refused one must not
        // have counted.
        EXPECT_EQ(object->getRefCount(), before);
    }
}

// Releases the creation reference and expects that to delete the object.
void expectLastReleaseDeletes(FObject* object, const bool& deleted)
{
    // A count other than 1 means that an earlier query was not balanced, and the release below
    // would then not be the last one.
    EXPECT_EQ(object->getRefCount(), 1u);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(object->release(), 0u);
    // Only the flag may be read now; the object no longer exists.
    EXPECT_TRUE(deleted);
}

} // namespace

// The base of the other classes: with no interfaces of its own, it must refuse all ids but one.
TEST(QueryInterface, FObjectAnswersOnlyFUnknown)
{
    bool deleted = false;
    auto* object = new Probe<FObject>(deleted);
    checkQueries(object, {{"FUnknown", static_cast<FUnknown*>(object)}});
    expectLastReleaseDeletes(object, deleted);
}

TEST(QueryInterface, ParameterAnswersOnlyFUnknown)
{
    bool deleted = false;
    auto* parameter = new Probe<Parameter>(deleted, u"Level", 3);
    checkQueries(parameter, {{"FUnknown", static_cast<FUnknown*>(static_cast<FObject*>(parameter))}});
    expectLastReleaseDeletes(parameter, deleted);
}

// FUnknown can be reached here through FObject and through each interface, so a direct cast would
// be ambiguous. The expected pointer is the one inside FObject, and the tests for the derived
// classes expect the same choice.
TEST(QueryInterface, ComponentBaseAnswersPluginBaseAndConnectionPoint)
{
    bool deleted = false;
    auto* object = new Probe<ComponentBase>(deleted);
    checkQueries(object, {
                             {"FUnknown", static_cast<FUnknown*>(static_cast<FObject*>(object))},
                             {"IPluginBase", static_cast<IPluginBase*>(object)},
                             {"IConnectionPoint", static_cast<IConnectionPoint*>(object)},
                         });
    expectLastReleaseDeletes(object, deleted);
}

// IPluginBase is a base of both ComponentBase and IEditController. The cast names the one inside
// ComponentBase as the expected answer.
TEST(QueryInterface, EditControllerAddsControllerInterfaces)
{
    bool deleted = false;
    auto* object = new Probe<EditController>(deleted);
    checkQueries(object, {
                             {"FUnknown", static_cast<FUnknown*>(static_cast<FObject*>(object))},
                             {"IPluginBase", static_cast<IPluginBase*>(static_cast<ComponentBase*>(object))},
                             {"IConnectionPoint", static_cast<IConnectionPoint*>(object)},
                             {"IEditController", static_cast<IEditController*>(object)},
                             {"IEditController2", static_cast<IEditController2*>(object)},
                         });
    expectLastReleaseDeletes(object, deleted);
}

// Here the expected IPluginBase is the one inside IComponent, not the one inside ComponentBase as
// for EditController. The addresses can differ, so a change in the order of queries between the
// class and its base could break this test.
TEST(QueryInterface, SingleComponentEffectAddsComponentAndProcessor)
{
    bool deleted = false;
    auto* object = new Probe<SingleComponentEffect>(deleted);
    checkQueries(object, {
                             {"FUnknown", static_cast<FUnknown*>(static_cast<FObject*>(object))},
                             {"IPluginBase", static_cast<IPluginBase*>(static_cast<IComponent*>(object))},
                             {"IConnectionPoint", static_cast<IConnectionPoint*>(object)},
                             {"IEditController", static_cast<IEditController*>(object)},
                             {"IEditController2", static_cast<IEditController2*>(object)},
                             {"IComponent", static_cast<IComponent*>(object)},
                             {"IAudioProcessor", static_cast<IAudioProcessor*>(object)},
                         });
    expectLastReleaseDeletes(object, deleted);
}

// The three interfaces extend one another, so a single IPluginFactory3 pointer is converted
// upwards for the two older ones.
TEST(QueryInterface, PluginFactoryAnswersAllThreeFactoryInterfaces)
{
    bool deleted = false;
    auto* factory = new Probe<CPluginFactory>(deleted, PFactoryInfo{});
    IPluginFactory3* asFactory = factory;
    checkQueries(factory, {
                              {"FUnknown", static_cast<FUnknown*>(static_cast<FObject*>(factory))},
                              {"IPluginFactory", static_cast<IPluginFactory*>(asFactory)},
                              {"IPluginFactory2", static_cast<IPluginFactory2*>(asFactory)},
                              {"IPluginFactory3", asFactory},
                          });
    expectLastReleaseDeletes(factory, deleted);
}

// The count runs 1 after creation, 2 and 3 after the two queries, 4 after addRef, then 3, 2, 1 and
// 0 through the releases.
TEST(QueryInterface, EveryBaseOfAnObjectSharesOneCount)
{
    // References taken through different interfaces of one object count together, and
    // the last release through any of them deletes it.
    bool deleted = false;
    auto* object = new Probe<SingleComponentEffect>(deleted);
    void* component = nullptr;
    void* controller = nullptr;
    ASSERT_EQ(object->queryInterface(IComponent::iid, &component), kResultOk);
    // Asked through IComponent and not through the object, to show that one interface leads to
    // another.
    ASSERT_EQ(static_cast<IComponent*>(component)->queryInterface(IEditController::iid, &controller), kResultOk);
    EXPECT_EQ(controller, static_cast<IEditController*>(object));
    EXPECT_EQ(static_cast<IEditController*>(controller)->addRef(), 4u);
    EXPECT_EQ(static_cast<IEditController*>(controller)->release(), 3u);
    // Gives up the creation reference while two interface pointers remain, so the object must live
    // on.
    EXPECT_EQ(object->release(), 2u);
    EXPECT_EQ(static_cast<IComponent*>(component)->release(), 1u);
    EXPECT_FALSE(deleted);
    // The last release goes through a different base than the one used at creation, and must still
    // delete the whole object.
    EXPECT_EQ(static_cast<IEditController*>(controller)->release(), 0u);
    EXPECT_TRUE(deleted);
}

// A null id still sets the output to null, and a null output is refused before a reference is
// taken that nobody could give back.
TEST(QueryInterface, NullArgumentsAreRefused)
{
    auto* object = new SingleComponentEffect;
    void* found = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->queryInterface(nullptr, &found), kInvalidArgument);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(object->queryInterface(IComponent::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(object->getRefCount(), 1u);
    object->release();
}

// Without askBase only the object's own class name counts; with it, the names of its bases count
// too. So "EditController" matches the effect only when bases are asked, and a null name gives
// false in place of a crash.
TEST(ClassNames, AnswerTheClassAndItsBases)
{
    auto* effect = new SingleComponentEffect;
    auto* parameter = new Parameter;
    struct Case
    {
        const char* name;
        // Borrowed: the table takes no reference, so both objects are released only after the last
        // check.
        FObject* object;
        const char* className;
        bool askBase;
        bool expected;
    };
    const Case cases[] = {
        {"effect's own", effect, "SingleComponentEffect", false, true},
        {"effect as controller", effect, "EditController", true, true},
        {"effect as component base", effect, "ComponentBase", true, true},
        {"effect as object", effect, "FObject", true, true},
        {"base without asking", effect, "EditController", false, false},
        {"unrelated class", effect, "Parameter", true, false},
        {"null name", effect, nullptr, true, false},
        {"parameter's own", parameter, "Parameter", false, true},
        {"parameter as object", parameter, "FObject", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object->isTypeOf(c.className, c.askBase), c.expected);
    }
    // Compared as characters, since equal class names need not share one address.
    EXPECT_STREQ(effect->isA(), "SingleComponentEffect");
    EXPECT_STREQ(parameter->isA(), "Parameter");
    effect->release();
    parameter->release();
}
