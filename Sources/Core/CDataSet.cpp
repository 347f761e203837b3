/*
 * Each method builds its stream as a local, hands it to the virtual read or write, and returns
 * either null or the callee's error with one more frame. The streams die when the method returns,
 * so an implementation of read or write must not keep a reference to them.
 */
#include "Core/CDataSet.h"

#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputBufStream.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace zek {

CErrorList* CDataSet::load(const CString& name)
{
    CResourceReader reader;
    if (CErrorList* error = reader.open(name))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = read(reader))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CDataSet::loadFromData(const CDataBuffer& data)
{
    CMemoryReader reader(data.data(), int32_t(data.size()));
    if (CErrorList* error = read(reader))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CDataSet::save(const CString& path)
{
    CFileWriter file;
    if (CErrorList* error = file.open(path, false))
        return ZEK_PASS_ON(error);
    // The buffered stream goes before the file is closed by its destructor.
    COutputBufStream buffered;
    if (CErrorList* error = buffered.open(file))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = write(buffered))
        return ZEK_PASS_ON(error);
    // The last buffered bytes may fail only here. A destructor has no way to return that error, so
    // the flush must be explicit.
    if (CErrorList* error = buffered.flush())
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CDataSet::saveToData(CDataBuffer& data)
{
    CWriteSeqBuffer written;
    if (CErrorList* error = write(written))
        return ZEK_PASS_ON(error);
    written.getData(data);
    return nullptr;
}

} // namespace zek
