#pragma once
// CPosInputStream: an input stream whose position can be asked and set. A derived class
// implements the input operations and getPosition, setPosition and getSize.

#include "Core/CInputStream.h"
#include "Core/CPosStream.h"

namespace zek {

class CPosInputStream : public CInputStream, public virtual CPosStream
{
public:
    ~CPosInputStream() override = default;
};

} // namespace zek
