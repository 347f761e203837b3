# The libraries and what each one builds on (docs: design.md, "Libraries, bottom up").
#
# Each line: a path pattern (from the repository root; "*" matches anything, slashes
# included), the library that files matching it belong to, and the libraries it builds
# on directly. A library may include its own headers and those of every library it builds
# on, directly or through another. The first line whose pattern matches a file decides,
# so a subfolder or a file-name pattern stands before its folder. A new library or
# folder joins with one line. Checked by the "Layers.IncludesFollowTheLibraryOrder" test
# (cmake/CheckLayers.cmake) over every source file of Sources and fft.
#
#  path pattern                          library        builds on
set(ZEK_LAYERS
  "Sources/Platform/*                    zek_platform"
  "Sources/Core/*                        zek_core       zek_platform"
  "fft/*                                 zek_fft        zek_platform"
  "Sources/SDK/*                         vst3sdk        zek_platform"
  "Sources/Other/CParamInterface*        zek_audio      zek_core zek_fft"
  "Sources/Other/*                       zek_graphics   zek_core"
  "Sources/UI/Resources/*                zek_graphics   zek_core"
  "Sources/UI/*                          zek_ui         zek_audio zek_graphics zek_core"
  "Sources/Audio/VST/Module*             Brevantis      zek_vst3 zek_ui"
  "Sources/Audio/VST/*                   zek_vst3       zek_ui vst3sdk"
  "Sources/Audio/*                       zek_audio      zek_core zek_fft"
)
