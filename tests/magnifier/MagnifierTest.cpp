/*
 * Drives the lens engine over an in-memory screen and compares every pixel with a model of the
 * lens. A test sets size and zoom with Reset, places the lens with Update, and takes it away with
 * Reset(0, 0, 1), after which the screen must hold its original pixels. The screen records its
 * reads and writes, so tests can also check how the engine got its result, and it can make a
 * chosen platform call fail. The engine reports failures through a callback, whose codes the
 * fixture gathers in quits.
 */
#include "OemModules/KorMagnifier/Magnifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/magnifier/MagnifierTestSupport.h"

namespace {

using magnifiertest::PatternScreen;
using platform::MemoryScreen;
using testsupport::LensModel;

class MagnifierTest : public ::testing::Test {
protected:
    PatternScreen screen{640, 480};
    std::vector<int> quits;
    // Declared last, so it is destroyed first: the destructor still takes a lens off the screen
    // and may report to quits, and both must be alive then.
    CMagnifier magnifier{screen, [this](int code) { quits.push_back(code); }};

    // Reset only sets size and zoom; the lens appears with the Update that gives it a point, so
    // the order matters.
    void Show(const LensModel& lens) {
        magnifier.Reset(lens.width, lens.height, static_cast<WORD>(lens.zoom));
        magnifier.Update({lens.pointX, lens.pointY});
    }

    // The lens is exact at every point of the path, and its end leaves no trace.
    void Follow(LONG width, LONG height, WORD zoom, const std::vector<CPoint>& path) {
        magnifier.Reset(width, height, zoom);
        for (const CPoint& point : path) {
            // A mismatch leaves Follow at once, but not the test that called it, and skips the
            // removal below.
            magnifier.Update(point);
            ASSERT_EQ(screen.Mismatches({width, height, zoom, point.x, point.y}), 0)
                << "at " << point.x << ", " << point.y;
        }
        magnifier.Reset(0, 0, 1);
        EXPECT_TRUE(screen.Untouched());
        // Matching pixels would not reveal a bitmap the engine forgot to release, so the count is
        // checked as well.
        EXPECT_EQ(screen.LiveBitmaps(), 0);
    }
};

struct LensCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    LensModel lens;
};

class MagnifierLensTest : public MagnifierTest, public ::testing::WithParamInterface<LensCase> {};

TEST_P(MagnifierLensTest, PaintsTheEnlargedScreenAndRestoresItExactly) {
    const LensModel lens = GetParam().lens;
    Show(lens);

    // The rectangle is not clipped to the screen: 200 x 100 at (10, 5) gives (-90, -45)-(110, 55),
    // and the write below is recorded with the same corners.
    const CRect expected{lens.Left(), lens.Top(), lens.Left() + lens.width,
                         lens.Top() + lens.height};
    EXPECT_EQ(magnifier.LensRect(), expected);
    EXPECT_EQ(screen.Mismatches(lens), 0);
    // The finished lens reaches the screen in a single write; stretching or drawing its frame on
    // the screen itself would add more and show half-made states.
    ASSERT_EQ(screen.Writes().size(), 1u);
    EXPECT_EQ(screen.Writes()[0], expected);

    magnifier.Reset(0, 0, 1);
    EXPECT_TRUE(screen.Untouched());
    EXPECT_EQ(screen.LiveBitmaps(), 0);
    EXPECT_TRUE(quits.empty());
}

// The sizes leave remainders when divided by the zoom (199 / 4 is 49.75, 200 / 16 is 12.5), so
// lens edges cut through enlarged pixels. The last two lenses hang over opposite corners of the
// 640 x 480 screen.
INSTANTIATE_TEST_SUITE_P(
    Lenses, MagnifierLensTest,
    ::testing::Values(LensCase{"WorkedExample", {200, 100, 2, 500, 400}},
                      LensCase{"OddSizes", {201, 101, 3, 300, 200}},
                      LensCase{"SizeNotAMultipleOfZoom", {199, 97, 4, 320, 240}},
                      LensCase{"HighestZoom", {200, 100, 16, 100, 100}},
                      LensCase{"PastTopLeftEdge", {200, 100, 2, 10, 5}},
                      LensCase{"PastBottomRightEdge", {200, 100, 3, 635, 479}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoundCase {
    const char* name;
    LONG width;
    LONG height;
    LONG expectedWidth;
    LONG expectedHeight;
};

class MagnifierBoundTest : public MagnifierTest, public ::testing::WithParamInterface<BoundCase> {};

// Each side is bounded on its own, so 0x4000 x 100 becomes 640 x 100. Size() must show this right
// after Reset, before an Update uses it; adding a coordinate to an unbounded 0x7FFFFFFF would
// overflow 32 bits.
TEST_P(MagnifierBoundTest, ALensLargerThanTheScreenIsTheScreensSize) {
    const BoundCase& c = GetParam();
    magnifier.Reset(c.width, c.height, 4);
    EXPECT_EQ(magnifier.Size().cx, c.expectedWidth);
    EXPECT_EQ(magnifier.Size().cy, c.expectedHeight);

    magnifier.Update({300, 200});
    EXPECT_TRUE(quits.empty());
    // Even a lens of the screen's size follows the pointer: 640 x 480 at (300, 200) covers (-20,
    // -40)-(620, 440), and the columns and rows beyond must stay clean.
    EXPECT_EQ(screen.Mismatches({c.expectedWidth, c.expectedHeight, 4, 300, 200}), 0);
    magnifier.Reset(0, 0, 1);
    EXPECT_TRUE(screen.Untouched());
}

INSTANTIATE_TEST_SUITE_P(Sizes, MagnifierBoundTest,
                         ::testing::Values(BoundCase{"LargerThanTheScreen", 800, 600, 640, 480},
                                           BoundCase{"Largest", 0x7FFFFFFF, 0x7FFFFFFF, 640, 480},
                                           BoundCase{"WideOnly", 0x4000, 100, 640, 100},
                                           BoundCase{"TallOnly", 200, 0x4000, 200, 480},
                                           BoundCase{"ExactlyTheScreen", 640, 480, 640, 480}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MagnifierTest, WorkedExampleShowsTheCentralAreaTwiceAsLarge) {
    Show({200, 100, 2, 500, 400});
    EXPECT_EQ(magnifier.LensRect(), (CRect{400, 350, 600, 450}));
    // Source (450, 375)-(550, 425): its corner fills lens pixels 2..3, its centre the lens centre.
    EXPECT_EQ(screen.Pixel(402, 352), screen.Clean(451, 376));
    EXPECT_EQ(screen.Pixel(403, 353), screen.Clean(451, 376));
    EXPECT_EQ(screen.Pixel(500, 400), screen.Clean(500, 400));
    // Lens pixel (198, 98) halves to (99, 49), which added to the source corner (450, 375) gives
    // (549, 424).
    EXPECT_EQ(screen.Pixel(598, 448), screen.Clean(549, 424));
}

// 201 / 2 rounds down to 100, so the left edge is where a lens 200 wide has it and the right edge
// moves from 600 to 601.
TEST_F(MagnifierTest, OddWidthPutsTheExtraColumnRightOfThePointer) {
    Show({201, 100, 2, 500, 400});
    EXPECT_EQ(magnifier.LensRect().left, 400);
    EXPECT_EQ(magnifier.LensRect().right, 601);
}

TEST_F(MagnifierTest, TheSamePointTwiceChangesNothing) {
    magnifier.Reset(200, 100, 2);
    magnifier.MoveLens({300, 200});
    const CRect lens = magnifier.LensRect();
    // Drops the records of the first move, so that whatever is found below comes from the repeated
    // point.
    screen.ClearRecords();
    magnifier.MoveLens({300, 200});
    EXPECT_TRUE(screen.Reads().empty());
    EXPECT_TRUE(screen.Writes().empty());
    EXPECT_EQ(magnifier.LensRect(), lens);
}

// The lens goes from (200, 150)-(400, 250) to (210, 145)-(410, 245). Only 2050 pixels of the 210 x
// 105 union are new, yet at the screen's default cost per call one read of all 22050 is preferred
// to two reads of strips.
TEST_F(MagnifierTest, AnOverlappingMoveCapturesAndPaintsOnlyTheUnion) {
    Show({200, 100, 2, 300, 200});
    screen.ClearRecords();
    magnifier.Update({310, 195});

    const CRect both{200, 145, 410, 250};
    EXPECT_EQ(screen.Reads(), std::vector<CRect>{both});
    EXPECT_EQ(screen.Writes(), std::vector<CRect>{both});
    EXPECT_EQ(magnifier.CaptureRect(), both);
    EXPECT_EQ(screen.Mismatches({200, 100, 2, 310, 195}), 0);
}

// Here the union is 410 x 304 = 124640 pixels and the strips hold 4640, so the saving outweighs a
// second call. The strips complete the union, not just the new lens: (120, 86)-(130, 90) lies in
// neither lens but is part of the single write.
TEST_F(MagnifierTest, ALargeLensReadsOnlyTheStripsItUncovers) {
    Show({400, 300, 4, 320, 240});
    screen.ClearRecords();
    magnifier.Update({330, 236});

    // Old lens (120, 90)-(520, 390); new (130, 86)-(530, 386).
    const std::vector<CRect> strips{{120, 86, 530, 90}, {520, 90, 530, 390}};
    EXPECT_EQ(screen.Reads(), strips);
    EXPECT_EQ(screen.Writes(), std::vector<CRect>{(CRect{120, 86, 530, 390})});
    EXPECT_EQ(screen.Mismatches({400, 300, 4, 330, 236}), 0);
}

// Steps in one direction carry the lens out of its background's area again and again.
std::vector<CPoint> DriftPath() {
    std::vector<CPoint> path{{50, 40}};
    for (int step = 0; step < 120; ++step) {
        // The new point is built from last before push_back can move the vector's storage, and
        // last is not used after that.
        const CPoint& last = path.back();
        path.push_back(step < 80 ? CPoint{last.x + 7, last.y + (step % 3 == 0)}
                                 : CPoint{last.x - 2, last.y + 5});
    }
    return path;
}

TEST_F(MagnifierTest, ALongDriftStaysExact) {
    // After 80 steps the pointer is at (610, 67), where a lens 90 wide ends at 655, so the drift
    // also crosses the right edge before it turns back.
    Follow(90, 60, 3, DriftPath());
}

// Small and large moves, back and forth, and past every edge.
const std::vector<CPoint> kWanderingPath{{100, 100}, {101, 100}, {103, 104}, {160, 130}, {600, 450},
                                         {590, 440}, {5, 470},   {6, 468},   {320, 240}, {330, 250},
                                         {320, 240}, {-30, -20}, {0, 0},     {639, 0},   {600, 30}};

// The two lenses share no pixel, so each area gets its own write: 2 x 20000 pixels instead of a
// 500 x 350 union.
TEST_F(MagnifierTest, AJumpRestoresTheOldAreaBeforeCapturingTheNewOne) {
    Show({200, 100, 2, 150, 100});
    screen.ClearRecords();
    magnifier.Update({450, 350});

    const CRect oldLens{50, 50, 250, 150};
    const CRect newLens{350, 300, 550, 400};
    EXPECT_EQ(screen.Writes(), (std::vector<CRect>{oldLens, newLens}));
    EXPECT_EQ(screen.Reads(), std::vector<CRect>{newLens});
    EXPECT_EQ(screen.Mismatches({200, 100, 2, 450, 350}), 0);
}

TEST_F(MagnifierTest, AWanderingLensNeverMagnifiesItselfAndLeavesNoTrace) {
    // A capture that took in pixels of the shown lens would enlarge them again; the model draws on
    // the clean screen alone, so that counts as mismatches.
    Follow(120, 80, 3, kWanderingPath);
}

// Where a call costs little, each strip is read on its own straight into the
// background rather than through the frame.
TEST_F(MagnifierTest, StripsReadOneByOneKeepEveryMoveExact) {
    // With calls costing nothing, the saved pixels decide, and the move that read its whole union
    // above now reads two strips.
    screen.SetPixelsPerCall(0);
    Show({200, 100, 2, 300, 200});
    screen.ClearRecords();
    magnifier.Update({310, 195});
    // Old lens (200, 150)-(400, 250); new (210, 145)-(410, 245).
    EXPECT_EQ(screen.Reads(), (std::vector<CRect>{{200, 145, 410, 150}, {400, 150, 410, 250}}));
    EXPECT_EQ(screen.Mismatches({200, 100, 2, 310, 195}), 0);

    // The 200 x 100 lens is still shown here, so Follow's Reset must take it away before the new
    // size is painted.
    Follow(120, 80, 3, kWanderingPath);
    Follow(90, 60, 3, DriftPath());
}

TEST_F(MagnifierTest, ResetOnAnIdleEngineTouchesNothing) {
    magnifier.Reset(0, 0, 1);
    EXPECT_TRUE(screen.Writes().empty());
    EXPECT_TRUE(quits.empty());
}

// A side of zero is a valid request for no lens, unlike a negative one, which ends in a quit code.
TEST_F(MagnifierTest, AZeroSizedLensPaintsNothing) {
    magnifier.Reset(0, 100, 2);
    magnifier.Update({300, 200});
    magnifier.Reset(200, 0, 2);
    magnifier.Update({300, 200});
    EXPECT_TRUE(screen.Writes().empty());
    EXPECT_TRUE(quits.empty());
}

// The refused Reset changes nothing: the old zoom stays, and so does the background needed to take
// the shown lens away later.
TEST_F(MagnifierTest, ZoomZeroQuitsWithCode2AndKeepsTheLensUntilTheNextReset) {
    Show({200, 100, 2, 300, 200});
    magnifier.Reset(200, 100, 0);
    EXPECT_EQ(quits, std::vector<int>{2});
    EXPECT_EQ(magnifier.Zoom(), 2);
    EXPECT_FALSE(screen.Untouched());

    magnifier.Reset(0, 0, 1);
    EXPECT_TRUE(screen.Untouched());
}

TEST_F(MagnifierTest, DestructionTakesTheLensAway) {
    {
        CMagnifier local(screen, [](int) {});
        local.Reset(200, 100, 2);
        local.Update({300, 200});
        // Without this check the test would pass even if no lens had been painted.
        ASSERT_FALSE(screen.Untouched());
    }
    EXPECT_TRUE(screen.Untouched());
}

// Which update fails: the first paint, a small move, or a move far enough
// to take the background along.
enum class Moment { FirstPaint, SmallMove, LongMove };

struct FailureCase {
    const char* name;
    Moment moment;
    MemoryScreen::Call call;
    // How many calls of this kind succeed, counted from the update under test, before one fails.
    // In the first paint BitBlt with 0 fails the capture and with 1 the paint to the screen.
    int successes;
    MemoryScreen::Failure how = MemoryScreen::Failure::Return;
    // A screen whose strips are read one by one, straight into the background.
    bool cheapCalls = false;
};

class MagnifierFailureTest : public MagnifierTest,
                             public ::testing::WithParamInterface<FailureCase> {};

// A failed update ends the program; the lens it leaves still goes away cleanly.
TEST_P(MagnifierFailureTest, AFailedPlatformCallDuringAnUpdateQuitsWithCode1) {
    const FailureCase& c = GetParam();
    if (c.cheapCalls)
        screen.SetPixelsPerCall(0);
    magnifier.Reset(200, 100, 2);
    if (c.moment != Moment::FirstPaint)
        magnifier.Update({300, 200});
    // Armed only after Reset and any first paint, so their calls do not use up the count.
    screen.FailAfter(c.call, c.successes, c.how);
    // The long move shifts the lens by (180, 90), from (200, 150)-(400, 250) to (380, 240)-(580,
    // 340). The two still overlap by 20 x 10 pixels, so this is not a jump to a separate area.
    magnifier.Update(c.moment == Moment::LongMove ? CPoint{480, 290} : CPoint{310, 195});
    EXPECT_EQ(quits, std::vector<int>{1});

    // Lets calls succeed again, since taking the lens away needs them. The callback only records
    // the code, so the engine can still be used after it.
    screen.FailAfter(c.call, 1 << 30);
    magnifier.Reset(0, 0, 1);
    EXPECT_TRUE(screen.Untouched());
}

using enum Moment;
using Call = MemoryScreen::Call;
constexpr auto kThrow = MemoryScreen::Failure::Throw;

// The counts follow the order of the engine's calls. If a move gains or loses a BitBlt, a case may
// fail another call than its name says, or none, and then quits stays empty and the test fails.
INSTANTIATE_TEST_SUITE_P(
    Calls, MagnifierFailureTest,
    ::testing::Values(
        FailureCase{"DisplayContext", FirstPaint, Call::CreateContext, 0},
        FailureCase{"BackgroundBitmap", FirstPaint, Call::CreateBitmap, 0},
        FailureCase{"FrameBitmap", FirstPaint, Call::CreateBitmap, 1},
        FailureCase{"Capture", FirstPaint, Call::BitBlt, 0},
        FailureCase{"PaintToScreen", FirstPaint, Call::BitBlt, 1},
        FailureCase{"Stretch", FirstPaint, Call::StretchBlt, 0},
        FailureCase{"FrameLine", FirstPaint, Call::DrawLine, 3},
        FailureCase{"BackgroundOutOfMemory", FirstPaint, Call::CreateBitmap, 0, kThrow},
        FailureCase{"FrameOutOfMemory", FirstPaint, Call::CreateBitmap, 1, kThrow},
        FailureCase{"MoveFrameBitmap", SmallMove, Call::CreateBitmap, 0},
        FailureCase{"MoveCapture", SmallMove, Call::BitBlt, 0},
        FailureCase{"MoveBackgroundStrip", SmallMove, Call::BitBlt, 1},
        FailureCase{"MoveRestoredStrip", SmallMove, Call::BitBlt, 3},
        FailureCase{"MovePaint", SmallMove, Call::BitBlt, 5},
        FailureCase{"MoveStretch", SmallMove, Call::StretchBlt, 0},
        FailureCase{"MoveStripIntoBackground", SmallMove, Call::BitBlt, 1, {}, true},
        FailureCase{"MoveStripIntoFrame", SmallMove, Call::BitBlt, 3, {}, true},
        FailureCase{"MovePaintAfterStrips", SmallMove, Call::BitBlt, 4, {}, true},
        FailureCase{"MovedBackgroundBitmap", LongMove, Call::CreateBitmap, 0},
        FailureCase{"MovedBackgroundCopy", LongMove, Call::BitBlt, 0},
        FailureCase{"MovedBackgroundOutOfMemory", LongMove, Call::CreateBitmap, 0, kThrow}),
    [](const auto& info) { return std::string(info.param.name); });

// The first BitBlt of this Reset is the one that puts the background back; its failure gives 2,
// where a failed update gives 1.
TEST_F(MagnifierTest, AFailedRestoreQuitsWithCode2) {
    Show({200, 100, 2, 300, 200});
    screen.FailAfter(MemoryScreen::Call::BitBlt, 0);
    magnifier.Reset(0, 0, 1);
    EXPECT_EQ(quits, std::vector<int>{2});
}

// INT32_MIN is included because its negation does not fit in 32 bits. Reset and Update together
// must report exactly one code, and the same engine goes on to the next size.
TEST_F(MagnifierTest, AnUnusableLensSizeQuitsWithCode1) {
    const CSize sizes[] = {{-5, 100}, {200, -1}, {INT32_MIN, INT32_MIN}, {INT32_MIN, 100}};
    for (const CSize& size : sizes) {
        quits.clear();
        magnifier.Reset(size.cx, size.cy, 2);
        magnifier.Update({300, 200});
        EXPECT_EQ(quits, std::vector<int>{1}) << size.cx << " x " << size.cy;
    }
    EXPECT_TRUE(screen.Untouched());
}

TEST(KoraExceptionTest, TextNamesTheSourceLineAndError) {
    EXPECT_STREQ(KoraException("CMagnifier", 42, 8).what(), "Win32 error in CMagnifier@42: 8");
    // The flag is 1 even when the error number is 0.
    EXPECT_EQ(KoraException("CMagnifier", 1, 0).Flag(), 1);
}

// Without an Update there is no frame to draw into. Called directly, ZoomInto lets the exception
// out to its caller, whereas a failure inside Update arrives as a quit code.
TEST_F(MagnifierTest, AMissingFrameBitmapThrowsWithTheErrorText) {
    magnifier.Reset(200, 100, 2);
    try {
        magnifier.ZoomInto();
        FAIL() << "no exception";
    } catch (const KoraException& e) {
        // rfind with position 0 matches only at the start, so the source line and error number
        // that follow may vary.
        EXPECT_EQ(std::string(e.what()).rfind("Win32 error in CMagnifier@", 0), 0u) << e.what();
    }
}

}  // namespace
