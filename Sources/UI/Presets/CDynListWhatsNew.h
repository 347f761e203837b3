#pragma once
// CDynListWhatsNew ("ui:dynlist-whats-new"): the lines of the "Version change history"
// window, made from the release notes kept in the shared object tree.
//
// The releases are the children of the shared root whose names match "whatsnew*", in
// order (newest first, standing first among the root's children), each with "version"
// and "date"; their children ("p") hold one child each ("content") whose "value" is the
// text of one note. Per release: the separator (except before a child at position 0),
// the heading "[B]Version <version>, <date>[/B]", then one line per note, the bullet
// image "[IMG=is.button#DynListCircle:ListItemMarker]", a blank and the text.
//
// Every list id gives the same lines; no values or flags are recorded. Stateless: the
// lines are built on each request.
//
// Threads: the UI thread.

#include "UI/Presets/CDynList.h"

#include <cstdint>

namespace zek {

class CDynListWhatsNew : public CDynListObject
{
public:
    static constexpr const char* kReleasePattern = "whatsnew*";
    static constexpr const char* kBulletPrefix = "[IMG=is.button#DynListCircle:ListItemMarker] ";

    CDynListWhatsNew() noexcept = default;
    ~CDynListWhatsNew() override;

    static CObject* create();

    void getListItems(int32_t listId, CStringArray& titles) override;
};

} // namespace zek
