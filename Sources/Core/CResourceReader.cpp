/*
 * Presents an embedded resource or a file as one positioned input stream. open chooses the inner
 * stream and the other operations forward to it, adding a context frame to errors. mInner is owned
 * here and replaced at each open, so the position starts afresh.
 */
#include "Core/CResourceReader.h"

#include "Core/CErrorList.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceMap.h"

namespace zek {

CResourceReader::~CResourceReader()
{
    delete mInner;
}

CErrorList* CResourceReader::open(const CString& name)
{
    delete mInner;
    // Cleared at once, so that the destructor cannot delete the old stream a second time if
    // creating the new one throws.
    mInner = nullptr;
    if (const CResource* resource = CResourceMap::global().find(name)) {
        // Reads the bytes where they lie; the table data outlives the reader, so nothing is copied
        // or freed.
        mInner = new CMemoryReaderStatic(resource->data, int32_t(resource->size));
        return nullptr;
    }
    CFileReader* file = new CFileReader();
    // Owned before the file is opened, so a failed open leaks nothing: the next open or the
    // destructor deletes it.
    mInner = file;
    if (CErrorList* error = file->open(name, false))
        return ZEK_PASS_ON(error);
    return nullptr;
}

const uint8_t* CResourceReader::getStaticData()
{
    return mInner->getStaticData();
}

CErrorList* CResourceReader::skip(int32_t count)
{
    if (CErrorList* error = mInner->skip(count))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CResourceReader::read(void* buffer, int32_t count)
{
    if (CErrorList* error = mInner->read(buffer, count))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CResourceReader::read(void* buffer, uint32_t* count)
{
    if (CErrorList* error = mInner->read(buffer, count))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CResourceReader::getPosition(uint64_t& position)
{
    if (CErrorList* error = mInner->getPosition(position))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CResourceReader::setPosition(uint64_t position)
{
    if (CErrorList* error = mInner->setPosition(position))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CResourceReader::getSize(uint64_t& size)
{
    if (CErrorList* error = mInner->getSize(size))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
