#pragma once
// CArguments: the command-line checker for programs built on the framework. It holds
// the definitions of a program's required (positional) arguments and its options
// (named by one character and optionally a long name), checks a list of command-line
// words against them, converts each value to its type, reports every problem as an
// error list, and prints a word-wrapped help text to the standard output.
//
//     CArguments args("Packs a folder into one file.", __DATE__);
//     args.setCommandLine(argc, argv);
//     CArgumentDef* input = args.addRequired("input folder", CArgumentDef::kFolder, "The folder to pack.");
//     CArgumentDef* level = args.addOption('l', "level", CArgumentDef::kInteger, "5", "Packing level.");
//     if (CErrorList* error = args.check()) { CSystem::printErrorList(error); return 1; }
//     // args.words()[input->index] is the folder, level->optionValue.intValue the level
//
// Words on the command line: a word not beginning with "-" is the next required
// argument; "-x value", "-xvalue", "--name=value" give an option's value; a boolean
// option is set by "-x" or "--name" alone (or "--name=false"). The help option ("-h",
// "--help") is defined by the constructor; asking for it prints the full help and
// fails the check with an empty message, so the caller stops without a second message.
//
// A check consumes the word list (words are trimmed, option words removed); a second
// check of the same list is not foreseen. Not thread-safe; one thread per object.

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CStringMapOrder.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace zek {

class CErrorList;

// A converted value: which member is set follows the argument's type.
union CArgumentValue
{
    bool boolValue;
    int32_t intValue;
    double doubleValue;
};

// One argument definition and what the last check found for it.
struct CArgumentDef
{
    // Value types and their checks.
    enum Type : int32_t
    {
        kText = 0,               // unchanged, no test
        kFileName = 1,           // no character below 31; "\" becomes "/"; not empty; no final "/"
        kFileNameOrNothing = 2,  // as kFileName, but may be empty
        kFolder = 3,             // no character below 31; "\" becomes "/"; "/" appended when missing
        kIdentifier = 4,         // a C identifier
        kBool = 5,               // lower-cased, then CString::toBool
        kInteger = 6,            // CString::toInt
        kDouble = 7,             // CString::toDouble (0.0 when invalid)
    };

    int32_t index = 0;            // required: its index among the required arguments
    CString name;                 // required: display name; option: its one-character name
    int32_t type = kText;
    CString description;          // help paragraph
    int32_t requiredPosition = 0; // required: command-line position where it was found
    CArgumentValue requiredValue = {};
    CString valueText;            // option: its value from the command line, else its default
    CString usedName;             // option: the name as written on the command line
    int32_t optionPosition = -1;  // option: command-line position, -1 until given
    CArgumentValue optionValue = {};
};

class CArguments
{
public:
    // description: the help's paragraph about the program; buildDate: "Mmm dd yyyy"
    // (as __DATE__ gives it), shown in the help header. Defines the help option.
    explicit CArguments(const CString& description = CString(), const CString& buildDate = CString());
    ~CArguments();
    CArguments(const CArguments&) = delete;
    CArguments& operator=(const CArguments&) = delete;

    // The command-line words: the program's arguments after argv[0], decoded as UTF-8.
    void setCommandLine(int argc, const char* const* argv);
    void setWords(const CStringArray& words) { mWords = words; }
    // After a check: the required arguments' words, trimmed and converted in place.
    CStringArray& words() { return mWords; }

    // Defines the next required argument (they must appear in definition order).
    // The definition stays owned by this object; its fields hold the check's results.
    CArgumentDef* addRequired(const CString& displayName, int32_t type, const CString& description);
    // Defines an option by its one-character name and, when not empty, a long name.
    // defaultText is converted when the option is not given.
    CArgumentDef* addOption(char shortName, const CString& longName, int32_t type, const CString& defaultText,
                            const CString& description);

    // Checks and converts the words; null on success.
    [[nodiscard]] CErrorList* check();
    // Converts one value by its type into slot; the text of the file and folder types
    // is changed in place. Any type outside 1 to 7 returns null at once.
    [[nodiscard]]
    static CErrorList* parseArgValue(CArgumentValue& slot, CString& text, int32_t type, const CString& name,
                                     int32_t position);

    // Writes the help text to the standard output: header, usage and description, and
    // with full the argument descriptions.
    void printHelp(bool full) const;
    // A text as a paragraph wrapped at 80 columns, a newline after it (two with
    // extraNewline); with indent the wrapped lines begin with two spaces.
    static void printParagraph(const CString& text, bool indent, bool extraNewline);
    // One word after the column (kept by the caller; negative after a sentence end),
    // starting a new line when it would reach column 80.
    static void printWrapped(const CString& word, int32_t& column, bool indent);

private:
    CString programName() const;

    CStringArray mWords;
    CString mDescription;
    CString mBuildDate;
    CArray<CArgumentDef*> mRequired;
    CArray<CArgumentDef*> mOptions;
    CMap<CString, CArgumentDef*> mOptionNames;
    CMap<CString, int32_t> mRequiredNames;
};

} // namespace zek
