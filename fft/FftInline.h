#pragma once
// ZEK_INLINE: the engine's lane helpers and small kernels are always inlined, so each
// level file's code is compiled for that level's instruction set alone and no helper of
// one level is called from another (see CMakeLists.txt beside this file).

#define ZEK_INLINE inline __attribute__((always_inline))
