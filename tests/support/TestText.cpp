#include "support/TestText.h"

#include "Core/CErrorList.h"
#include "support/RecordingConsole.h"

namespace zek {

void PrintTo(const CString& text, std::ostream* out)
{
    *out << '"' << test::utf8(text) << '"';
}

} // namespace zek

namespace zek::test {

std::string utf8(const CString& text)
{
    return text.toUTF8().c_str();
}

std::string takeMessage(CErrorList* list)
{
    if (!list)
        return "";
    std::string message = list->lineCount() > 0 ? utf8(list->line(0)) : "";
    CErrorList::release(list);
    return message;
}

std::vector<std::string> printedLines(CErrorList* list)
{
    CRecordingConsole console;
    CErrorList::printAndRelease(list);
    return console.lines();
}

::testing::AssertionResult isFrameOf(const std::string& line, const std::string& file)
{
    const std::string suffix = " )";
    const size_t at = line.rfind(file + "( ");
    bool ok = at != std::string::npos && (at == 0 || line[at - 1] == '/') && line.ends_with(suffix);
    const size_t numberAt = at + file.size() + 2;
    const std::string number = ok && line.size() > numberAt + suffix.size()
                                   ? line.substr(numberAt, line.size() - numberAt - suffix.size())
                                   : "";
    ok = ok && !number.empty() && number[0] != '0' && number.find_first_not_of("0123456789") == std::string::npos;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << '"' << line << "\" is not a frame of " << file;
}

} // namespace zek::test
