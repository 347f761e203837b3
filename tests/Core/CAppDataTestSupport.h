#pragma once
// Test support for the app-data stores: a temp folder holding the preferences root
// ("prefs") and the folder beside the bundle ("bundle"), both pointed at while the
// object lives; stored blocks built and taken apart with zlib itself; embedded defaults.

#include "Core/CAppData.h"
#include "Core/CDataBuffer.h"
#include "Core/CResourceMap.h"
#include "Core/CStaticInit.h"
#include "Core/CString.h"
#include "Core/CSystem.h"
#include "Platform/Bundle.h"
#include "Platform/Preferences.h"
#include "support/TempFolder.h"
#include "support/TestText.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zek::test {

// ---- stored bytes --------------------------------------------------------------------------

inline std::string le32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

inline uint32_t readLe32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return value;
}

// The raw bytes of a "dstr" item: u32 byte count, then the UTF-8 text.
inline std::string dstr(const std::string& utf8)
{
    return le32(uint32_t(utf8.size())) + utf8;
}

// A compressed block in the zlib form made by zlib itself: the four-character id, the
// raw size, adler32 over the size's four bytes, then a zlib stream of the raw bytes.
inline std::string zlibBlock(const char* type, const std::string& raw)
{
    const std::string size = le32(uint32_t(raw.size()));
    const uLong check = adler32(1, reinterpret_cast<const Bytef*>(size.data()), 4);
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                        reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9),
              Z_OK);
    packed.resize(packedSize);
    return std::string(type, 4) + size + le32(uint32_t(check)) + packed;
}

// A stored block taken apart with zlib: false (with a failure) when its header or its
// zlib stream is not sound.
inline bool unpackBlock(const std::string& file, std::string& type, std::string& raw)
{
    if (file.size() < 12) {
        ADD_FAILURE() << "block of " << file.size() << " bytes";
        return false;
    }
    type = file.substr(0, 4);
    const uint32_t size = readLe32(file, 4);
    const uLong check = adler32(1, reinterpret_cast<const Bytef*>(file.data() + 4), 4);
    if (readLe32(file, 8) != uint32_t(check)) {
        ADD_FAILURE() << "check word";
        return false;
    }
    raw.assign(size, '\0');
    uLongf rawSize = size;
    const int result = uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                                  reinterpret_cast<const Bytef*>(file.data() + 12), uLong(file.size() - 12));
    if (result != Z_OK || rawSize != size) {
        ADD_FAILURE() << "zlib result " << result;
        return false;
    }
    return true;
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string bytesOf(const CDataBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

inline void setBytes(CDataBuffer& buffer, const std::string& bytes)
{
    buffer.setSize(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
}

// ---- folders -------------------------------------------------------------------------------

// While it lives: the preferences root is <temp>/prefs/, the bundle is
// <temp>/bundle/Brevantis.vst3 (so the folder beside it is <temp>/bundle/), and the
// process-wide stores are fresh ones that will compute their folders from these.
// Embedded defaults given to addResources are served until the object dies.
class CAppDataTestFolders
{
public:
    CAppDataTestFolders()
    {
        std::filesystem::create_directories(prefs());
        std::filesystem::create_directories(bundle());
        platform::setUserPreferencesRootOverride(prefs().c_str());
        mBundleWasFound = !CSystem::bundlePath().isEmpty();
        resetBundle();
        platform::setBundlePathOverride((bundle() + "Brevantis.vst3").c_str());
        CSystem::initBundlePaths();
        EXPECT_EQ(utf8(CSystem::bundleFolder()), bundle());
        resetGlobalStores();
    }
    ~CAppDataTestFolders()
    {
        resetGlobalStores();
        CResourceMap::global().clear();
        platform::setBundlePathOverride(nullptr);
        resetBundle();
        if (mBundleWasFound)
            CSystem::initBundlePaths();
        platform::setUserPreferencesRootOverride(nullptr);
    }
    CAppDataTestFolders(const CAppDataTestFolders&) = delete;
    CAppDataTestFolders& operator=(const CAppDataTestFolders&) = delete;

    std::string prefs() const { return mTemp.file("prefs/"); }
    std::string bundle() const { return mTemp.file("bundle/"); }
    const CTempFolder& temp() const { return mTemp; }

    // Embedded resources of these names and blocks (u32 count, then the bytes).
    void addResources(const std::vector<std::pair<std::string, std::string>>& resources)
    {
        for (const auto& [name, bytes] : resources) {
            mNames.push_back(name);
            mData.push_back(le32(uint32_t(bytes.size())) + bytes);
        }
        mTable.clear();
        for (size_t i = 0; i < mNames.size(); ++i)
            mTable.push_back({reinterpret_cast<const uint8_t*>(mData[i].data()), mNames[i].c_str()});
        mTable.push_back({nullptr, nullptr});
        CResourceMap::global().clear();
        CResourceMap::global().addTable(mTable.data());
    }

    // Destroys the three process-wide stores and builds them again from their start-up
    // items (their listeners are left without a notifier).
    static void resetGlobalStores()
    {
        const char* names[] = {"CAppDataGlobal store", "CAppDataGroup store", "CAppDataLocal store"};
        std::vector<const CStaticItem*> items;
        for (const char* name : names)
            for (const CStaticItem& item : staticItems())
                if (std::strcmp(item.name, name) == 0)
                    items.push_back(&item);
        ASSERT_EQ(items.size(), 3u);
        for (size_t i = items.size(); i-- > 0;)
            items[i]->release();
        for (const CStaticItem* item : items)
            item->construct();
    }

private:
    static void resetBundle()
    {
        CSystem::releaseBundleFolder();
        CSystem::constructBundleFolder();
        CSystem::releaseBundlePath();
        CSystem::constructBundlePath();
    }

    CTempFolder mTemp;
    bool mBundleWasFound = false;
    std::vector<std::string> mNames;  // element addresses move; c_str() taken after filling
    std::vector<std::string> mData;
    std::vector<CResourceTableEntry> mTable;
};

} // namespace zek::test
