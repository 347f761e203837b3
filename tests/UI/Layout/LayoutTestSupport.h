#pragma once
// Area trees for the layout tests: a fake owner standing in for a view (it logs each
// rectangle it is told and can fail or act on demand) and a tree that creates areas
// with their owners and destroys them children first, as views do.

#include "Core/CErrorList.h"
#include "UI/Layout/CViewArea.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {

class CFakeAreaOwner : public CViewAreaUpdateHandler
{
public:
    explicit CFakeAreaOwner(const std::string& areaName, bool debugLine = true)
    {
        name = areaName.c_str();
        debug = debugLine;
    }

    CErrorList* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override
    {
        if (CErrorList* error = CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip))
            return error;
        ++updates;
        lastTotal = total;
        lastClip = clip;
        if (failUpdates > 0) {
            --failUpdates;
            return ZEK_ERROR("@zekstr_Test_handleViewAreaUpdate_Failed Owner failed");
        }
        return onUpdate ? onUpdate() : nullptr;
    }
    CErrorList* updateCompactSize() override
    {
        ++compactRequests;
        return onCompactSize ? onCompactSize() : nullptr;
    }

    int updates = 0;
    int compactRequests = 0;
    int failUpdates = 0; // the next n updates return an error
    CViewAreaRect lastTotal;
    CViewAreaRect lastClip;
    std::function<CErrorList*()> onUpdate;
    std::function<CErrorList*()> onCompactSize;
};

class CAreaTree
{
public:
    CAreaTree() = default;
    CAreaTree(const CAreaTree&) = delete;
    CAreaTree& operator=(const CAreaTree&) = delete;
    ~CAreaTree()
    {
        for (size_t i = mAreas.size(); i-- > 0;)
            destroy(mAreas[i]);
    }

    // A root area (no size yet).
    CViewArea& root(const std::string& name = "root", bool scrollable = false)
    {
        return make(name, nullptr, scrollable);
    }
    // A root area of a fixed size (device pixels at scale 1).
    CViewArea& fixedRoot(double width, double height)
    {
        CViewArea& area = root();
        area.buildWidthFixed(width);
        area.buildHeightFixed(height);
        return area;
    }
    CViewArea& add(CViewArea& parent, const std::string& name, bool scrollable = false)
    {
        return make(name, &parent, scrollable);
    }
    // Destroys one area (its children must be gone already).
    void destroy(CViewArea* area)
    {
        for (size_t i = 0; i < mAreas.size(); ++i)
            if (mAreas[i] == area) {
                delete area;
                mAreas[i] = nullptr;
            }
    }

    static CFakeAreaOwner& owner(const CViewArea& area) { return *static_cast<CFakeAreaOwner*>(area.owner()); }
    const std::vector<CViewArea*>& areas() const { return mAreas; }

private:
    CViewArea& make(const std::string& name, CViewArea* parent, bool scrollable)
    {
        mOwners.push_back(std::make_unique<CFakeAreaOwner>(name));
        auto* area = new CViewArea(mOwners.back().get(), parent, scrollable);
        mAreas.push_back(area);
        return *area;
    }

    std::vector<std::unique_ptr<CFakeAreaOwner>> mOwners;
    std::vector<CViewArea*> mAreas;
};

inline std::vector<CViewArea*> listed(const CViewAreaList* list)
{
    return list ? std::vector<CViewArea*>(list->begin(), list->end()) : std::vector<CViewArea*>();
}

} // namespace zek::test
