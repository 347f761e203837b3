/*
 * Draws an image aligned within a draw layer of this view or of another one. Initialising reads
 * the alignment, crop and tiling settings and picks the layer; each area update then recomputes
 * the image position from that layer, and drawing only uses the stored result. If the layer is not
 * there, the picture stays undrawn until a later area update finds it.
 */
#include "UI/Controls/CPicture.h"

#include "Core/CString.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Views/ViewConsole.h"

namespace zek {

namespace {

// Any other text, "left", "top" and an empty one included, gives -1, the near edge.
int32_t pictureAlignment(const CString& text, const char* centre, const char* far)
{
    if (text == centre)
        return 0;
    if (text == far)
        return 1;
    return -1;
}

} // namespace

CPicture::CPicture() = default;

CPicture::~CPicture()
{
    mAlignmentTarget.release();
}

CObject* CPicture::create()
{
    return new CPicture();
}

CErrorList* CPicture::init()
{
    if (CErrorList* error = CView::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    mAlignmentH = pictureAlignment(getAttrString("pic-alignment-h"), "center", "right");
    mAlignmentV = pictureAlignment(getAttrString("pic-alignment-v"), "center", "bottom");
    mAlignmentTarget.init(this, CString(), CString(), this, CString("pic-alignment-target"));

    mCrop = CBorder{};
    const CString& cropText = getAttrString("crop");
    // Only the exact text "0" turns cropping off; "0 0 0 0" still takes the cropped path with a
    // layer of its own.
    mIsCropped = !(cropText == "0");
    mIsTilingX = getAttrBool("is-tiling-x");
    mIsTilingY = getAttrBool("is-tiling-y");
    if (mIsCropped) {
        mCrop = parseBorder(cropText, false, true);
        mDrawLayer = addDrawLayer();
    } else {
        mDrawLayer = 1;
    }
    return nullptr;
}

CErrorList* CPicture::onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    if (CErrorList* error = CView::onViewAreaUpdate(total, clip))
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    // Done before the position is computed, because without an alignment target the reference is
    // this view and this very layer. At a total width of 100, a crop of 10 left and 20 right gives
    // a layer starting at 10 and 70 wide.
    if (mIsCropped)
        snapImageRect(mDrawLayer, CViewAreaRect{mCrop.left, mCrop.top, total.width - mCrop.left - mCrop.right,
                                                total.height - mCrop.top - mCrop.bottom});

    CView* reference = mAlignmentTarget.resolve();
    if (!reference)
        reference = this;
    // A cropped picture's layer index may not exist in the target: reading it there
    // would place the frame by a rectangle that belongs to nobody.
    mIsPlaced = reference->drawLayer(mDrawLayer) != nullptr;
    if (!mIsPlaced) {
        printViewLine(CString("Picture alignment target has no draw layer ") + CString::fromInt(mDrawLayer),
                      getFullName());
        return nullptr;
    }
    reference->getAlignedImageCoords(0, true, mAlignmentH, mAlignmentV, mDrawLayer, mImagePosition);
    return nullptr;
}

bool CPicture::prepareDraw()
{
    drawImageSetRange(mImage, 0, true, false, nullptr, 1.0);
    return true;
}

CErrorList* CPicture::draw(CRenderJob* job)
{
    // The flag guards against drawing at a position left over from an earlier area update.
    if (mIsPlaced)
        drawImageLayer(job, mImage, mImagePosition, mDrawLayer, mIsTilingX, mIsTilingY);
    return nullptr;
}

CErrorList* CPicture::updateCompactSize()
{
    double width = 0.0;
    double height = 0.0;
    // The compact size is taken from the image itself; the crop borders are not subtracted.
    getImageSetRange(0, true, width, height, false);
    if (CErrorList* error = setAttrChecked(CString("compact-width"), width, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = setAttrChecked(CString("compact-height"), height, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

} // namespace zek
