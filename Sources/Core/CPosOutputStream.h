#pragma once
// CPosOutputStream: an output stream whose position can be asked and set. A derived
// class implements write and getPosition, setPosition and getSize.

#include "Core/COutputStream.h"
#include "Core/CPosStream.h"

namespace zek {

class CPosOutputStream : public COutputStream, public virtual CPosStream
{
public:
    ~CPosOutputStream() override = default;
};

} // namespace zek
