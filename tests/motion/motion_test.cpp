// Rotation of the tube and the far-to-near order of its faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "mesh/knot_vertices.h"
#include "mesh/ring_stitching.h"
#include "motion/depth_order.h"
#include "motion/rotate_shape.h"
#include "scene/scene_tables.h"

namespace {

class MotionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSceneTables();
        BuildKnotVertices();
        StitchRings();
        InitDrawOrder();
    }
};

TEST_F(MotionTest, FirstFrameIsTheModelItself) {
    RotateShape();
    EXPECT_EQ(std::memcmp(RotatedShape, Shape, sizeof Shape), 0);
    EXPECT_EQ(VertexCount, 500);
}

// (50, 25, 75) about x by 0.05: y 21.22, z1 76.16, stored 21 and 76; then about
// y by 0.04 from the stored 76: x 46.92, z 77.94. Carrying z1 unrounded would
// give z 78.
TEST_F(MotionTest, SecondFrameRotatesFromTheStoredIntermediateDepth) {
    RotateShape();
    RotateShape();
    EXPECT_EQ(RotatedShape[0].x, 46);
    EXPECT_EQ(RotatedShape[0].y, 21);
    EXPECT_EQ(RotatedShape[0].z, 77);
}

TEST(RotatePointTest, TruncatesTowardZero) {
    const float s = static_cast<float>(std::sin(0.05));
    const float c = static_cast<float>(std::cos(0.05));
    struct Case {
        int16_t a, b, first, second;
    };
    // 10 cos 0.05 = 9.9875 and 10 sin 0.05 = 0.4998: both toward zero.
    const Case cases[] = {{10, 0, 9, 0}, {-10, 0, -9, 0}, {0, 10, 0, 9}, {0, -10, 0, -9}};
    for (const Case& k : cases) {
        int16_t first = 123, second = 123;
        RotatePoint(k.a, k.b, 0, 0, s, c, first, second);
        EXPECT_EQ(first, k.first) << k.a << "," << k.b;
        EXPECT_EQ(second, k.second) << k.a << "," << k.b;
    }
}

TEST(RotatePointTest, TurnsAboutTheCentreAndKeepsTheLow16Bits) {
    int16_t first = 0, second = 0;
    // A quarter turn about (100, 100): (110, 100) goes to (100, 110).
    RotatePoint(110, 100, 100, 100, 1.0f, 0.0f, first, second);
    EXPECT_EQ(first, 100);
    EXPECT_EQ(second, 110);
    // 2 x 30000 does not fit: only the low 16 bits are stored.
    RotatePoint(30000, 0, 0, 0, 0.0f, 2.0f, first, second);
    EXPECT_EQ(first, static_cast<int16_t>(static_cast<uint16_t>(60000)));
}

TEST_F(MotionTest, AnglesDriftInSinglePrecision) {
    for (int frame = 0; frame < 20000; ++frame) {
        RotateShape();
    }
    EXPECT_EQ(XAngle, 999.8294067382812f);
    EXPECT_EQ(YAngle, 799.8775024414062f);
    EXPECT_EQ(static_cast<double>(XAngle), 999.8294067382812);
    EXPECT_EQ(static_cast<double>(YAngle), 799.8775024414062);
}

TEST(AngleStepTest, StepCoarsensAndThenStops) {
    // From 2^19 on the spacing of floats is 1/16, and both steps round to it.
    EXPECT_EQ(AdvanceAngle(524288.0f, XAngleStep), 524288.0625f);
    EXPECT_EQ(AdvanceAngle(524288.0f, YAngleStep), 524288.0625f);
    // Just below 2^19 the two steps still differ.
    EXPECT_NE(AdvanceAngle(524287.5f, XAngleStep) - 524287.5f,
              AdvanceAngle(524287.5f, YAngleStep) - 524287.5f);
    // At 2^20 the spacing is 1/8 and a step of 0.05 or 0.04 rounds away.
    EXPECT_EQ(AdvanceAngle(1048576.0f, XAngleStep), 1048576.0f);
    EXPECT_EQ(AdvanceAngle(1048576.0f, YAngleStep), 1048576.0f);
}

// Counting the frames it takes each angle to reach 2^20 runs the exact
// accumulation of the animation, step by step (about 41 million float additions).
TEST(AngleStepTest, FramesUntilEachRotationHoldsStill) {
    auto framesToStop = [](double step) {
        float angle = 0.0f;
        long frames = 0;
        while (angle < 1048576.0f) {
            angle = AdvanceAngle(angle, step);
            ++frames;
        }
        return frames;
    };
    EXPECT_EQ(framesToStop(XAngleStep), 18073720);
    EXPECT_EQ(framesToStop(YAngleStep), 22918663);
}

TEST_F(MotionTest, OrderPhaseIsTheIdentity) {
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(DrawOrder[i], i);
    }
}

TEST(CompareTest, FartherFaceFirst) {
    ResetSceneTables();
    RotatedShape[3].z = 10;
    RotatedShape[4].z = -5;
    RotatedShape[5].z = 10;
    const int16_t a = 3, b = 4, c = 5;
    EXPECT_EQ(Compare(&a, &b), -15);
    EXPECT_EQ(Compare(&b, &a), 15);
    EXPECT_EQ(Compare(&a, &c), 0);
}

TEST_F(MotionTest, FirstFrameOrderRunsFromFace0ToFace250) {
    RotateShape();
    SortDrawOrder();
    EXPECT_EQ(DrawOrder[0], 0);
    EXPECT_EQ(DrawOrder[499], 250);
}

TEST_F(MotionTest, OrderIsAPermutationSortedFarToNearEveryFrame) {
    for (int frame = 0; frame < 3000; ++frame) {
        RotateShape();
        SortDrawOrder();
        std::vector<int16_t> seen(DrawOrder, DrawOrder + 500);
        std::sort(seen.begin(), seen.end());
        std::vector<int16_t> identity(500);
        std::iota(identity.begin(), identity.end(), int16_t{0});
        ASSERT_EQ(seen, identity) << "frame " << frame;
        for (int n = 1; n < 500; ++n) {
            ASSERT_GE(RotatedShape[DrawOrder[n - 1]].z, RotatedShape[DrawOrder[n]].z)
                << "frame " << frame << " position " << n;
        }
    }
    std::vector<Point3D> model(Shape, Shape + 500);
    ResetSceneTables();  // nothing may have changed the model
    BuildKnotVertices();
    EXPECT_EQ(std::memcmp(model.data(), Shape, sizeof Shape), 0);
}

// Faces with equal keys keep the order the previous frame left them in.
TEST(SortTest, EqualKeysKeepTheirPreviousOrder) {
    ResetSceneTables();
    Vertices = 8;
    const int16_t keys[8] = {5, 7, 5, 7, 1, 5, 9, 1};
    for (int i = 0; i < 8; ++i) {
        RotatedShape[i].z = keys[i];
    }
    const int16_t start[8] = {6, 5, 3, 0, 7, 1, 2, 4};
    std::copy(start, start + 8, DrawOrder);
    SortDrawOrder();
    const int16_t expected[8] = {6, 3, 1, 5, 0, 2, 7, 4};
    EXPECT_TRUE(std::equal(expected, expected + 8, DrawOrder));
    ResetSceneTables();
}

}  // namespace
