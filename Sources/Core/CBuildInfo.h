#pragma once
// CBuildInfo: the build information compiled into the program, a map from keys to
// values ordered by key. The build writes it as one string of entries "key=value"
// joined by ";" (see Sources/Core/CMakeLists.txt); the start-up parses it into the
// process-wide map. The keys of this build:
//
//     "_build-arch-list"     the processor architectures of the binary ("x86_64")
//     "_build-plat"          the compiler and platform ("gcc-linux64")
//     "_bundle-id"           the bundle identifier, ending in the format and the
//                            product name ("com.quenlar.vst3.Brevantis")
//     "_is-release-version"  "true"
//     "_plugin-format"       "VST3"
//
// Threads: the process-wide map is built and released on the loading thread; between
// those it is only read, from any thread, without a lock.

#include "Core/CMap.h"
#include "Core/CStringMapOrder.h"
#include "Core/CString.h"

namespace zek {

using CBuildInfoMap = CMap<CString, CString>;

class CBuildInfo
{
public:
    // Adds the entries of a build-information text to map: the text is split at ";"
    // (empty parts dropped), each part at "=" (empty pieces kept). A part without "="
    // gives its text as key and an empty value; otherwise the first piece is the key
    // and the second the value, further pieces are ignored. A later entry with the
    // same key replaces the earlier value. Allocates from the pool.
    static void parse(const CString& text, CBuildInfoMap& map);

    // The build-information text compiled into this program.
    static const char* compiledText();
    // The identity compiled into this program, with which the start-up builds the
    // app-data stores: the maker ("Quenlar"), the category folder ("Audio Plug-Ins")
    // and the product ("Brevantis").
    static const char* makerName();
    static const char* categoryName();
    static const char* productName();

    // The process-wide map: valid between constructGlobal and releaseGlobal.
    static const CBuildInfoMap& global();
    // The value of a key in the process-wide map; the empty string when it is absent.
    static const CString& value(const char* key);

    // Start-up item 9: builds the process-wide map from the compiled text, and frees
    // every key and value at unload. Loading thread only.
    static void constructGlobal();
    static void releaseGlobal();
};

} // namespace zek
