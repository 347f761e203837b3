/*
 * Exercises the command-line parser by comparing complete messages, converted values and printed
 * text. Most tests walk a table of cases. Whole command lines go through a Program fixture, whose
 * check() feeds the words in and turns the returned error list into a string, with "ok" for
 * success. Single conversions and the word wrapping are called directly on CArguments, without a
 * command line. The help tests capture stdout and hold a ProgramPath meanwhile, because the
 * printed program name comes from the process-wide bundle path.
 */
#include "Core/CArguments.h"

#include "Core/CErrorList.h"
#include "Core/CSystem.h"
#include "Platform/Bundle.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zek::CArgumentDef;
using zek::CArguments;
using zek::CArgumentValue;
using zek::CErrorList;
using zek::CString;
using zek::CStringArray;
using zek::CSystem;
using zek::test::utf8;

namespace {

// Line 0 of a list, or "ok" for success; releases the list.
std::string messageOf(CErrorList* error)
{
    if (!error)
        return "ok";
    // The text is copied into a string before the release, since the list may not be read after
    // it.
    std::string message = utf8(error->line(0));
    CErrorList::release(error);
    return message;
}

// A program with one required argument "in" and options of several types:
//   -o/--out text (default "def"), -f/--flag bool, -n/--count int, -d/--level double.
struct Program
{
    // Must stay the first member: the initialisers below call into it, and members are initialised
    // in declaration order. The tests read results through the returned pointers after check(), so
    // a definition has to stay where it is while further options are added.
    CArguments args{"Packs things.", "Jan 02 2025"};
    CArgumentDef* in = args.addRequired("in", CArgumentDef::kText, "The input.");
    CArgumentDef* out = args.addOption('o', "out", CArgumentDef::kText, "def", "-o, --out: the output.");
    CArgumentDef* flag = args.addOption('f', "flag", CArgumentDef::kBool, "false", "-f, --flag: a switch.");
    CArgumentDef* count = args.addOption('n', "count", CArgumentDef::kInteger, "0", "-n, --count: a count.");
    CArgumentDef* level = args.addOption('d', "level", CArgumentDef::kDouble, "0.5", "-d, --level: a level.");

    // Runs one command line. The list holds only the arguments, without a program name, so the
    // first word given here is position 1 in the messages.
    std::string check(const std::vector<const char*>& words)
    {
        CStringArray list;
        for (const char* w : words)
            list.add(w);
        args.setWords(list);
        return messageOf(args.check());
    }
    // Reads the list as check() leaves it: option words and their separate values are gone and
    // only the positional words remain. After {"-o", "out", "in"} it gives {"in"}.
    std::vector<std::string> words()
    {
        std::vector<std::string> result;
        for (int i = 0; i < args.words().count(); ++i)
            result.push_back(utf8(args.words()[i]));
        return result;
    }
};

// Points the bundle path at a program file while it lives (the help shows its name).
class ProgramPath
{
public:
    // Whether a path had been found is noted first, because reset() discards the current one. The
    // override has to be set before initBundlePaths(), which computes the paths from it.
    explicit ProgramPath(const char* path)
    {
        mWasFound = !CSystem::bundlePath().isEmpty();
        zek::platform::setBundlePathOverride(path);
        reset();
        CSystem::initBundlePaths();
    }
    ~ProgramPath()
    {
        // The override goes first, so that the paths computed below are the real ones again. If
        // none had been found before, they are left as reset() makes them.
        zek::platform::setBundlePathOverride(nullptr);
        reset();
        if (mWasFound)
            CSystem::initBundlePaths();
    }

private:
    // Each release is paired with a construct, so both process-wide strings are live objects again
    // on return and carry nothing over from the former path.
    static void reset()
    {
        CSystem::releaseBundleFolder();
        CSystem::constructBundleFolder();
        CSystem::releaseBundlePath();
        CSystem::constructBundlePath();
    }
    bool mWasFound = false;
};

} // namespace

// Covers the accepted spellings of options and the message for each kind of mistake, one command
// line per case.
TEST(Arguments, CheckCommandLines)
{
    // The fields after message are the expected results. They count only when message is "ok"; the
    // failing cases fill them with placeholders that the loop never compares.
    struct Case { const char* name; std::vector<const char*> words; const char* message; const char* in;
                  const char* out; bool flag; int count; double level; };
    // Positions count an option and its separate value word as one: in {"-o", "a", "in", "-o",
    // "b"} the second -o is at 3. A short option that needs a value takes the next word even when
    // it starts with a dash, so "-n", "-12" gives -12. A boolean never does, so "-f", "yes" leaves
    // "yes" as the positional word. A repeated option is reported under the name used first but at
    // the position of the second use: "--out=a", "-ob" names "out" at 2.
    const Case cases[] = {
        {"value as next word",  {"-o", "out", "in"},     "ok", "in",   "out", false, 0, 0.5},
        {"value attached",      {"in", "-oout"},         "ok", "in",   "out", false, 0, 0.5},
        {"long name",           {"--out=x", "in"},       "ok", "in",   "x",   false, 0, 0.5},
        {"long name, blanks",   {" --out = v ", " in "}, "ok", "in",   "v",   false, 0, 0.5},
        {"empty long value",    {"--out=", "in"},        "ok", "in",   "",    false, 0, 0.5},
        {"defaults",            {"in"},                  "ok", "in",   "def", false, 0, 0.5},
        {"boolean long",        {"--flag", "in"},        "ok", "in",   "def", true,  0, 0.5},
        {"boolean short",       {"in", "-f"},            "ok", "in",   "def", true,  0, 0.5},
        {"boolean value",       {"--flag=FALSE", "in"},  "ok", "in",   "def", false, 0, 0.5},
        {"boolean number",      {"--flag=0.7", "in"},    "ok", "in",   "def", true,  0, 0.5},
        {"next word stays",     {"-f", "yes"},           "ok", "yes",  "def", true,  0, 0.5},
        {"integer",             {"-n", "-12", "in"},     "ok", "in",   "def", false, -12, 0.5},
        {"hexadecimal",         {"--count=0x1F", "in"},  "ok", "in",   "def", false, 31, 0.5},
        {"double with comma",   {"-d1,25", "in"},        "ok", "in",   "def", false, 0, 1.25},
        {"empty word is positional", {""},               "ok", "",     "def", false, 0, 0.5},
        {"two values",          {"--out=x=y", "in"},
            "No argument value specified in \"--out=x=y\" at command line position 1.", "", "", false, 0, 0},
        {"long without value",  {"in", "--out"},
            "No argument value specified in \"--out\" at command line position 2.", "", "", false, 0, 0},
        {"short at the end",    {"in", "-o"},
            "No argument value specified in \"-o\" at command line position 2.", "", "", false, 0, 0},
        {"boolean with value",  {"-fyes"},
            "Unexpected argument value specified in \"-fyes\" at command line position 1.", "", "", false, 0, 0},
        {"short name as long",  {"--o=x"},
            "Invalid argument name in \"--o=x\" specified at command line position 1.", "", "", false, 0, 0},
        {"required name",       {"x", "--in=y"},
            "Invalid argument name in \"--in=y\" specified at command line position 2.", "", "", false, 0, 0},
        {"unknown short",       {"-z"},
            "Invalid argument name in \"-z\" specified at command line position 1.", "", "", false, 0, 0},
        {"unknown long",        {"--zz"},
            "Invalid argument name in \"--zz\" specified at command line position 1.", "", "", false, 0, 0},
        {"no long name",        {"--=x"},
            "Invalid argument name in \"--=x\" specified at command line position 1.", "", "", false, 0, 0},
        {"lone dash",           {"in", "-"},
            "Invalid argument \"-\" specified at command line position 2.", "", "", false, 0, 0},
        {"given twice",         {"-o", "a", "in", "-o", "b"},
            "Redefining argument \"o\"'s value at command line position 3 is not allowed.", "", "", false, 0, 0},
        {"twice, long first",   {"--out=a", "-ob"},
            "Redefining argument \"out\"'s value at command line position 2 is not allowed.", "", "", false, 0, 0},
        {"too many",            {"a", "-o", "x", "b"},
            "Too many arguments specified in the command line at position 3.", "", "", false, 0, 0},
        {"not enough",          {"-o", "x"},
            "Not enough required arguments specified in the command line.", "", "", false, 0, 0},
        {"bad boolean",         {"in", "--flag=maybe"},
            "Invalid argument \"flag\"'s boolean value \"maybe\" specified at the command line position 2.",
            "", "", false, 0, 0},
        {"bad integer",         {"in", "-n", "12a"},
            "Invalid argument \"n\"'s integer value \"12a\" specified at the command line position 2.",
            "", "", false, 0, 0},
        {"bad double",          {"--level=x", "in"},
            "Invalid argument \"level\"'s floating point value \"x\" specified at the command line position 1.",
            "", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Program for each case keeps the values and positions of one command line out of
        // the next.
        Program p;
        // An ASSERT here leaves the whole test at the first wrong message, so the value checks
        // below never run on a command line that was not parsed as expected.
        ASSERT_EQ(p.check(c.words), c.message);
        if (std::string(c.message) != "ok")
            continue;
        EXPECT_EQ(p.words(), std::vector<std::string>{c.in});
        // An option that was not given still has a value: its default text, converted to its type.
        // That is why "def", false, 0 and 0.5 are expected in cases that do not mention the
        // option.
        EXPECT_EQ(utf8(p.out->valueText), c.out);
        EXPECT_EQ(p.flag->optionValue.boolValue, c.flag);
        EXPECT_EQ(p.count->optionValue.intValue, c.count);
        EXPECT_DOUBLE_EQ(p.level->optionValue.doubleValue, c.level);
    }
}

TEST(Arguments, PositionsAndNamesOfTheLastCheck)
{
    // Here "-o" with its "x" is position 1, "--flag" is 2 and "in" is 3, although "in" is the
    // fourth word.
    Program p;
    // The separate value word is not counted.
    ASSERT_EQ(p.check({"-o", "x", "--flag", "in"}), "ok");
    EXPECT_EQ(p.in->requiredPosition, 3);
    EXPECT_EQ(p.out->optionPosition, 1);
    // The name is kept as it was typed, without dashes: "o" for -o but "flag" for --flag. The
    // messages quote this name.
    EXPECT_EQ(utf8(p.out->usedName), "o");
    EXPECT_EQ(p.flag->optionPosition, 2);
    EXPECT_EQ(utf8(p.flag->usedName), "flag");
    // -1 and an empty name mark an option that was not given. Its value alone cannot tell, since
    // the default fills it.
    EXPECT_EQ(p.count->optionPosition, -1);
    EXPECT_TRUE(p.count->usedName.isEmpty());
}

// Required arguments are converted inside the word list itself, so the program reads the corrected
// text from words() by the definition's index.
TEST(Arguments, ConvertsRequiredArgumentsInPlace)
{
    CArguments args;
    CArgumentDef* folder = args.addRequired("folder", CArgumentDef::kFolder, "");
    CArgumentDef* file = args.addRequired("file", CArgumentDef::kFileName, "");
    CArgumentDef* number = args.addRequired("number", CArgumentDef::kInteger, "");
    CStringArray words;
    words.add("a\\b");
    words.add("c\\d.txt");
    words.add("42");
    args.setWords(words);
    ASSERT_EQ(messageOf(args.check()), "ok");
    // Backslashes become slashes, and a folder also gets a closing slash, so a file name can be
    // appended to it directly.
    EXPECT_EQ(utf8(args.words()[folder->index]), "a/b/");
    EXPECT_EQ(utf8(args.words()[file->index]), "c/d.txt");
    // Numbers of required arguments are in requiredValue; those of options are in optionValue.
    EXPECT_EQ(number->requiredValue.intValue, 42);

    // A failing conversion names the argument and its position.
    CArguments bad;
    // The position in the message counts options too: "-f" is 1, "x" is 2 and "dir/" is 3,
    // although "dir/" is only the second required argument.
    bad.addRequired("first", CArgumentDef::kText, "");
    bad.addRequired("file", CArgumentDef::kFileName, "");
    CStringArray badWords;
    badWords.add("-f");
    bad.addOption('f', "", CArgumentDef::kBool, "false", "");
    badWords.add("x");
    badWords.add("dir/");
    bad.setWords(badWords);
    EXPECT_EQ(messageOf(bad.check()),
              "File name argument \"file\" specified at the command line position 3 cannot end with a slash.");
}

// Converts single texts. The name "arg" and position 4 are passed in only to appear in the
// messages.
TEST(Arguments, ParseArgValue)
{
    // The after text is compared for failing cases too, because the text is changed in place
    // before some of the checks.
    struct Case { const char* name; int32_t type; const char* text; const char* message; const char* after; };
    // "a\" fails for its closing slash yet comes back as "a/", so slashes are converted before the
    // ending is tested. Control characters are refused up to code 30, while 31 passes. An empty
    // folder stays empty and gets no slash, which would turn it into the root folder. The literals
    // with \x1E and \x1F are split because a following b would be read as another hex digit.
    const Case cases[] = {
        {"file name",            CArgumentDef::kFileName,          "a\\b.txt", "ok", "a/b.txt"},
        {"empty file name",      CArgumentDef::kFileName,          "",
            "File name argument \"arg\" specified at the command line position 4 cannot be empty.", ""},
        {"file ends in slash",   CArgumentDef::kFileName,          "a/",
            "File name argument \"arg\" specified at the command line position 4 cannot end with a slash.", "a/"},
        {"backslash at the end", CArgumentDef::kFileName,          "a\\",
            "File name argument \"arg\" specified at the command line position 4 cannot end with a slash.", "a/"},
        {"control character",    CArgumentDef::kFileName,          "a\x1E" "b",
            "Argument \"arg\" specified at the command line position 4 contains unallowed characters.", "a\x1E" "b"},
        {"code 31 passes",       CArgumentDef::kFileName,          "a\x1F" "b", "ok", "a\x1F" "b"},
        {"file or nothing",      CArgumentDef::kFileNameOrNothing, "",         "ok", ""},
        {"file or nothing slash", CArgumentDef::kFileNameOrNothing, "x/",
            "File name argument \"arg\" specified at the command line position 4 cannot end with a slash.", "x/"},
        {"folder",               CArgumentDef::kFolder,            "a\\b",     "ok", "a/b/"},
        {"folder with slash",    CArgumentDef::kFolder,            "a/",       "ok", "a/"},
        {"empty folder",         CArgumentDef::kFolder,            "",         "ok", ""},
        {"folder control char",  CArgumentDef::kFolder,            "\t",
            "Argument \"arg\" specified at the command line position 4 contains unallowed characters.", "\t"},
        {"identifier",           CArgumentDef::kIdentifier,        "_x1",      "ok", "_x1"},
        {"empty identifier",     CArgumentDef::kIdentifier,        "",
            "Argument \"arg\" specified at the command line position 4 contains an empty C identifier.", ""},
        {"identifier digit",     CArgumentDef::kIdentifier,        "1x",
            "C identifier \"1x\" specified in the \"arg\" argument at the command line position 4 cannot begin "
            "with a non-alpha character.", "1x"},
        {"identifier dash",      CArgumentDef::kIdentifier,        "x-1",
            "C identifier \"x-1\" specified in the \"arg\" argument at the command line position 4 contains "
            "unallowed character(s).", "x-1"},
        {"text untouched",       CArgumentDef::kText,              "a\\b\x01", "ok", "a\\b\x01"},
        {"unknown type",         9,                                "a\\b",     "ok", "a\\b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArgumentValue slot{};
        CString text(c.text);
        EXPECT_EQ(messageOf(CArguments::parseArgValue(slot, text, c.type, "arg", 4)), c.message);
        EXPECT_EQ(utf8(text), c.after);
    }
}

// Checks which slot member each numeric type fills, and what is left there when the text is not a
// number.
TEST(Arguments, ParseArgValueNumbers)
{
    struct Case { const char* name; int32_t type; const char* text; bool ok; double value; };
    const Case cases[] = {
        {"true",              CArgumentDef::kBool,    "TRUE",  true,  1},
        {"false",             CArgumentDef::kBool,    "0",     true,  0},
        {"half is true",      CArgumentDef::kBool,    "0.5",   true,  1},
        {"bad bool",          CArgumentDef::kBool,    "yes",   false, 0},
        {"int",               CArgumentDef::kInteger, "-7",    true,  -7},
        {"hash hex",          CArgumentDef::kInteger, "#ff",   true,  255},
        {"bad int",           CArgumentDef::kInteger, "1.5",   false, 0},
        {"double",            CArgumentDef::kDouble,  "2.5e2", true,  250},
        {"bad double is 0",   CArgumentDef::kDouble,  "3.5x",  false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArgumentValue slot;
        // No case expects 99, so a matching result must have been written by the call. This
        // matters most for "3.5x", where the call fails but must still set the double to 0.
        slot.doubleValue = 99.0;
        slot.intValue = 99;
        CString text(c.text);
        CErrorList* error = CArguments::parseArgValue(slot, text, c.type, "arg", 1);
        EXPECT_EQ(error == nullptr, c.ok);
        // Also reached with null, in the cases that succeed.
        CErrorList::release(error);
        if (c.type == CArgumentDef::kBool && c.ok) {
            EXPECT_EQ(slot.boolValue, c.value != 0);
        } else if (c.type == CArgumentDef::kInteger && c.ok) {
            EXPECT_EQ(slot.intValue, int32_t(c.value));
        } else if (c.type == CArgumentDef::kDouble) {
            // Compared without regard to ok, unlike the two branches above: a failed double has a
            // defined result of 0, while nothing is expected of a failed boolean or integer.
            EXPECT_EQ(slot.doubleValue, c.value);
        }
        EXPECT_EQ(utf8(text), c.text); // only file and folder texts change
    }
}

// The sign of the column carries state between calls: its size is the number of columns used, and
// a negative value says the last word ended a sentence, so the next gap is two blanks instead of
// one.
TEST(Arguments, PrintWrapped)
{
    const std::string eighty(80, 'w');
    struct Case { const char* name; int32_t column; std::string word; bool indent; std::string printed; int32_t after; };
    // From -4, "x" ends at 4 + 2 + 1 = 7. From 75, "abc" ends at 75 + 1 + 3 = 79 and fits, while
    // "abcd" would reach 80 and wraps. From -77, "a" wraps only because of the double gap: 77 + 2
    // + 1 = 80. The indent adds two blanks after a wrap and nothing otherwise, so "ab." from 78
    // ends at 2 + 3 = 5, negated for the full stop. An empty word prints no gap and keeps the
    // column.
    const Case cases[] = {
        {"line start",          0,   "abc",  false, "abc",          3},
        {"inside a line",       3,   "de",   false, " de",          6},
        {"after a sentence",    -4,  "x",    false, "  x",          7},
        {"sentence end",        2,   "end.", false, " end.",        -7},
        {"fits up to 79",       75,  "abc",  false, " abc",         79},
        {"reaching 80 wraps",   75,  "abcd", false, "\nabcd",       4},
        {"wrap with indent",    78,  "ab",   true,  "\n  ab",       4},
        {"no wrap, no indent",  10,  "ab",   true,  " ab",          13},
        {"sentence gap wraps",  -77, "a",    false, "\na",          1},
        {"wrapped sentence",    78,  "ab.",  true,  "\n  ab.",      -5},
        {"long word wraps",     0,   eighty, false, "\n" + eighty,  0},
        {"empty word",          5,   "",     false, "",             5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the call updates the column through a reference and the cases are const.
        int32_t column = c.column;
        testing::internal::CaptureStdout();
        CArguments::printWrapped(c.word.c_str(), column, c.indent);
        // Reading the output also ends the capture, which has to happen before the next case
        // starts another.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(column, c.after);
    }
}

TEST(Arguments, PrintParagraphWrapsAt80)
{
    // 9 words of 9 characters: eight fit in 8 * 9 + 7 = 79 columns, the ninth wraps.
    std::string text;
    // The words are two blanks apart in the text but one apart in the expected line: gaps are made
    // anew when printing, not copied.
    for (int i = 0; i < 9; ++i)
        text += std::string(i == 0 ? "" : "  ") + "abcdefgh" + char('1' + i);
    testing::internal::CaptureStdout();
    CArguments::printParagraph(text.c_str(), true, true);
    const std::string line = "abcdefgh1 abcdefgh2 abcdefgh3 abcdefgh4 abcdefgh5 abcdefgh6 abcdefgh7 abcdefgh8";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line + "\n  abcdefgh9\n\n");
}

// A help request is answered inside check(), which prints the text and then returns an error list,
// so that the caller stops as it would after a mistake.
TEST(Arguments, HelpAsked)
{
    // Only the last part of the program's path is shown: "tool" for /opt/bin/tool.
    const char* const expectedHeader =
        "tool (Jan 02 2025) Copyright (c) 2025 Quenlar\n\n"
        "Usage: tool <in> [options]\n\n"
        "Packs things.\n\n";
    // The -h entry is not among Program's options; CArguments supplies it and lists it first. The
    // others follow in the order they were added.
    const char* const expectedFull =
        "* Required argument:\n"
        "The input.\n"
        "\n"
        "* Optional arguments (can be defined anywhere in the command line):\n"
        "-h, --help: prints this help text.\n"
        "-o, --out: the output.\n"
        "-f, --flag: a switch.\n"
        "-n, --count: a count.\n"
        "-d, --level: a level.\n";
    // Has to outlive the checks below, which print the program name.
    ProgramPath path("/opt/bin/tool");

    struct Case { const char* name; std::vector<const char*> words; std::string printed; };
    // "--help" wins even when the required argument is present. An empty command line gets the
    // header and a hint, not the message about missing arguments.
    const Case cases[] = {
        {"short name",      {"-h"},            std::string(expectedHeader) + expectedFull},
        {"long name",       {"in", "--help"},  std::string(expectedHeader) + expectedFull},
        {"no words",        {},                std::string(expectedHeader) +
                                               "Please specify --help or -h to get the command line information.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        testing::internal::CaptureStdout();
        const std::string message = p.check(c.words);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(message, ""); // fails, with nothing more to say
    }
}

// The built-in help option counts as the first one, so the usage line mentions options only when
// the program adds its own.
TEST(Arguments, UsageShowsOptionsFromTwoOn)
{
    ProgramPath path("tool");
    CArguments args("", "Jan 02 2025");
    args.addRequired("a", CArgumentDef::kText, "");
    args.addRequired("b", CArgumentDef::kText, "");
    testing::internal::CaptureStdout();
    // With false the output stops after the description, without the argument list. The empty
    // description still keeps its own line ends, hence four in a row at the end.
    args.printHelp(false);
    // Only the help option: no "[options]".
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tool (Jan 02 2025) Copyright (c) 2025 Quenlar\n\nUsage: tool <a> <b>\n\n\n\n");
}
