// zek_markupc <input.xml> <output>: compiles one markup source into the document the
// framework's loader reads. How sources are written and what the output holds is
// described in MarkupCompiler.h. Errors go to stderr as "<input>: <message>" with exit
// status 1; the output file is written only on success. Warnings go to stderr as
// "<input>:<line>: warning: <message>" and do not fail the build.

#include "tools/common/ReplaceFile.h"
#include "tools/markupc/MarkupCompiler.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: zek_markupc <input.xml> <output>\n";
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << input << ": cannot open for reading\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        std::cerr << input << ": read error\n";
        return 1;
    }

    zek::markupc::MarkupCompileResult result = zek::markupc::compileMarkup(text.str());
    for (const std::string& warning : result.warnings) {
        // "line L: message" becomes "<input>:L: warning: message", the form editors jump to.
        const std::size_t colon = warning.find(": ");
        const std::string line = warning.substr(5, colon - 5);
        std::cerr << input << ':' << line << ": warning: " << warning.substr(colon + 2) << '\n';
    }
    if (!result.ok()) {
        std::cerr << input << ": " << result.error << '\n';
        return 1;
    }

    return zek::tools::replaceFile(output, result.bytes.data(), result.bytes.size()) ? 0 : 1;
}
