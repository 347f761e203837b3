// libFuzzer target: the compiled-markup loader on arbitrary documents. Each input is
// loaded from the resource map (read in place, in a block of exactly its size) into a
// child of a fresh tree, then every template it made is instantiated once, so that the
// bodies are read too. The loader must accept or refuse; the sanitizers see any read
// past the document's end.
//
// Build and run with clang (see CMakeLists.txt beside this file):
//   cmake --preset asan && cmake --build build/asan --target markup_loader_fuzz
//   build/asan/tests/fuzz/markup_loader_fuzz -max_total_time=60 -max_len=4096
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CStaticInit.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

void releaseError(zek::CErrorList* error)
{
    zek::CErrorList::release(error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zek::staticInitialiseWithoutApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::unique_ptr<uint8_t[]> block(new uint8_t[size + 4]);
    const uint8_t count[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    std::memcpy(block.get(), count, 4);
    if (size)
        std::memcpy(block.get() + 4, data, size);
    const zek::CResourceTableEntry table[2] = {{block.get(), "Fuzz.xml"}, {nullptr, nullptr}};
    zek::CResourceMap::global().addTable(table);

    // A shared object keeps the trees writable after their passes.
    zek::CObject* shared = zek::CObject::create();
    shared->initAsRoot(nullptr);
    zek::CObject::setSharedObject(shared);
    zek::CObject* root = zek::CObject::create();
    root->initAsRoot(nullptr);
    zek::CObject* holder = nullptr;
    releaseError(root->createChild(holder, "core:object", "holder", false));
    if (holder) {
        releaseError(holder->loadXMLData("Fuzz.xml", true));
        for (int i = 0; i < holder->childCount(); ++i) {
            zek::CObject* child = holder->childAt(i);
            if (!child->isTemplate())
                continue;
            zek::CObject* made = nullptr;
            releaseError(root->createChild(made, child->getName(), "made", true, nullptr, nullptr));
        }
    }
    zek::CObject::destroy(root);
    zek::CObject::setSharedObject(nullptr);
    zek::CObject::destroy(shared);
    zek::CResourceMap::global().clear();
    return 0;
}
