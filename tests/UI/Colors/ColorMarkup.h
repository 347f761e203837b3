#pragma once
// Markup for the colour tests: XML compiled by the markup compiler, embedded in the
// resource map while the object lives, and loaded below a holder (the document's root
// element stands for it), so objects run their passes as the editor's markup runs them.

#include "Core/CObject.h"
#include "support/EmbeddedDocuments.h"
#include "support/TestText.h"
#include "tools/markupc/MarkupCompiler.h"

#include <string>

namespace zek::test {

class CColorMarkup : public CEmbeddedDocuments
{
public:
    // The load's error text, empty on success.
    [[nodiscard]] std::string load(CObject* holder, const std::string& xml)
    {
        markupc::MarkupCompileResult result = markupc::compileMarkup(xml);
        if (!result.ok())
            return "markup: " + result.error;
        const std::string name = "Colors" + std::to_string(count()) + ".xml";
        embed(name, result.bytes);
        return takeMessage(holder->loadXMLData(CString(name.c_str()), false));
    }
};

} // namespace zek::test
