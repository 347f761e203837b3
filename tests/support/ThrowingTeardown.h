#pragma once
// "test:throwing-teardown": an object whose uninit throws std::runtime_error("the tree is
// stuck") while armed, for tests of a tree that cannot be torn down; it counts the
// uninit calls it gets. A test registers the table (support/ClassTables.h), puts one into
// the tree, lets the teardown meet it, then disarms it and destroys what was left. Header
// only; one thread.

#include "Core/CClassRegistry.h"
#include "Core/CObject.h"

#include <stdexcept>

namespace zek::test {

class CThrowingTeardown : public CObject
{
public:
    static CObject* create() { return new CThrowingTeardown(); }
    void uninit() override
    {
        ++uninitCalls;
        if (armed)
            throw std::runtime_error("the tree is stuck");
        CObject::uninit();
    }
    static inline bool armed = true;
    static inline int uninitCalls = 0;
};

inline const CClassTableEntry* throwingTeardownClassTable()
{
    static const CClassTableEntry table[] = {
        {"test:throwing-teardown", CThrowingTeardown::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek::test
