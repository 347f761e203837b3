#pragma once
// CImageSetObject: the markup object "imageset". It loads one image set
// (Other/CImageSet.h) named by its attribute "file", an embedded resource or a file such
// as "../../../Gfx/Imagesets/button.is", and holds it for the life of the object. Views
// find their image set through such an object by path, and text finds the images placed
// inside it through findImage.
//
// The embedded sets are declared in the shared tree, so every editor of the process
// shares them.
//
// Threads: the thread that owns the tree (the loading thread for the shared tree).
// Nothing is locked; render threads read the held set while they draw, and nobody
// replaces it while they do.

#include "Core/CClassRegistry.h"
#include "Core/CObject.h"

namespace zek {

class CClassInfo;
class CImage;
class CImageSet;
class CVariant;

class CImageSetObject : public CObject
{
public:
    CImageSetObject() noexcept = default;
    // Deletes the held set.
    ~CImageSetObject() override;

    // The create and register functions of "imageset": the register function enters the
    // plain object's events and the "file" handler (setFile, with a frame on an error).
    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    // The held set, or null until a file has been loaded.
    CImageSet* imageSet() const { return mImageSet; }

    // Handler of "file": loads the named set with CDataSet::load (the embedded resource
    // of that name first, else the file) and replaces the held one. Success without
    // effect on a read-only object or for an empty name. On failure the new set is
    // deleted, the held one stays, and the error comes back with a frame.
    [[nodiscard]] virtual CErrorList* setFile(CVariant& value);

    // The image of a named range in the image-set object at a path resolved from the
    // shared tree's root: the image at the range's first index (CImageSet::findRange:
    // an unknown non-empty name is logged and reads as 0). When that entry is missing or
    // empty: with fallback the image at index 0 (null when that entry is empty or the
    // set holds no images), without it null. Null as well when the path leads to no
    // image-set object or the object holds no set. Never fails.
    static CImage* findImage(const CString& path, const CString& rangeName, bool fallback);

private:
    CImageSet* mImageSet = nullptr;  // owned
};

} // namespace zek
