#pragma once
// What the build tools that write the product's stored forms share: texts between the
// tools' UTF-8 and the framework's strings, and one compressed block (zlib form) of a
// four-character type around raw bytes, as the app-data stores and the resource map
// read them.

#include "Core/CAppData.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

#include <string>

namespace zek::tools {

inline CString fromUTF8(const std::string& text)
{
    CString out;
    out.setFromUTF8(text.c_str());
    return out;
}

// The error's text (the list is released).
inline std::string errorText(CErrorList* error)
{
    return CErrorList::takeText(error).toUTF8().c_str();
}

inline CErrorList* writeBlock(const CDataBuffer& raw, const char (&type)[5], CDataBuffer& out)
{
    CWriteSeqBuffer block;
    if (CErrorList* error = block.writeCompressedData(raw, CAppData::typeCode(type)))
        return error;
    block.getData(out);
    return nullptr;
}

} // namespace zek::tools
