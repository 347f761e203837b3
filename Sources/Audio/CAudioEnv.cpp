// CAudioEnv: the instance's shared audio state.

#include "Audio/CAudioEnv.h"

namespace zek {

CObject* CAudioEnv::create()
{
    return new CAudioEnv();
}

} // namespace zek
