/*
 * Loads an image set when the "file" attribute is set, and finds single images by an object's path
 * and a range name. The object owns its set and swaps it only after the new one has loaded without
 * error.
 */
#include "UI/Resources/CImageSetObject.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CVariant.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"

namespace zek {

CImageSetObject::~CImageSetObject()
{
    delete mImageSet;
}

CObject* CImageSetObject::create()
{
    return new CImageSetObject();
}

void CImageSetObject::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setAttrHandler("file", &attrHandler<CImageSetObject, &CImageSetObject::setFile>);
}

CErrorList* CImageSetObject::setFile(CVariant& value)
{
    if (isReadOnly())
        return nullptr;
    const CString* name = nullptr;
    // The order matters: name is dereferenced only once readString has succeeded.
    if (!value.readString(name) || name->isEmpty())
        return nullptr;
    CImageSet* loaded = new CImageSet();
    if (CErrorList* error = loaded->load(*name)) {
        delete loaded;
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    delete mImageSet;
    mImageSet = loaded;
    return nullptr;
}

CImage* CImageSetObject::findImage(const CString& path, const CString& rangeName, bool fallback)
{
    CObject* shared = CObject::sharedObject();
    // A path that leads nowhere and one that leads to another kind of object both give null here,
    // so the two cases end alike.
    CImageSetObject* object = shared ? dynamic_cast<CImageSetObject*>(shared->findObject(path)) : nullptr;
    const CImageSet* set = object ? object->imageSet() : nullptr;
    if (!set)
        return nullptr;
    if (CImage* image = set->image(set->findRange(rangeName)))
        return image;
    return fallback ? set->image(0) : nullptr;
}

} // namespace zek
