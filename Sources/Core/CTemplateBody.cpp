/*
 * Holds the compiled bytes of one template, either pointing at the caller's block or at a copy of
 * it, together with a reference on the string table they belong to.
 */
#include "Core/CTemplateBody.h"

#include "Core/CMarkupStringTable.h"

#include <cstring>

namespace zek {

CTemplateBody::CTemplateBody(const CString& classTag, const uint8_t* bytes, uint32_t length, bool inPlace,
                             CMarkupStringTable* table)
    : mInPlace(inPlace ? 1 : 0), mBytes(bytes), mLength(length), mClassTag(classTag), mTable(table)
{
    if (!inPlace) {
        mCopy.setSize(length);
        if (length)
            std::memcpy(mCopy.data(), bytes, length);
        // From here on the caller's block is no longer needed.
        mBytes = mCopy.data();
    }
    if (mTable)
        mTable->retain();
}

CTemplateBody::~CTemplateBody()
{
    CMarkupStringTable::release(&mTable);
}

} // namespace zek
