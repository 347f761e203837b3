/*
 * Flattens the release notes of the shared object tree into display lines: a heading for each
 * matching release, then a bullet line for each grandchild's text, with nothing cached between
 * calls.
 */
#include "UI/Presets/CDynListWhatsNew.h"

#include "UI/CValueListItems.h"

namespace zek {

CDynListWhatsNew::~CDynListWhatsNew() = default;

CObject* CDynListWhatsNew::create()
{
    return new CDynListWhatsNew();
}

void CDynListWhatsNew::getListItems(int32_t, CStringArray& titles)
{
    // Cleared before the shared root is checked, so a missing root gives an empty list rather than
    // the caller's old lines.
    titles.clear();
    CObject* shared = CObject::sharedObject();
    if (!shared)
        return;
    for (int p = 0; p < shared->childCount(); ++p) {
        CObject* release = shared->childAt(p);
        if (!release->getName().matchWildcard(kReleasePattern))
            continue;
        if (p > 0)
            titles.add(CValueListItems::separatorItem());
        titles.add(CString("[B]Version ") + release->getAttrString("version") + ", " +
                   release->getAttrString("date") + "[/B]");
        for (int c = 0; c < release->childCount(); ++c) {
            CObject* paragraph = release->childAt(c);
            for (int d = 0; d < paragraph->childCount(); ++d)
                titles.add(CString(kBulletPrefix) + paragraph->childAt(d)->getAttrString("value"));
        }
    }
}

} // namespace zek
