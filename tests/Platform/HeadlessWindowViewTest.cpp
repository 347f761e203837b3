// The headless window view: rectangles from the bottom left mapped to rows, exact copies
// at equal sizes, nearest-neighbour scaling otherwise, nothing written outside the
// surface or read outside the image, and the log of presents.

#include "Platform/HeadlessWindowView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace zek::platform;

namespace {

// An image whose pixel (x, y from the top) is (x, y, 7, fourth 99).
struct TestImage
{
    int32_t width, height;
    std::vector<uint8_t> bytes;

    TestImage(int32_t w, int32_t h) : width(w), height(h), bytes(size_t(w) * h * 4)
    {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = &bytes[(size_t(y) * w + x) * 4];
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 7;
                p[3] = 99;
            }
    }
    CViewImage view() const { return {bytes.data(), width, height, width * 4}; }
};

// The surface as "x,y" of the image pixel shown at each surface pixel, "." for none.
std::vector<std::string> shown(const CHeadlessWindowView& view)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < view.bounds().height; ++y) {
        std::string row;
        for (int32_t x = 0; x < view.bounds().width; ++x) {
            const uint8_t* p = view.pixelAt(x, y);
            if (!row.empty())
                row += ' ';
            row += p[3] == 0 ? std::string(".") : std::to_string(p[0]) + "," + std::to_string(p[1]);
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(HeadlessWindowView, DrawsRectanglesFromTheBottomLeft)
{
    const TestImage image(4, 3);
    struct Case
    {
        const char* name;
        CViewRect source, destination;
        std::vector<std::string> surface;  // 5 x 4 points
    };
    const Case cases[] = {
        // Source (1, 0, 2, 2): image rows 3 - 2 = 1 and 2, columns 1 and 2. Destination
        // (2, 1, 2, 2): surface rows 4 - 3 = 1 and 2, columns 2 and 3.
        {"equal sizes copy", {1, 0, 2, 2}, {2, 1, 2, 2},
         {". . . . .", ". . 1,1 2,1 .", ". . 1,2 2,2 .", ". . . . ."}},
        {"the whole image at the bottom left", {0, 0, 4, 3}, {0, 0, 4, 3},
         {". . . . .", "0,0 1,0 2,0 3,0 .", "0,1 1,1 2,1 3,1 .", "0,2 1,2 2,2 3,2 ."}},
        // 4 x 2 into 2 x 1: the pixels under the destination centres, columns 1 and 3 of
        // image row 1 + 1 = 2 (rows 1 and 2 of the source, centre at the second).
        {"halved: nearest pixels", {0, 0, 4, 2}, {0, 3, 2, 1}, {"1,2 3,2 . . .", ". . . . .", ". . . . .", ". . . . ."}},
        {"doubled: each pixel twice", {3, 2, 1, 1}, {3, 0, 2, 2},
         {". . . . .", ". . . . .", ". . . 3,0 3,0", ". . . 3,0 3,0"}},
        {"cut at the surface's edges", {0, 0, 4, 3}, {-2, 2, 4, 3},
         {"2,1 3,1 . . .", "2,2 3,2 . . .", ". . . . .", ". . . . ."}},
        {"source partly outside the image: that part is not drawn", {-1, 2, 3, 2}, {0, 0, 3, 2},
         {". . . . .", ". . . . .", ". . . . .", ". 0,0 1,0 . ."}},
        {"entirely outside the surface", {0, 0, 4, 3}, {5, 0, 4, 3}, {". . . . .", ". . . . .", ". . . . .", ". . . . ."}},
        {"empty destination", {0, 0, 4, 3}, {0, 0, 0, 3}, {". . . . .", ". . . . .", ". . . . .", ". . . . ."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHeadlessWindowView view(5, 4);
        view.drawImage(image.view(), c.source, c.destination);
        EXPECT_EQ(shown(view), c.surface);
        ASSERT_EQ(view.presents().size(), 1u);
        EXPECT_EQ(view.presents()[0].source, c.source);
        EXPECT_EQ(view.presents()[0].destination, c.destination);
        EXPECT_EQ(view.presents()[0].imageWidth, 4);
    }
}

TEST(HeadlessWindowView, ShowsRedGreenBlueOpaque)
{
    const TestImage image(1, 1);
    CHeadlessWindowView view(1, 1);
    EXPECT_EQ(view.bounds(), (CViewRect{0, 0, 1, 1}));
    view.drawImage(image.view(), {0, 0, 1, 1}, {0, 0, 1, 1});
    const uint8_t* p = view.pixelAt(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0, 0, 7, 255}));
    view.clearPresents();
    EXPECT_TRUE(view.presents().empty());
}
