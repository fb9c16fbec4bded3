// Painting into the simulated display: a window tree painted and flushed, scrolled
// children, invalidation that is clipped away, the node pool running dry, scrolling that
// must equal a full repaint, and the choice of graphics mode.
#include <functional>
#include <vector>

#include "toolkit/scroll.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

constexpr UINT16 kSolidClass = 60;
constexpr UINT16 kPatternClass = 61;

// Solid windows paint their class-data colour.
UINT64 EFIAPI SolidProc(GUI_MESSAGE *m) {
  if (m->Message != GUI_MSG_PAINT) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_PAINT_CONTEXT *pc = BeginPaint(m);
  if (pc != nullptr) {
    FillClip(*pc, *(GUI_COLOUR *)GetWindowClassData(pc->Window, kSolidClass));
    EndPaint(pc);
  }
  m->Result = 0;
  return 0;
}

// A colour for every client point; red never drops below 0x80, unlike the root's.
GUI_COLOUR PatternAt(INT32 x, INT32 y) {
  return 0xFF800000u | (UINT32((y * 7) & 0x7F) << 16) | (UINT32((x * 13) & 0xFF) << 8) | UINT32((x + 3 * y) & 0xFF);
}

UINT64 EFIAPI PatternProc(GUI_MESSAGE *m) {
  if (m->Message != GUI_MSG_PAINT) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_PAINT_CONTEXT pc = {};
  if (InitPaintContext(m, &pc)) {
    INT32 dx, dy;
    ClientOffset(pc.Window, &dx, &dy);
    for (INT32 y = pc.Clip.Top; y < pc.Clip.Bottom; y++)
      for (INT32 x = pc.Clip.Left; x < pc.Clip.Right; x++)
        pc.Surface->Pixels[(UINTN)y * pc.Surface->Width + x] = PatternAt(x - dx, y - dy);
  }
  m->Result = 0;
  return 0;
}

class PaintTest : public ToolkitFixture {
 protected:
  void SetUp() override {
    ToolkitFixture::SetUp();
    ASSERT_EQ(RegisterClass(SolidProc, GUI_CLASS_BASE, 4, kSolidClass), EFI_SUCCESS);
    ASSERT_EQ(RegisterClass(PatternProc, GUI_CLASS_BASE, 0, kPatternClass), EFI_SUCCESS);
    root_ = CreateRoot();
    ASSERT_NE(root_, nullptr);
  }

  GUI_WINDOW *Solid(GUI_WINDOW *parent, INT32 x, INT32 y, INT32 w, INT32 h, GUI_COLOUR colour,
                    UINT32 style = GUI_WINDOW_FLAG_VISIBLE) {
    GUI_COLOUR data = colour;
    return CreateWindow(1, parent, x, y, w, h, 0, style, kSolidClass, &data);
  }

  // The display, checked against one expected colour per pixel.
  void ExpectScreen(const std::function<GUI_COLOUR(INT32, INT32)> &expected) {
    for (uint32_t y = 0; y < Display().Height(); y++)
      for (uint32_t x = 0; x < Display().Width(); x++)
        ASSERT_EQ(ScreenColour(Display(), x, y), expected(x, y)) << "at " << x << "," << y;
  }

  GUI_WINDOW *root_ = nullptr;
};

bool In(INT32 x, INT32 y, INT32 l, INT32 t, INT32 r, INT32 b) { return x >= l && x < r && y >= t && y < b; }

TEST_F(PaintTest, AWindowTreeReachesTheDisplayThroughThePaintAndFlushLists) {
  GUI_WINDOW *panel = Solid(root_, 4, 4, 30, 20, 0xFFFF0000);
  Solid(panel, 2, 3, 5, 6, 0xFF00FF00);
  Solid(panel, 10, 3, 5, 6, 0xFF0000FF, 0);  // hidden
  // Created later, so first in the list: below the panel's corner.
  GUI_WINDOW *under = Solid(root_, 30, 20, 10, 10, 0xFFFFFF00);
  ASSERT_EQ(InvalidateRect(root_, nullptr, FALSE), EFI_SUCCESS);
  uint64_t blts = Display().BltCount();
  Drain();
  EXPECT_GT(Display().BltCount(), blts);
  ExpectScreen([](INT32 x, INT32 y) {
    if (In(x, y, 6, 7, 11, 13)) return 0xFF00FF00u;
    if (In(x, y, 4, 4, 34, 24)) return 0xFFFF0000u;
    if (In(x, y, 30, 20, 40, 30)) return 0xFFFFFF00u;
    return kRootColour;
  });
  // Brought to the top, it repaints the corner it now covers.
  BringWindowToTop(under);
  Drain();
  EXPECT_EQ(ScreenColour(Display(), 31, 21), 0xFFFFFF00u);
  EXPECT_EQ(ScreenColour(Display(), 29, 21), 0xFFFF0000u);
  EXPECT_EQ(root_->FirstChild, panel);
}

TEST_F(PaintTest, AScrolledChildPaintsItsChildrenAtTheirScreenPlace) {
  GUI_WINDOW *view = Solid(root_, 10, 10, 30, 30, 0xFF202020);
  view->OriginY = 20;  // scrolled down by 20 rows
  view->OriginX = 3;
  Solid(view, 3, 25, 10, 10, 0xFF00FF00);  // client (3, 25): screen (10, 15)
  InvalidateRect(root_, nullptr, TRUE);
  ExpectScreen([](INT32 x, INT32 y) {
    if (In(x, y, 10, 15, 20, 25)) return 0xFF00FF00u;
    if (In(x, y, 10, 10, 40, 40)) return 0xFF202020u;
    return kRootColour;
  });
}

TEST_F(PaintTest, InvalidationOutsideTheParentIsClippedAndAddsNothing) {
  GUI_WINDOW *box = Solid(root_, 5, 5, 10, 10, 0xFF00FF00);
  GUI_WINDOW *child = Solid(box, 2, 2, 4, 4, 0xFFFF0000);
  Drain();
  GUI_RECT outside = {20, 20, 30, 30};  // in the child's coordinates: beyond the box
  EXPECT_EQ(InvalidateRect(child, &outside, FALSE), GUI_STATUS_CLIPPED);
  EXPECT_EQ(gPaintList.First, nullptr);
  EXPECT_EQ(InvalidateRect(nullptr, nullptr, FALSE), GUI_STATUS_REFUSED);
  box->OriginY = 100;  // the child is scrolled out of view
  GUI_MESSAGE paint = {child, GUI_MSG_PAINT, 0, 0, 4, 4};
  EXPECT_EQ(BeginPaint(&paint), nullptr);
}

TEST_F(PaintTest, DamageStillReachesTheScreenWhenTheNodePoolRunsDry) {
  Drain();
  for (INT32 i = 0; i < 64; i++)
    for (INT32 j = 0; j < 64; j++) {
      GUI_RECT r = {2 * i, 2 * j, 2 * i + 1, 2 * j + 1};  // off screen, all separate
      OffsetRect(&r, 1000, 1000);
      AddRegion(GUI_FLUSH_LIST, &r);
    }
  ASSERT_EQ(RegionNodesInUse(), 4096u);
  GUI_WINDOW *late = Solid(root_, 8, 8, 6, 6, 0xFF00FFFF);
  ASSERT_EQ(InvalidateRect(late, nullptr, FALSE), EFI_SUCCESS);
  Drain();
  EXPECT_EQ(ScreenColour(Display(), 10, 10), 0xFF00FFFFu);
}

TEST(FlushStatisticsTest, TheWorstFlushFollowsLongFlushesBelow200Ms) {
  struct Case {
    int flushes;
    UINT64 longestUs;
    UINT32 worstAfter;
  } cases[] = {
      {64, 50000, 3},    // not enough flushes yet: nothing changes
      {65, 50000, 50},   // adopted
      {65, 20000, 50},   // shorter than the worst so far
      {65, 250000, 50},  // 200 ms and more are taken for a stall, not for the display
      {65, 120000, 120},
  };
  gWorstFlushMs = 3;
  ResetFlushStatistics();
  for (const Case &c : cases) {
    GUI_RECT small = {0, 0, 4, 4};
    for (int i = 0; i < c.flushes; i++) RecordFlushStatistics(&small, i == 0 ? c.longestUs : 10);
    UpdateFlushStatistics();
    EXPECT_EQ(gWorstFlushMs, c.worstAfter) << c.flushes << " " << c.longestUs;
    ResetFlushStatistics();
  }
  gWorstFlushMs = 3;
}

struct ScrollCase {
  BOOLEAN compose;
  INT32 distance;
};

class ScrollTest : public PaintTest, public testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, MovedPixelsPlusTheCallersRepaintEqualAFullRepaint) {
  const ScrollCase c = GetParam();
  GUI_WINDOW *frame = Solid(root_, 3, 2, 50, 40, 0xFF101010);
  GUI_WINDOW *list = CreateWindow(2, frame, 4, 5, 40, 30, 0, GUI_WINDOW_FLAG_VISIBLE, kPatternClass, nullptr);
  list->OriginY = 50;
  InvalidateRect(root_, nullptr, TRUE);
  Drain();

  // Scroll: the content moves by distance rows, so the origin moves the other way.
  list->OriginY -= c.distance;
  GUI_RECT client;
  GetClientRect(list, &client);
  ASSERT_TRUE(ScrollWindowRect(list, &client, c.distance, c.compose));
  INT32 step = c.distance < 0 ? -c.distance : c.distance;
  // What the caller repaints: the uncovered rows, and in compose mode the moved rows
  // outside the band that was sent.
  GUI_RECT uncovered = client;
  if (c.distance > 0) uncovered.Bottom = client.Top + step;
  else uncovered.Top = client.Bottom - step;
  ASSERT_EQ(InvalidateRect(list, &uncovered, TRUE), EFI_SUCCESS);
  if (c.compose) {
    GUI_RECT rest = client;
    if (c.distance > 0) rest.Top = client.Bottom - step;
    else rest.Bottom = client.Top + step;
    ASSERT_EQ(InvalidateRect(list, &rest, TRUE), EFI_SUCCESS);
  }
  host::PixelImage scrolled = Display().Capture();

  InvalidateRect(root_, nullptr, TRUE);
  host::PixelImage repainted = Display().Capture();
  ASSERT_EQ(scrolled.width, repainted.width);
  for (uint32_t i = 0; i < scrolled.pixels.size(); i++) {
    const auto &a = scrolled.pixels[i], &b = repainted.pixels[i];
    ASSERT_TRUE(a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue)
        << "pixel " << i % scrolled.width << "," << i / scrolled.width;
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, ScrollTest,
                         testing::Values(ScrollCase{FALSE, 5}, ScrollCase{FALSE, -7}, ScrollCase{TRUE, 4},
                                         ScrollCase{TRUE, -9}, ScrollCase{TRUE, 1}));

TEST_F(PaintTest, ScrollRefusesDistancesThatLeaveNothingToMove) {
  GUI_WINDOW *list = CreateWindow(2, root_, 4, 5, 40, 30, 0, GUI_WINDOW_FLAG_VISIBLE, kPatternClass, nullptr);
  GUI_RECT client;
  GetClientRect(list, &client);
  EXPECT_FALSE(ScrollWindowRect(list, &client, 30, FALSE));
  EXPECT_FALSE(ScrollWindowRect(list, &client, 0, TRUE));
  EXPECT_FALSE(ScrollWindowRect(nullptr, &client, 3, TRUE));
}

}  // namespace
}  // namespace setup_gui_test
