// zek_gfxgen <output-folder> [<regular-font> <bold-font>]: writes the editor's image
// sets to <output-folder>/Imagesets/<name>.is and its fonts to
// <output-folder>/Fonts/<name>.fnt (GfxAssets.h lists them), with the framework's own
// writers and Ruxpack encoder. The fonts are drawn from DejaVuSans and
// DejaVuSans-Bold, by default from the paths the build found.
//
// The same inputs give the same bytes. Each file is written beside its final name and
// renamed, so a failed run leaves no partial file. Errors go to stderr with exit
// status 1. The framework's process-wide objects exist while it runs, as in the tests.

#include "Core/CDataBuffer.h"
#include "Core/CDataSet.h"
#include "Core/CErrorList.h"
#include "Core/CStaticInit.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "tools/common/ReplaceFile.h"
#include "tools/gfxgen/GfxAssets.h"

#include <filesystem>
#include <iostream>
#include <string>

namespace {

bool writeAsset(zek::CDataSet& set, const std::string& path)
{
    zek::CDataBuffer bytes;
    if (zek::CErrorList* error = set.saveToData(bytes)) {
        std::cerr << path << ": " << zek::CErrorList::takeText(error).toUTF8().c_str();
        return false;
    }
    return zek::tools::replaceFile(path, bytes.data(), bytes.size());
}

int generate(const std::string& folder, const zek::gfxgen::CFontFiles& fonts)
{
    std::error_code failure;
    for (const char* sub : {"Imagesets", "Fonts"}) {
        std::filesystem::create_directories(folder + "/" + sub, failure);
        if (failure) {
            std::cerr << folder << "/" << sub << ": cannot create the folder\n";
            return 1;
        }
    }
    for (const zek::gfxgen::CImageSetAsset& asset : zek::gfxgen::imageSetAssets()) {
        zek::CImageSet set;
        std::string error;
        if (!asset.build(set, fonts, error)) {
            std::cerr << "image set " << asset.name << ": " << error << "\n";
            return 1;
        }
        if (!writeAsset(set, folder + "/Imagesets/" + asset.name + ".is"))
            return 1;
    }
    for (const zek::gfxgen::CFontAsset& asset : zek::gfxgen::fontAssets()) {
        zek::CFont font;
        std::string error;
        if (!zek::gfxgen::buildFont(font, asset, fonts, error)) {
            std::cerr << "font " << asset.name << ": " << error << "\n";
            return 1;
        }
        if (!writeAsset(font, folder + "/Fonts/" + asset.name + ".fnt"))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::cerr << "usage: zek_gfxgen <output-folder> [<regular-font> <bold-font>]\n";
        return 1;
    }
    zek::gfxgen::CFontFiles fonts{ZEK_GFXGEN_REGULAR_FONT, ZEK_GFXGEN_BOLD_FONT};
    if (argc == 4)
        fonts = {argv[2], argv[3]};
    zek::staticInitialiseWithoutApplication();
    const int status = generate(argv[1], fonts);
    zek::staticFinalise();
    return status;
}
