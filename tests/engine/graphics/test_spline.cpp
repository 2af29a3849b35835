// Bezier paths: the file layout, distance queries (with the length measured
// to the curve point at t ~ 0.9), wrapping, nearest-point searches, the node
// ring, corrupt files, and the game's ten flight paths.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/graphics/KSpline.h"
#include "tests/TestFiles.h"

namespace fs = std::filesystem;

namespace {

struct Seg {
    float start[3], end[3], c1[3], c2[3];
};

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// A path file; count overrides the segment count written to the header.
constexpr int32_t kCountOfSegs = std::numeric_limits<int32_t>::min();

std::vector<uint8_t> PathFile(const std::vector<Seg>& segs, bool looping, int32_t count = kCountOfSegs,
                              const std::string& name = "test") {
    std::vector<uint8_t> out;
    Put32(out, 1);
    Put32(out, static_cast<uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    Put32(out, looping ? 1 : 0);
    Put32(out, static_cast<uint32_t>(count != kCountOfSegs ? count : static_cast<int32_t>(segs.size())));
    for (const Seg& s : segs) {
        for (const float* p : {s.start, s.end, s.c1, s.c2})
            for (int k = 0; k < 3; ++k) PutF(out, p[k]);
    }
    return out;
}

// A straight segment with its control points at a third and two thirds.
Seg Straight(float x0, float y0, float x1, float y1) {
    Seg s{};
    s.start[0] = x0, s.start[1] = y0;
    s.end[0] = x1, s.end[1] = y1;
    s.c1[0] = x0 + (x1 - x0) / 3.0f, s.c1[1] = y0 + (y1 - y0) / 3.0f;
    s.c2[0] = x0 + (x1 - x0) * 2.0f / 3.0f, s.c2[1] = y0 + (y1 - y0) * 2.0f / 3.0f;
    return s;
}

void LoadBytes(CKSpline& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(path.LoadFromMemory(bytes.data(), bytes.size()));
}

// Runs fn and fails when it takes far longer than it ever should: the
// faults it guards against are endless loops, so the limit is a hang
// detector, generous enough for a sanitizer build on a busy machine.
template <class Fn>
void Quickly(Fn fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

TEST(SplineSegment, StraightLengthIsToThePointNearNineTenthsAndItsMiddleIsHalfway) {
    CKSpline path;
    LoadBytes(path, PathFile({Straight(0, 0, 300, 0)}, false));
    ASSERT_EQ(path.GetSegmentCount(), 1u);
    EXPECT_NEAR(path.GetSegment(0)->length, 270.0f, 0.01f);
    EXPECT_FLOAT_EQ(path.GetTotalLength(), path.GetSegment(0)->length);

    D3DXVECTOR3 pos, dir;
    ASSERT_TRUE(path.GetPoint(path.GetTotalLength() / 2.0f, &pos, &dir));
    EXPECT_NEAR(pos.x, 150.0f, 0.01f);
    EXPECT_NEAR(pos.y, 0.0f, 1e-4f);
    // Not normalised: the step of 0.1 in t.
    EXPECT_NEAR(dir.x, 30.0f, 0.01f);
}

TEST(SplineSegment, EvaluateIsTheBernsteinForm) {
    SplineSegment s;
    const float p0[3] = {0, 0, 0}, p1[3] = {0, 100, 0}, p2[3] = {100, 100, 0}, p3[3] = {100, 0, 5};
    std::memcpy(s.P0, p0, sizeof p0);
    std::memcpy(s.P1, p1, sizeof p1);
    std::memcpy(s.P2, p2, sizeof p2);
    std::memcpy(s.P3, p3, sizeof p3);
    float out[3];
    s.Evaluate(0.5f, out);
    EXPECT_FLOAT_EQ(out[0], 50.0f);
    EXPECT_FLOAT_EQ(out[1], 75.0f);
    EXPECT_FLOAT_EQ(out[2], 0.625f);
    s.Evaluate(1.0f, out);
    EXPECT_FLOAT_EQ(out[0], 100.0f);
    EXPECT_FLOAT_EQ(out[2], 5.0f);
}

TEST(Spline, DistanceZeroIsTheStartAndTotalLengthIsTheEnd) {
    CKSpline path;
    const Seg a = Straight(600, 100, 400, 200);
    Seg b{};
    b.start[0] = 400, b.start[1] = 200;
    b.end[0] = 100, b.end[1] = 300;
    b.c1[0] = 300, b.c1[1] = 400;
    b.c2[0] = 200, b.c2[1] = 0;
    LoadBytes(path, PathFile({a, b}, false));
    EXPECT_EQ(path.GetName(), "test");
    EXPECT_FALSE(path.IsLooping());

    D3DXVECTOR3 pos, dir;
    ASSERT_TRUE(path.GetPoint(0.0f, &pos, &dir));
    EXPECT_FLOAT_EQ(pos.x, 600.0f);
    EXPECT_FLOAT_EQ(pos.y, 100.0f);
    ASSERT_TRUE(path.GetPoint(path.GetTotalLength(), &pos, &dir));
    EXPECT_NEAR(pos.x, 100.0f, 0.01f);
    EXPECT_NEAR(pos.y, 300.0f, 0.01f);
}

TEST(Spline, LoopingWrapsPastTheEndAndNonLoopingRefuses) {
    // One straight segment measured as 100 units: 111.11.. long in x.
    const float full = 100.0f / 0.9f;
    for (bool looping : {true, false}) {
        CKSpline path;
        LoadBytes(path, PathFile({Straight(0, 0, full, 0)}, looping));
        ASSERT_NEAR(path.GetTotalLength(), 100.0f, 0.01f);
        D3DXVECTOR3 far(-1, -1, -1), fardir(-1, -1, -1), near, neardir;
        ASSERT_TRUE(path.GetPoint(50.0f, &near, &neardir));
        if (looping) {
            ASSERT_TRUE(path.GetPoint(250.0f, &far, &fardir));
            EXPECT_NEAR(far.x, near.x, 0.01f);
            EXPECT_NEAR(fardir.x, neardir.x, 0.01f);
        } else {
            EXPECT_FALSE(path.GetPoint(250.0f, &far, &fardir));
            EXPECT_EQ(far.x, -1.0f);  // untouched
            EXPECT_EQ(fardir.x, -1.0f);
        }
    }
}

TEST(Spline, SegmentBoundaryIsTheFirstSegmentsEndAndDirectionContinuesBeyond) {
    CKSpline path;
    // A curve bending upward at its end, then a straight piece.
    Seg a{};
    a.end[0] = 200;
    a.c1[0] = 100;
    a.c2[0] = 200, a.c2[1] = 100;
    LoadBytes(path, PathFile({a, Straight(200, 0, 0, 0)}, false));
    const SplineSegment* first = path.GetSegment(0);
    D3DXVECTOR3 pos, dir;
    ASSERT_TRUE(path.GetPoint(first->length, &pos, &dir));
    EXPECT_NEAR(pos.x, 200.0f, 1e-3f);
    EXPECT_NEAR(pos.y, 0.0f, 1e-3f);
    // Evaluated at t = 1 of the first segment: the direction is the curve at
    // t = 1.1 beyond its end, not the second segment's way back.
    float beyond[3];
    first->Evaluate(1.1f, beyond);
    EXPECT_NEAR(dir.x, beyond[0] - 200.0f, 1e-3f);
    EXPECT_NEAR(dir.y, beyond[1], 1e-3f);
    EXPECT_LT(dir.y, 0.0f);

    // Past the very end of a non-looping path the direction at the end
    // point also leads on along the extension.
    ASSERT_TRUE(path.GetPoint(path.GetTotalLength(), &pos, &dir));
    EXPECT_LT(dir.x, 0.0f);
}

TEST(Spline, FindNearestFirstHitInPathOrderOrMinusOne) {
    CKSpline path;
    LoadBytes(path, PathFile({Straight(0, 0, 100, 0), Straight(100, 0, 100, 100)}, false));
    float offset = -5.0f;
    const float far[3] = {50.0f, 40.0f, 0.0f};
    EXPECT_EQ(path.FindNearest(far, &offset), -1);
    EXPECT_EQ(path.FindSegment(far), -1);

    // The second segment starts at x = 100; a point next to it is found in
    // it, 14 units before the sampled position 15 units away in y.
    const float beside[3] = {105.0f, 50.0f, 0.0f};
    ASSERT_EQ(path.FindNearest(beside, &offset), 1);
    D3DXVECTOR3 pos, dir;
    ASSERT_TRUE(path.GetPoint(path.GetSegment(0)->length + offset, &pos, &dir));
    EXPECT_NEAR(pos.y, 35.0f, 0.6f);

    // A point both segments pass within 15 units: the first hit wins.
    const float corner[3] = {95.0f, 5.0f, 0.0f};
    EXPECT_EQ(path.FindSegment(corner), 0);

    CKSpline empty;
    EXPECT_EQ(empty.FindNearest(beside, &offset), -1);
    EXPECT_EQ(offset, 0.0f);
}

TEST(Spline, RingHasOnePiecePerStepAndClosesOnItself) {
    // Measured as 270 units: non-looping 25 pieces (the last step's end lies
    // past the end), looping 26 (the last one wraps to the start).
    for (bool looping : {false, true}) {
        CKSpline path;
        LoadBytes(path, PathFile({Straight(300, 100, 0, 100)}, looping));
        ASSERT_NEAR(path.GetTotalLength(), 270.0f, 0.01f);
        EXPECT_EQ(path.GetRingSize(), looping ? 26u : 25u);
        SplineNode* first = path.GetFirstNode();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(path.GetCurrentNode(), first);
        EXPECT_EQ(first->prev->next, first);
        // Flying toward negative x: heading -acos(-1) + pi = 0.
        EXPECT_NEAR(first->heading, 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(first->start[0], 300.0f);
        EXPECT_NEAR(first->end[0], 300.0f - 10.5f / 0.9f, 0.01f);
        EXPECT_NEAR(first->centre[0], 300.0f - 5.25f / 0.9f, 0.01f);
        // Line through the piece: y = 100, so a x + b y + c = 0 with a = 0.
        EXPECT_NEAR(first->a, 0.0f, 1e-6f);
        EXPECT_NEAR(first->b * 100.0f + first->c, 0.0f, 1e-3f);
    }
}

TEST(Spline, FindNearestNodeOnAStraightPath) {
    CKSpline path;
    LoadBytes(path, PathFile({Straight(0, 0, 300, 0)}, false));
    ASSERT_EQ(path.GetRingSize(), 25u);
    // Piece k covers x from k * 10.5 / 0.9 to (k + 1) * 10.5 / 0.9.
    const float piece = 10.5f / 0.9f;
    const float point[3] = {5.5f * piece, 7.0f, 0.0f};

    SplineNode* node = path.GetFirstNode();
    float value = 20.0f;  // half size in, signed distance out
    float heading = path.FindNearestNode(point, &value, 0, &node);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(path.GetCurrentNode(), node);
    EXPECT_NEAR(node->centre[0], 5.5f * piece, 0.01f);
    // Toward positive x: heading pi. The point lies 7 below (y down) the line.
    EXPECT_NEAR(heading, 3.1415927f, 1e-5f);
    EXPECT_NEAR(std::fabs(value), 7.0f, 1e-3f);
    const float other[3] = {5.5f * piece, -7.0f, 0.0f};
    SplineNode* again = node;
    float mirrored = 20.0f;
    path.FindNearestNode(other, &mirrored, 0, &again);
    EXPECT_NEAR(mirrored, -value, 1e-3f);

    // Starting from the far end of the ring finds the same piece, and
    // advance steps back along the ring for the line.
    SplineNode* fromEnd = path.GetFirstNode()->prev;
    float half = 20.0f;
    path.FindNearestNode(point, &half, 2, &fromEnd);
    EXPECT_EQ(fromEnd, node);
}

TEST(SplineSmall, SquareAndNearerNode) {
    const float c[3] = {10, 10, 0};
    const float in[3] = {15, 5, 99}, edge[3] = {20, 10, 0}, out[3] = {10, 20.5f, 0};
    EXPECT_TRUE(IsPointInSquare(c, 10.0f, in));
    EXPECT_TRUE(IsPointInSquare(c, 10.0f, edge));
    EXPECT_FALSE(IsPointInSquare(c, 10.0f, out));

    SplineNode node;
    node.centre[0] = 3, node.centre[1] = 4, node.centre[2] = 100;
    const float origin[3] = {0, 0, 0};
    float best = 26.0f;
    EXPECT_TRUE(IsNearerNode(origin, &node, &best));
    EXPECT_FLOAT_EQ(best, 25.0f);
    EXPECT_FALSE(IsNearerNode(origin, &node, &best));

    float a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, r[3];
    Vec3Add(r, a, b);
    EXPECT_EQ(r[2], 9.0f);
    Vec3Subtract(r, a, b);
    EXPECT_EQ(r[0], -3.0f);
    Vec3Scale(r, a, 2.0f);
    EXPECT_EQ(r[1], 4.0f);
}

// --- Files that cannot be trusted -----------------------------------------

TEST(SplineFile, MissingFileLeavesTheEmptyPath) {
    fs::path dir = fs::path(QM_TEST_WORK_DIR) / "missing";
    fs::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    CKSpline path;
    EXPECT_TRUE(path.Load("spline99.spl"));
    EXPECT_EQ(path.GetTotalLength(), 0.0f);
    EXPECT_EQ(path.GetSegmentCount(), 0u);
    D3DXVECTOR3 pos, dir3;
    EXPECT_FALSE(path.GetPoint(1.0f, &pos, &dir3));
    EXPECT_EQ(path.GetFirstNode(), nullptr);
}

TEST(SplineFile, SegmentCountBeyondTheFileStopsAtItsEnd) {
    struct Case {
        int32_t count;
        size_t cut;  // bytes removed from the end
        size_t expected;
    } cases[] = {
        {2, 0, 2},
        {1000000, 0, 2},     // claims a million, holds two
        {0x7fffffff, 0, 2},  // would be 100 GB of segments
        {3, 20, 2},          // third segment cut short: not read
        {2, 1, 1},           // second segment one byte short
        {-5, 0, 0},
    };
    const Seg a = Straight(0, 0, 100, 0), b = Straight(100, 0, 100, 100);
    for (const Case& c : cases) {
        std::vector<Seg> segs = {a, b};
        if (c.count == 3) segs.push_back(Straight(100, 100, 0, 100));
        std::vector<uint8_t> bytes = PathFile(segs, false, c.count);
        bytes.resize(bytes.size() - c.cut);
        CKSpline path;
        LoadBytes(path, bytes);
        EXPECT_EQ(path.GetSegmentCount(), c.expected) << c.count << " cut " << c.cut;
        if (c.expected > 0) {
            EXPECT_GT(path.GetRingSize(), 0u);
        }
    }
}

TEST(SplineFile, TruncatedHeaderOrNameLeavesTheEmptyPath) {
    std::vector<uint8_t> full = PathFile({Straight(0, 0, 100, 0)}, true, kCountOfSegs, "abcdef");
    for (size_t size : {size_t{0}, size_t{3}, size_t{8}, size_t{10}, size_t{14}, size_t{20}}) {
        CKSpline path;
        LoadBytes(path, std::vector<uint8_t>(full.begin(), full.begin() + size));
        EXPECT_EQ(path.GetSegmentCount(), 0u) << size;
        EXPECT_EQ(path.GetTotalLength(), 0.0f);
    }
    // A name length far beyond the file.
    std::vector<uint8_t> bytes = full;
    bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0xff;
    CKSpline path;
    LoadBytes(path, bytes);
    EXPECT_EQ(path.GetSegmentCount(), 0u);
    EXPECT_TRUE(path.GetName().empty());
}

TEST(SplineFile, LoopingPathOfNoLengthDoesNotWrapForever) {
    // One segment whose points all coincide, and a file with no segment.
    Seg dot{};
    for (const std::vector<Seg>& segs : {std::vector<Seg>{dot}, std::vector<Seg>{}}) {
        CKSpline path;
        LoadBytes(path, PathFile(segs, true));
        EXPECT_TRUE(path.IsLooping());
        EXPECT_EQ(path.GetTotalLength(), 0.0f);
        EXPECT_EQ(path.GetFirstNode(), nullptr);
        D3DXVECTOR3 pos(7, 7, 7), dir(7, 7, 7);
        Quickly([&] { EXPECT_FALSE(path.GetPoint(50.0f, &pos, &dir)); });
        EXPECT_EQ(pos.x, 7.0f);
    }
    // A zero-length segment gives its start point, not 0 / 0.
    CKSpline path;
    dot.start[0] = dot.end[0] = dot.c1[0] = dot.c2[0] = 42.0f;
    LoadBytes(path, PathFile({dot}, false));
    D3DXVECTOR3 pos, dir;
    ASSERT_TRUE(path.GetPoint(0.0f, &pos, &dir));
    EXPECT_EQ(pos.x, 42.0f);
}

TEST(SplineFile, NonFiniteCoordinatesDoNotHangTheRingOrTheQueries) {
    struct Case {
        const char* what;
        float value;
    } cases[] = {{"infinity", kInf}, {"nan", kNaN}, {"huge", 3.0e37f}, {"far", 1.0e9f}};
    for (const Case& c : cases) {
        for (bool looping : {false, true}) {
            Seg s = Straight(0, 0, 100, 0);
            s.end[0] = c.value;
            s.c2[0] = c.value;
            CKSpline path;
            Quickly([&] { LoadBytes(path, PathFile({s, Straight(100, 0, 0, 0)}, looping)); });
            EXPECT_LE(path.GetRingSize(), CKSpline::kMaxNodes) << c.what;
            D3DXVECTOR3 pos, dir;
            const float point[3] = {0, 0, 0};
            float offset;
            Quickly([&] {
                path.GetPoint(1.0e30f, &pos, &dir);
                path.GetPoint(kInf, &pos, &dir);
                path.FindNearest(point, &offset);
                if (SplineNode* node = path.GetFirstNode()) {
                    float half = 20.0f;
                    path.FindNearestNode(point, &half, 3, &node);
                }
            });
        }
    }
}

TEST(Spline, NaNDistanceIsRefusedAndFarLapsStayQuick) {
    for (bool looping : {false, true}) {
        CKSpline path;
        LoadBytes(path, PathFile({Straight(0, 0, 100.0f / 0.9f, 0)}, looping));
        D3DXVECTOR3 pos(7, 7, 7), dir(7, 7, 7);
        EXPECT_FALSE(path.GetPoint(kNaN, &pos, &dir));
        EXPECT_EQ(pos.x, 7.0f);
        if (looping) {
            // A million laps on: the remainder, at once.
            const float far = 1.0e8f + 48.0f;
            Quickly([&] { ASSERT_TRUE(path.GetPoint(far, &pos, &dir)); });
            D3DXVECTOR3 expected, unused;
            ASSERT_TRUE(path.GetPoint(std::fmod(far, path.GetTotalLength()), &expected, &unused));
            EXPECT_FLOAT_EQ(pos.x, expected.x);
            EXPECT_FALSE(path.GetPoint(kInf, &pos, &dir));
        }
    }
}

TEST(SplineFile, LoadReadsTheSplinesFolderOfTheDataTree) {
    fs::path dir = fs::path(QM_TEST_WORK_DIR) / "loose";
    fs::remove_all(dir);
    fs::create_directories(dir / "data" / "splines");
    std::vector<uint8_t> bytes = PathFile({Straight(0, 0, 300, 0)}, true, kCountOfSegs, "loose");
    std::ofstream(dir / "data" / "splines" / "path.spl", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    CKSpline path;
    EXPECT_TRUE(path.Load("path.spl"));
    EXPECT_EQ(path.GetName(), "loose");
    EXPECT_TRUE(path.IsLooping());
    EXPECT_NEAR(path.GetTotalLength(), 270.0f, 0.01f);
}

// --- The game's flight paths ----------------------------------------------

TEST(SplineData, EveryFlightPathLoadsAndStaysNearTheScreen) {
    fs::path dir = fs::path(QM_TEST_WORK_DIR) / "game";
    fs::remove_all(dir);
    fs::create_directories(dir);
    testfiles::LinkTree(fs::path(QM_SOURCE_DIR) / "data", dir / "data");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    int looping = 0;
    for (int i = 1; i <= 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "spline%d.spl", i);
        SCOPED_TRACE(name);
        CKSpline path;
        ASSERT_TRUE(path.Load(name));
        ASSERT_GT(path.GetSegmentCount(), 0u);
        EXPECT_GT(path.GetTotalLength(), 300.0f);
        EXPECT_GT(path.GetRingSize(), 10u);
        D3DXVECTOR3 pos, dir3;
        ASSERT_TRUE(path.GetPoint(0.0f, &pos, &dir3));
        EXPECT_GT(pos.x, 640.0f);  // enters from the right
        EXPECT_LT(dir3.x, 0.0f);   // heading left
        for (float d = 0.0f; d <= path.GetTotalLength(); d += 5.0f) {
            ASSERT_TRUE(path.GetPoint(d, &pos, &dir3));
            EXPECT_GE(pos.x, -100.0f);
            EXPECT_LE(pos.x, 720.0f);
            EXPECT_GE(pos.y, -50.0f);
            EXPECT_LE(pos.y, 530.0f);
            EXPECT_EQ(pos.z, 0.0f);
        }
        if (path.IsLooping()) {
            ++looping;
            ASSERT_TRUE(path.GetPoint(path.GetTotalLength() * 3.5f, &pos, &dir3));
        } else {
            ASSERT_TRUE(path.GetPoint(path.GetTotalLength(), &pos, &dir3));
            EXPECT_LT(pos.x, 0.0f);  // leaves on the left
        }
    }
    EXPECT_GE(looping, 1);
}
