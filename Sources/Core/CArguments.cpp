/*
 * Parses a command line into typed argument records and prints the matching help text. Arguments
 * are declared first with addRequired and addOption, the words are handed in with setCommandLine,
 * and check then does the work. It takes options and their values out of mWords until the
 * remaining words line up one to one with mRequired, then converts the texts, option defaults
 * included, through parseArgValue. Path arguments leave no typed value: their result is the
 * normalised text itself, in mWords or valueText. Help output goes word by word through
 * printWrapped, which carries the current column from call to call.
 */
#include "Core/CArguments.h"

#include "Core/CErrorList.h"
#include "Core/CSystem.h"
#include "Core/CZekMemAllocator.h"

#include <cstdio>
#include <new>

namespace zek {

namespace {

// A word that would bring the row to this many characters moves to the next row, so a row built of
// shorter words holds at most 79.
constexpr int32_t kWrapColumn = 80;
constexpr const char* kNoticeText = "Copyright (c)";

// Definitions live in the pool and are constructed in place, so they must be released with
// deleteDef and not with a plain delete.
CArgumentDef* newDef()
{
    return new (CZekMemAllocator::alloc(sizeof(CArgumentDef))) CArgumentDef();
}

void deleteDef(CArgumentDef* def)
{
    def->~CArgumentDef();
    CZekMemAllocator::free(def);
}

// Plain ASCII ranges, independent of the locale and valid for any character code, which the C
// library's isalpha is not.
bool isAsciiLetter(int32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(int32_t c) { return c >= '0' && c <= '9'; }

// The format is one of the fixed texts of printWrapped; the word goes in as its argument, so a
// percent sign in a description or name prints as it is.
void writeOut(const char* format, const CString& text)
{
    std::printf(format, text.toUTF8().c_str());
}

// Prints the words of a text (split at spaces) through printWrapped.
void printWords(const CString& text, int32_t& column, bool indent)
{
    CStringArray words;
    text.split(words, ' ', true, true);
    for (int i = 0; i < words.count(); ++i)
        CArguments::printWrapped(words[i], column, indent);
}

} // namespace

CArguments::CArguments(const CString& description, const CString& buildDate)
    : mDescription(description), mBuildDate(buildDate)
{
    // Help is thereby the first option of every object. printHelp counts on this when it decides
    // whether to show "[options]", and check recognises it by its two names.
    addOption('h', "help", CArgumentDef::kBool, "false", "-h, --help: prints this help text.");
}

// The two arrays own the definitions. mOptionNames can hold the same definition under a short and
// a long name, so deleting through the map would free it twice.
CArguments::~CArguments()
{
    for (int i = 0; i < mRequired.count(); ++i)
        deleteDef(mRequired[i]);
    for (int i = 0; i < mOptions.count(); ++i)
        deleteDef(mOptions[i]);
}

// Replaces the words but not the results of an earlier check: an option already given keeps its
// position, and giving it again in a second check is refused as a redefinition.
void CArguments::setCommandLine(int argc, const char* const* argv)
{
    mWords.clear();
    // Starts at 1 because argv[0] is the program itself.
    for (int i = 1; i < argc; ++i)
        mWords.addNew()->setFromUTF8(argv[i]);
}

CArgumentDef* CArguments::addRequired(const CString& displayName, int32_t type, const CString& description)
{
    CArgumentDef* def = newDef();
    // The index is the place in mRequired and, once check has removed the options, also the place
    // of the argument's word in mWords.
    def->index = mRequired.count();
    def->name = displayName;
    def->type = type;
    def->description = description;
    mRequired.add(def);
    mRequiredNames.findOrInsert(displayName)->value = def->index;
    // The definition stays owned by this object; the caller may keep the pointer to read the value
    // after check, but not beyond the object's life.
    return def;
}

CArgumentDef* CArguments::addOption(char shortName, const CString& longName, int32_t type,
                                    const CString& defaultText, const CString& description)
{
    CArgumentDef* def = newDef();
    def->name.appendChar(shortName);
    def->type = type;
    def->description = description;
    // The default is kept as text and parsed by check like a given value, so it must be valid for
    // the type.
    def->valueText = defaultText;
    mOptions.add(def);
    // Both names lead to one definition. The stored name is the short one, which lets check tell a
    // short name from a long one.
    mOptionNames.findOrInsert(def->name)->value = def;
    if (!longName.isEmpty())
        mOptionNames.findOrInsert(longName)->value = def;
    return def;
}

// Returns null when all arguments were read. Having printed the help also gives a non-null result,
// so the caller stops there as it does for a real error. The words are consumed on the way, and
// scanning ends at the first error.
CErrorList* CArguments::check()
{
    if (mRequired.count() > 0 && mWords.isEmpty()) {
        printHelp(false);
        printParagraph("Please specify --help or -h to get the command line information.", false, false);
        return ZEK_ERROR("");
    }

    // Counts arguments, not words: in "-o out.txt in.txt" the option with its value is position 1
    // and in.txt is position 2.
    int32_t position = 1;
    int32_t nextRequired = 0;
    // No step in the loop head: a required word is kept and i moves on, while an option is removed
    // and the next word slides into place i.
    for (int i = 0; i < mWords.count();) {
        CString& word = mWords[i];
        // The trimmed text is written back through the reference, since the second pass reads
        // required values straight from mWords.
        word = word.trim();
        const CString positionText = CString::fromInt(position);

        // A word starting with "-" is taken as an option, so a required argument cannot be a
        // negative number. An empty word counts as a required argument.
        if (word.isEmpty() || word.charAt(0) != '-') {
            if (nextRequired >= mRequired.count())
                return ZEK_ERROR("@zekstr_CArguments_check_TooManyArguments Too many arguments specified in the "
                                 "command line at position %1.",
                                 positionText);
            mRequired[nextRequired++]->requiredPosition = position++;
            ++i;
            continue;
        }
        if (word.length() == 1)
            return ZEK_ERROR("@zekstr_CArguments_check_InvalidArgument Invalid argument \"%1\" specified at "
                             "command line position %2.",
                             word, positionText);

        CArgumentDef* def = nullptr;
        CString name;
        if (word.charAt(1) == '-') {
            CStringArray parts;
            word.mid(2).split(parts, '=', false, true);
            if (parts.count() > 0)
                name = parts[0].trim();
            const auto* found = mOptionNames.find(name);
            // The long form must use a long name: "--h" finds the help option, but its stored name
            // is "h" too, so it is refused. Names of required arguments are refused as well, since
            // those are given by place.
            if (!found || found->value->name == name || mRequiredNames.find(name))
                return ZEK_ERROR("@zekstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" "
                                 "specified at command line position %2.",
                                 word, positionText);
            def = found->value;
            // A boolean may stand alone, as in "--verbose", and then becomes "true"; other types
            // need "=value". "--a=b=c" splits into three parts and is refused, so a value in this
            // form cannot hold "=".
            if (parts.count() > 2 || (parts.count() < 2 && def->type != CArgumentDef::kBool))
                return ZEK_ERROR("@zekstr_CArguments_check_NoArgumentValue No argument value specified in "
                                 "\"%1\" at command line position %2.",
                                 word, positionText);
            // A position of -1 marks an option not yet given. The message shows the name it was
            // first given under, which may be the other form.
            if (def->optionPosition != -1)
                return ZEK_ERROR("@zekstr_CArguments_check_RedefinedArgValue Redefining argument \"%1\"'s value "
                                 "at command line position %2 is not allowed.",
                                 def->usedName, positionText);
            def->valueText = parts.count() == 2 ? parts[1].trim() : CString("true");
        } else {
            name = word.mid(1, 1);
            const auto* found = mOptionNames.find(name);
            if (!found)
                return ZEK_ERROR("@zekstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" "
                                 "specified at command line position %2.",
                                 word, positionText);
            def = found->value;
            // The value may be attached, as in "-n5", or be the next word, as in "-n 5".
            const CString rest = word.mid(2).trim();
            CString value;
            bool valueFromNextWord = false;
            // A short boolean takes no value, so "-vx" is an error and not two switches. An option
            // whose default is true can be switched off just by the long form, "--name=false".
            if (def->type == CArgumentDef::kBool) {
                if (!rest.isEmpty())
                    return ZEK_ERROR("@zekstr_CArguments_check_UnexpectedArgValue Unexpected argument value "
                                     "specified in \"%1\" at command line position %2.",
                                     word, positionText);
                value = "true";
            } else if (!rest.isEmpty()) {
                value = rest;
            } else {
                if (i + 1 >= mWords.count())
                    return ZEK_ERROR("@zekstr_CArguments_check_NoArgumentValue No argument value specified in "
                                     "\"%1\" at command line position %2.",
                                     word, positionText);
                // Taken whatever it begins with, so "-n -5" gives the value -5.
                value = mWords[i + 1].trim();
                valueFromNextWord = true;
            }
            if (def->optionPosition != -1)
                return ZEK_ERROR("@zekstr_CArguments_check_RedefinedArgValue Redefining argument \"%1\"'s value "
                                 "at command line position %2 is not allowed.",
                                 def->usedName, positionText);
            def->valueText = value;
            if (valueFromNextWord)
                mWords.removeAt(i + 1);
        }

        // Handled during the scan, so help works without the required arguments. Errors in earlier
        // words still come first, and later words are not looked at.
        if (name == "h" || name == "help") {
            printHelp(true);
            return ZEK_ERROR("");
        }
        def->usedName = name;
        def->optionPosition = position++;
        mWords.removeAt(i);
    }

    // What is left are the required words. There cannot be too many, since the scan has refused
    // the surplus, so a smaller count is the one mismatch to catch.
    if (mWords.count() < mRequired.count())
        return ZEK_ERROR("@zekstr_CArguments_check_NotEnoughArguments Not enough required arguments specified in "
                         "the command line.");

    for (int r = 0; r < mRequired.count(); ++r) {
        CArgumentDef* def = mRequired[r];
        def->requiredValue = CArgumentValue{};
        if (CErrorList* error = parseArgValue(def->requiredValue, mWords[def->index], def->type, def->name,
                                              def->requiredPosition))
            return ZEK_PASS_ON(error);
    }
    // Options not given are parsed too, from their defaults; an error there reports an empty name
    // and position -1. An option of type kFileName with an empty default therefore fails unless
    // given, while kFileNameOrNothing accepts it.
    for (int o = 0; o < mOptions.count(); ++o) {
        CArgumentDef* def = mOptions[o];
        def->optionValue = CArgumentValue{};
        if (CErrorList* error = parseArgValue(def->optionValue, def->valueText, def->type, def->usedName,
                                              def->optionPosition))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

// Checks the text against the type and fills the matching field of the slot. For the path types
// the text is rewritten in place and the slot is left alone; types without a case are accepted
// unchecked.
CErrorList* CArguments::parseArgValue(CArgumentValue& slot, CString& text, int32_t type, const CString& name,
                                      int32_t position)
{
    const CString positionText = CString::fromInt(position);
    switch (type) {
    case CArgumentDef::kFileName:
    case CArgumentDef::kFileNameOrNothing:
    case CArgumentDef::kFolder: {
        for (int32_t i = 0; i < text.length(); ++i)
            if (text.charAt(i) < 31)
                return ZEK_ERROR("@zekstr_CArguments_parseArgValue_InvalidFileChar Argument \"%1\" specified at "
                                 "the command line position %2 contains unallowed characters.",
                                 name, positionText);
        // Done before the slash tests, so a path ending in a backslash is judged like one ending
        // in "/".
        text.replaceAll("\\", "/");
        // A folder ends in "/" so that a file name can be appended directly: "a\b" becomes "a/b/".
        // An empty folder stays empty, as a lone "/" would mean the root.
        if (type == CArgumentDef::kFolder) {
            if (!text.isEmpty() && text.charAt(text.length() - 1) != '/')
                text.appendChar('/');
            return nullptr;
        }
        if (type == CArgumentDef::kFileName && text.isEmpty())
            return ZEK_ERROR("@zekstr_CArguments_parseArgValue_EmptyFileName File name argument \"%1\" specified "
                             "at the command line position %2 cannot be empty.",
                             name, positionText);
        if (!text.isEmpty() && text.charAt(text.length() - 1) == '/')
            return ZEK_ERROR("@zekstr_CArguments_parseArgValue_SlashFileName File name argument \"%1\" specified "
                             "at the command line position %2 cannot end with a slash.",
                             name, positionText);
        return nullptr;
    }
    case CArgumentDef::kIdentifier: {
        if (text.isEmpty())
            return ZEK_ERROR("@zekstr_CArguments_parseArgValue_EmptyCIdent Argument \"%1\" specified at the "
                             "command line position %2 contains an empty C identifier.",
                             name, positionText);
        const int32_t first = text.charAt(0);
        if (!isAsciiLetter(first) && first != '_')
            return ZEK_ERROR("@zekstr_CArguments_parseArgValue_CIdentNonAlpha C identifier \"%1\" specified in "
                             "the \"%2\" argument at the command line position %3 cannot begin with a non-alpha "
                             "character.",
                             text, name, positionText);
        for (int32_t i = 1; i < text.length(); ++i) {
            const int32_t c = text.charAt(i);
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_')
                return ZEK_ERROR("@zekstr_CArguments_parseArgValue_InvalidCIdentChar C identifier \"%1\" "
                                 "specified in the \"%2\" argument at the command line position %3 contains "
                                 "unallowed character(s).",
                                 text, name, positionText);
        }
        return nullptr;
    }
    case CArgumentDef::kBool: {
        bool ok = false;
        // Lower-cased first, so "TRUE" and "True" read like "true".
        slot.boolValue = text.toLower().toBool(false, &ok);
        if (!ok)
            return ZEK_ERROR("@zekstr_CArguments_parseArgValue_InvalidBool Invalid argument \"%1\"'s boolean "
                             "value \"%2\" specified at the command line position %3.",
                             name, text, positionText);
        return nullptr;
    }
    case CArgumentDef::kInteger: {
        bool ok = false;
        slot.intValue = text.toInt(0, &ok);
        if (!ok)
            return ZEK_ERROR("@zekstr_CArguments_parseArgValue_InvalidInt Invalid argument \"%1\"'s integer value "
                             "\"%2\" specified at the command line position %3.",
                             name, text, positionText);
        return nullptr;
    }
    case CArgumentDef::kDouble: {
        bool ok = false;
        const double value = text.toDouble(&ok);
        slot.doubleValue = ok ? value : 0.0;
        if (!ok)
            return ZEK_ERROR("@zekstr_CArguments_parseArgValue_InvalidDouble Invalid argument \"%1\"'s floating "
                             "point value \"%2\" specified at the command line position %3.",
                             name, text, positionText);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// The part of the bundle path after the last "/", or the whole path when it has none.
CString CArguments::programName() const
{
    const CString& path = CSystem::bundlePath();
    const int32_t slash = path.findReverse("/");
    return slash >= 0 ? path.mid(slash + 1) : path;
}

// With full false, stops after the heading, the usage line and the description; check uses this
// when required arguments exist but no words were given.
void CArguments::printHelp(bool full) const
{
    const CString program = programName();

    int32_t column = 0;
    printWrapped(program, column, false);
    printWrapped(CString::concat("(", mBuildDate) + ")", column, false);
    // Skips seven characters of the build date: in the "Mmm dd yyyy" layout of __DATE__ these are
    // month, day and their spaces, which leaves the year.
    printWords(CString(kNoticeText) + " " + mBuildDate.mid(7) + " " + CSystem::authorCredit(),
               column, false);
    std::printf("\n\n");

    // The blank line above was printed directly, unseen by printWrapped, so the column has to be
    // reset by hand.
    column = 0;
    printWrapped("Usage:", column, true);
    printWrapped(program, column, true);
    for (int r = 0; r < mRequired.count(); ++r)
        printWrapped(CString::concat("<", mRequired[r]->name) + ">", column, true);
    // The built-in help option is the first, so a count of two means the program has added one of
    // its own.
    if (mOptions.count() >= 2)
        printWrapped("[options]", column, true);
    std::printf("\n\n");

    printParagraph(mDescription, false, true);

    if (!full)
        return;
    if (mRequired.count() > 0) {
        printParagraph(mRequired.count() == 1
                           ? "* Required argument:"
                           : "* Required arguments (should be defined in a strict left-to-right order):",
                       false, false);
        for (int r = 0; r < mRequired.count(); ++r)
            printParagraph(mRequired[r]->description, true, false);
        std::printf("\n");
    }
    printParagraph("* Optional arguments (can be defined anywhere in the command line):", false, false);
    for (int o = 0; o < mOptions.count(); ++o)
        printParagraph(mOptions[o]->description, true, false);
}

// Starts at column 0, and the indent applies to wrapped rows alone, so an indented paragraph has
// its first row at the margin and the following ones two spaces in.
void CArguments::printParagraph(const CString& text, bool indent, bool extraNewline)
{
    int32_t column = 0;
    printWords(text, column, indent);
    std::printf("\n");
    if (extraNewline)
        std::printf("\n");
}

// Prints one word, preceded by the separator or line break it needs, and updates the column. A
// negative column means the last word ended in a full stop: -25 stands for column 25 with two
// spaces due before the next word.
void CArguments::printWrapped(const CString& word, int32_t& column, bool indent)
{
    if (word.isEmpty())
        return;
    const bool afterSentence = column < 0;
    const int32_t at = afterSentence ? -column : column;
    const int32_t separator = afterSentence ? 2 : (at == 0 ? 0 : 1);
    // At column 70, a word of 8 gives 1 + 70 + 8 = 79 and stays on the row; a word of 9 gives 80
    // and wraps.
    if (separator + at + word.length() >= kWrapColumn) {
        writeOut(indent ? "\n  %s" : "\n%s", word);
        // A word longer than the row is not split but left to the terminal to fold; the remainder
        // keeps the column in range, so 100 characters without indent count as column 20.
        column = (word.length() + (indent ? 2 : 0)) % kWrapColumn;
    } else {
        writeOut(separator == 2 ? "  %s" : (separator == 1 ? " %s" : "%s"), word);
        column = at + separator + word.length();
    }
    if (word.charAt(word.length() - 1) == '.')
        column = -column;
}

} // namespace zek
