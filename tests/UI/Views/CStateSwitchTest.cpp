// The state switch: the 'if' grammar as a table (what it builds, and each error), the
// declaration errors, evaluation with rounding half away from zero, records applied in
// order or the merged default, and the template swap of the targets.
//
// Bridges here have no audio side: their UI parameters read 0, so conditions over them
// are fixed; values that change come from the switch's own UI parameter without bridge
// (the "*simple-value*" default bridge), set through its "shared-attribute-value".

#include "ViewTestSupport.h"

#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/UIParamClassTable.h"
#include "UI/Views/CStateSwitch.h"
#include "support/EmbeddedDocuments.h"
#include "support/RecordingConsole.h"
#include "tools/markupc/MarkupCompiler.h"

using namespace zek;
using namespace zek::test;

namespace {

using Strings = std::vector<std::string>;

class StateSwitch : public ViewWindowTest
{
protected:
    void SetUp() override
    {
        ViewWindowTest::SetUp();
        registerClassTableOnce(uiParamClassTable());
        ASSERT_EQ(load("<ui:param-bridge name='a'/><ui:param-bridge name='b'/><ui:param-bridge name='c'/>"
                       "<test:plain name='box'/><test:plain name='box2'/>"
                       "<template name='test:red' class='test:plain' colour='red'/>"
                       "<template name='test:blue' class='test:plain' colour='blue'/>"),
                  "");
        console.forget();
    }

    // Compiles markup and loads it under "ui"; the error text.
    std::string load(const std::string& content)
    {
        markupc::MarkupCompileResult result = markupc::compileMarkup("<ui>" + content + "</ui>");
        if (!result.ok())
            return "markup: " + result.error;
        const std::string name = "StateSwitch" + std::to_string(documents.count()) + ".xml";
        documents.embed(name, result.bytes);
        return takeMessage(ui->loadXMLData(CString(name.c_str()), false));
    }

    // A switch "ui.<name>" with its attributes and children as markup; the error text.
    std::string makeSwitch(const std::string& name, const std::string& attributes, const std::string& children)
    {
        return load("<ui:state-switch name='" + name + "' " + attributes + ">" + children + "</ui:state-switch>");
    }
    CStateSwitch* switchNamed(const std::string& name)
    {
        return dynamic_cast<CStateSwitch*>(ui->findChild(CString(name.c_str())));
    }
    // The switch's UI parameter without bridge takes a value.
    std::string setSimple(CStateSwitch* s, const char* value)
    {
        CUIParam* param = s->uiParamFor(CString(CStateSwitch::kSimpleValue));
        if (!param)
            return "no simple UI parameter";
        return takeMessage(param->setAttribute(CString("shared-attribute-value"), CString(value), true));
    }
    std::string attr(const char* path, const char* name)
    {
        CObject* object = ui->findObject(CString(path));
        return object ? utf8(object->getAttrString(name)) : "(none)";
    }

    // "bridge[element]=v,v" ("!=" when negated), "&" between conditions, "|" between groups.
    static std::string expressionText(const CStateSwitch::CStateRecord& record)
    {
        std::string text;
        for (int g = 0; g < record.expression.count(); ++g) {
            text += g ? "|" : "";
            const CStateSwitch::CConditionGroup& group = *record.expression[g];
            for (int c = 0; c < group.count(); ++c) {
                const CStateSwitch::CStateCondition& condition = *group[c];
                text += (c ? "&" : "") + utf8(condition.bridgeName) + "[" + std::to_string(condition.element) + "]" +
                        (condition.isNegated ? "!=" : "=");
                for (int v = 0; v < condition.values.count(); ++v)
                    text += (v ? "," : "") + std::to_string(condition.values[v]);
            }
        }
        return text;
    }
    static std::string escaped(const std::string& text)
    {
        std::string out;
        for (char ch : text)
            out += ch == '&' ? std::string("&amp;") : std::string(1, ch);
        return out;
    }

    CEmbeddedDocuments documents;
    CRecordingConsole console;
};

const char* const kSimpleParam =
    "<ui:ui-param name='value' is-simple-attr='true' simple-min-value='-10' simple-max-value='10'/>";

} // namespace

TEST_F(StateSwitch, IfGrammar)
{
    struct Case
    {
        const char* name;
        const char* switchAttributes;
        const char* text;
        const char* built;  // the expression, or "" for an error
        const char* error;  // part of the error text
    };
    const Case cases[] = {
        {"default bridge values",      "is-simple-value='true'", "1 2",                   "*simple-value*[0]=1,2", ""},
        {"negated default",            "is-simple-value='true'", "!0",                    "*simple-value*[0]!=0",  ""},
        {"element, negated bridge",    "",                       "ui.a[2]!=1 3",          "ui.a[2]!=1,3",          ""},
        {"groups and conditions",      "",                       "ui.a=1&ui.b=0|ui.c=3",  "ui.a[0]=1&ui.b[0]=0|ui.c[0]=3", ""},
        {"negated in both places",     "",                       "ui.a!=!1",              "ui.a[0]!=1",            ""},
        {"hexadecimal",                "",                       "ui.a[0x3]=0x10",        "ui.a[3]=16",            ""},
        {"== reads as =",              "",                       "ui.a==1",               "ui.a[0]=1",             ""},
        {"empty parts skipped",        "",                       "|ui.a=1 ||& ui.b=-2",   "ui.a[0]=1|ui.b[0]=-2",  ""},
        {"blanks trimmed",             "",                       " ui.a [1] = 1  2 ",     "ui.a[1]=1,2",           ""},
        {"bridge attribute default",   "bridge='ui.b'",          "4",                     "ui.b[0]=4",             ""},
        {"no group",                   "",                       "||",   "", "Condition group list cannot be empty: '||'"},
        {"no condition",               "",                       "&|ui.a=1", "", "Condition list cannot be empty: '&'"},
        {"three parts",                "",                       "ui.a=1=2", "", "Invalid 'if' attribute syntax."},
        {"no default bridge",          "",                       "1",        "", "Default bridge name is not set."},
        {"a= without default",         "",                       "ui.a=",    "", "Default bridge name is not set."},
        {"a= with default",            "is-simple-value='true'", "ui.a=",    "", "Invalid integer value 'ui.a'"},
        {"no value",                   "",                       "ui.a=!",   "", "Value list cannot be empty: 'ui.a=!'"},
        {"! inside the list",          "",                       "ui.a=1 !2", "", "The '!' sign is only allowed before the list of values: '1 !2'"},
        {"not an integer",             "",                       "ui.a=1.5", "", "Invalid integer value '1.5'"},
        {"unknown bridge",             "",                       "ui.nowhere=1", "", "Unable to find object"},
        {"not a bridge",               "",                       "ui.box=1", "", "Incompatible type of object"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "s" + std::to_string(n++);
        const std::string error =
            makeSwitch(name, c.switchAttributes,
                       std::string(kSimpleParam) + "<ui:state-data if='" + escaped(c.text) +
                           "' state-target='ui.box' state-attrs='mark' mark='x'/>");
        if (*c.built == 0) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, "");
        CStateSwitch* s = switchNamed(name);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->records().count(), 1);
        EXPECT_EQ(expressionText(*s->records()[0]), c.built);
    }
}

TEST_F(StateSwitch, DeclarationErrors)
{
    struct Case
    {
        const char* name;
        const char* declaration;
        const char* error;
    };
    const Case cases[] = {
        {"nothing to apply", "<ui:state-data name='d' if='ui.a=1'/>", "Both state-attrs and state-tag are empty in ui."},
        {"reserved name",    "<ui:state-data name='d' state-attrs='mark if' mark='x'/>",
         "Reserved attribute name specified in state-attrs in ui."},
        {"full-name",        "<ui:state-data name='d' state-attrs='full-name'/>", "Reserved attribute name"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = makeSwitch("e" + std::to_string(n++), "", c.declaration);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The value is rounded half away from zero before it is compared: 1.5 is 2, -1.5 is -2.
TEST_F(StateSwitch, ValuesAreRoundedHalfAwayFromZero)
{
    ASSERT_EQ(makeSwitch("s", "is-simple-value='true'",
                         std::string(kSimpleParam) +
                             "<ui:state-data state-target='ui.box' state-attrs='mark' mark='none'/>"
                             "<ui:state-data if='2' state-target='ui.box' state-attrs='mark' mark='two'/>"
                             "<ui:state-data if='-2' state-target='ui.box' state-attrs='mark' mark='minus two'/>"
                             "<ui:state-data if='1' state-target='ui.box' state-attrs='mark' mark='one'/>"),
              "");
    CStateSwitch* s = switchNamed("s");
    ASSERT_NE(s, nullptr);
    struct Case
    {
        const char* value;
        const char* mark;
    };
    const Case cases[] = {
        {"1.5",   "two"},  {"-1.5", "minus two"}, {"1.4999", "one"}, {"2.4999", "two"},
        {"-1.4999", "none"}, {"0.5", "one"},      {"-0.5",  "none"},  {"2.5",   "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(setSimple(s, c.value), "");
        EXPECT_EQ(attr("ui.box", "mark"), c.mark);
    }
}

// Every declaration that holds is applied in order (the later wins where they overlap);
// when none holds the unconditional declarations, merged, are applied.
TEST_F(StateSwitch, RecordsApplyInOrderOrTheMergedDefault)
{
    ASSERT_EQ(makeSwitch("s", "is-simple-value='true'",
                         std::string(kSimpleParam) +
                             "<ui:state-data state-target='ui.box' state-attrs='mark size' mark='default' size='1'/>"
                             "<test:plain name='group'>"
                             "<ui:state-data state-target='ui.box' state-attrs='size' size='2'/>"
                             "</test:plain>"
                             "<ui:state-data if='3 4' state-target='ui.box ui.box2' state-attrs='mark' mark='first'/>"
                             "<ui:state-data if='!0 1 2' state-target='ui.box' state-attrs='mark size' mark='second' "
                             "size='9'/>"
                             "<ui:state-data if='4' state-target='' state-attrs='mark' mark='nowhere'/>"),
              "");
    CStateSwitch* s = switchNamed("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->records().count(), 3);
    // At 0 only the default holds; the nested declaration was merged into it.
    EXPECT_EQ(attr("ui.box", "mark"), "default");
    EXPECT_EQ(attr("ui.box", "size"), "2");

    ASSERT_EQ(setSimple(s, "3"), "");
    EXPECT_EQ(attr("ui.box", "mark"), "second");
    EXPECT_EQ(attr("ui.box2", "mark"), "first");
    EXPECT_EQ(attr("ui.box", "size"), "9");

    ASSERT_EQ(takeMessage(ui->findChild(CString("box"))->setAttribute(CString("size"), CString("0"), true)), "");
    ASSERT_EQ(setSimple(s, "1"), "");
    EXPECT_EQ(attr("ui.box", "mark"), "default");
    EXPECT_EQ(attr("ui.box", "size"), "2");
}

// A switch without unconditional declarations changes nothing when no condition holds;
// a bridge written by another path than its full name has no UI parameter at
// evaluation: the line is logged and the condition counts as held.
TEST_F(StateSwitch, ConditionsWithoutAUIParameterHold)
{
    ASSERT_EQ(makeSwitch("s", "", "<ui:state-data if='ui.a=5' state-target='ui.box' state-attrs='mark' mark='five'/>"),
              "");
    EXPECT_EQ(attr("ui.box", "mark"), "");
    console.forget();
    ASSERT_EQ(makeSwitch("t", "", "<ui:state-data if='/ui.a=5' state-target='ui.box' state-attrs='mark' mark='held'/>"),
              "");
    EXPECT_EQ(attr("ui.box", "mark"), "held");
    const Strings lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "No UIParam for /ui.a // ui.t"), lines.end());
}

// "state-tag" replaces each target by a new object of the template under the same owner
// and name, once per change of tag; the attributes are applied after the swap.
TEST_F(StateSwitch, StateTagsSwapTheTargetsOnce)
{
    ASSERT_EQ(makeSwitch("s", "is-simple-value='true' target='ui.box ui.missing'",
                         std::string(kSimpleParam) +
                             "<ui:state-data state-tag='test:red' state-target='ui.box' state-attrs='mark' mark='r'/>"
                             "<ui:state-data if='1 2' state-tag='test:blue'/>"
                             "<ui:state-data if='2' state-target='ui.box2' state-attrs='mark' mark='two'/>"),
              "");
    CStateSwitch* s = switchNamed("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(utf8(s->currentStateTag()), "test:red");
    EXPECT_EQ(attr("ui.box", "colour"), "red");
    EXPECT_EQ(attr("ui.box", "mark"), "r");
    // The missing target is skipped with the reference's lines.
    const Strings lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "NULL pointer usage detected!"), lines.end());

    ASSERT_EQ(setSimple(s, "1"), "");
    EXPECT_EQ(utf8(s->currentStateTag()), "test:blue");
    EXPECT_EQ(attr("ui.box", "colour"), "blue");
    EXPECT_EQ(attr("ui.box", "mark"), "");

    // The same tag again: the object in place stays.
    ASSERT_EQ(takeMessage(ui->findChild(CString("box"))->setAttribute(CString("mark"), CString("kept"), true)), "");
    ASSERT_EQ(setSimple(s, "2"), "");
    EXPECT_EQ(attr("ui.box", "mark"), "kept");
    EXPECT_EQ(attr("ui.box2", "mark"), "two");

    // Back to the default: red again, a new object.
    ASSERT_EQ(setSimple(s, "0"), "");
    EXPECT_EQ(attr("ui.box", "colour"), "red");
    EXPECT_EQ(attr("ui.box", "mark"), "r");
}

// A failure while an update applies (a target that is gone) comes back to the UI
// parameter's caller.
TEST_F(StateSwitch, UpdateErrorsReachTheCaller)
{
    ASSERT_EQ(makeSwitch("s", "is-simple-value='true'",
                         std::string(kSimpleParam) +
                             "<ui:state-data if='1' state-target='ui.box2' state-attrs='mark' mark='one'/>"),
              "");
    CStateSwitch* s = switchNamed("s");
    ASSERT_NE(s, nullptr);
    CObject::destroy(ui->findChild(CString("box2")));
    EXPECT_NE(setSimple(s, "1").find("Unable to find object"), std::string::npos);
}
