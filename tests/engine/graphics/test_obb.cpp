// Oriented boxes and the free plane, ray and circle tests.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "engine/graphics/KOBB.h"

namespace {

// Takes a centre and half-extents, each with w set to 1; Box(1, 2, 3, 1, 2, 3) spans x 0..2 and z
// 0..6, as the face-order test reads back.
CKOBB Box(float cx, float cy, float cz, float ex, float ey, float ez) {
    return CKOBB(D3DXVECTOR4(cx, cy, cz, 1), D3DXVECTOR4(ex, ey, ez, 1));
}

TEST(OBB, DefaultBoxIsTheSmallestBoxAtTheOrigin) {
    CKOBB box;
    EXPECT_FLOAT_EQ(-0.001f, box.GetMin()->x);
    EXPECT_FLOAT_EQ(-0.001f, box.GetMin()->z);
    EXPECT_FLOAT_EQ(0.001f, box.GetMax()->y);
    EXPECT_FLOAT_EQ(0.001f, box.GetExtents()->x);
    // Six proper planes, each facing into the box.
    const D3DXPLANE* planes = box.GetPlanes();
    // With inward normals, the plane equation at the origin (the box centre) is just d, so d > 0
    // puts the centre in front of each face. The unit length lets plane values read as distances.
    for (int f = 0; f < 6; f++) {
        float len = std::sqrt(planes[f].a * planes[f].a + planes[f].b * planes[f].b + planes[f].c * planes[f].c);
        EXPECT_NEAR(1.0f, len, 1e-5f) << f;
        EXPECT_GT(planes[f].d, 0.0f) << f;  // the centre lies in front of every face
    }
}

TEST(OBB, FacePlanesFaceInwardInTheirOrder) {
    CKOBB box = Box(1, 2, 3, 1, 2, 3);
    const D3DXPLANE* p = box.GetPlanes();
    // Inward normals in face order: the minimum-z face (+z), then maximum x (-x), maximum y (-y),
    // minimum x (+x), minimum y (+y) and maximum z (-z).
    const float normals[6][3] = {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    for (int f = 0; f < 6; f++) {
        EXPECT_NEAR(normals[f][0], p[f].a, 1e-6f) << f;
        EXPECT_NEAR(normals[f][1], p[f].b, 1e-6f) << f;
        EXPECT_NEAR(normals[f][2], p[f].c, 1e-6f) << f;
    }
    EXPECT_FLOAT_EQ(0, box.GetMin()->x);
    EXPECT_FLOAT_EQ(6, box.GetMax()->z);
}

TEST(OBB, TransformPlacesTheBoxByLocalTimesParent) {
    CKOBB box = Box(0, 0, 0, 1, 1, 1);
    D3DXMATRIX t, r;
    // A translation of 10 along x moves the box of half-extent 1 to x 9..11.
    D3DXMatrixTranslation(&t, 10, 0, 0);
    box.Transform(&t);
    EXPECT_FLOAT_EQ(9, box.GetMin()->x);
    EXPECT_FLOAT_EQ(11, box.GetMax()->x);
    // A quarter turn about z makes a 2 x 4 box 4 x 2.
    CKOBB flat = Box(0, 0, 0, 1, 2, 1);
    // Half-extents (1, 2, 1) turned by π/2 about z swap x and y, so the bounds reach x 2 and y 1;
    // the tolerance absorbs the rounded angle.
    D3DXMatrixRotationZ(&r, 1.5707963f);
    flat.Transform(&r);
    EXPECT_NEAR(2.0f, flat.GetMax()->x, 1e-5f);
    EXPECT_NEAR(1.0f, flat.GetMax()->y, 1e-5f);
}

TEST(OBB, MergeGrowsToTheUnionOfTheBounds) {
    CKOBB a = Box(1, 0, 0, 1, 1, 1);  // x 0..2
    CKOBB b = Box(3, 0, 0, 2, 1, 1);  // x 1..5
    // a spans x 0..2 and b spans x 1..5. The merged box spans 0..5, giving centre 2.5 and
    // half-extent 2.5, while the centre's w stays 1.
    a.Merge(b);
    EXPECT_FLOAT_EQ(2.5f, a.GetCentre()->x);
    EXPECT_FLOAT_EQ(2.5f, a.GetExtents()->x);
    EXPECT_FLOAT_EQ(1.0f, a.GetCentre()->w);
    EXPECT_FLOAT_EQ(0.0f, a.GetMin()->x);
    EXPECT_FLOAT_EQ(5.0f, a.GetMax()->x);
}

TEST(OBB, MoveAndRotate) {
    CKOBB box = Box(0, 0, 0, 1, 2, 1);
    box.Move(D3DXVECTOR4(1, 1, 1, 0));
    EXPECT_FLOAT_EQ(2.0f, box.GetMax()->x);
    EXPECT_FLOAT_EQ(3.0f, box.GetMax()->y);
    D3DXVECTOR3 roll(0, 0, 1.5707963f);
    CKOBB turned = Box(0, 0, 0, 1, 2, 1);
    // Rotate takes Euler angles as a vector; a z angle of π/2 gives the same bounds as the
    // Transform by a z rotation.
    turned.Rotate(&roll);
    EXPECT_NEAR(2.0f, turned.GetMax()->x, 1e-5f);
    EXPECT_NEAR(1.0f, turned.GetMax()->y, 1e-5f);
}

struct PairCase {
    const char* what;
    CKOBB a, b;
    float rollB;  // radians about z applied to b's frame
    bool intersects, aContainsB;
};

TEST(OBB, OverlapAndContainmentTable) {
    // Corner and face contact count as intersecting. The last two rows roll a cube of half-extent
    // 0.6 by 45°, which puts its corners about 0.85 from its centre along x and y. That is inside
    // the unit box, but it reaches 0.3 + 0.85 ≈ 1.15 once moved by 0.3.
    const std::vector<PairCase> cases = {
        {"same box", Box(0, 0, 0, 1, 1, 1), Box(0, 0, 0, 1, 1, 1), 0, true, true},
        {"far apart", Box(0, 0, 0, 1, 1, 1), Box(5, 0, 0, 1, 1, 1), 0, false, false},
        {"corner overlap", Box(0, 0, 0, 1, 1, 1), Box(1.5f, 1.5f, 1.5f, 1, 1, 1), 0, true, false},
        {"small inside big", Box(0, 0, 0, 2, 2, 2), Box(0.5f, 0, 0, 0.5f, 0.5f, 0.5f), 0, true, true},
        {"big around small", Box(0.5f, 0, 0, 0.5f, 0.5f, 0.5f), Box(0, 0, 0, 2, 2, 2), 0, true, false},
        {"faces touching", Box(0, 0, 0, 1, 1, 1), Box(2, 0, 0, 1, 1, 1), 0, true, false},
        {"bounds overlap, no corner inside", Box(0, 0, 0, 3, 0.5f, 0.5f), Box(0, 0, 0, 0.5f, 3, 0.5f), 0, false,
         false},
        {"turned box fits", Box(0, 0, 0, 1, 1, 1), Box(0, 0, 0, 0.6f, 0.6f, 0.6f), 0.7853982f, true, true},
        {"turned box sticks out", Box(0, 0, 0, 1, 1, 1), Box(0.3f, 0, 0, 0.6f, 0.6f, 0.6f), 0.7853982f, true, false},
    };
    // Each case is taken by value because the table is const and Rotate changes b.
    for (PairCase c : cases) {
        if (c.rollB != 0) {
            D3DXVECTOR3 angles(0, 0, c.rollB);
            c.b.Rotate(&angles);
        }
        EXPECT_EQ(c.intersects, c.a.Intersects(c.b)) << c.what;
        // Overlap must come out the same from either side. Containment is not symmetric, so only
        // a.Contains(b) is compared.
        EXPECT_EQ(c.intersects, c.b.Intersects(c.a)) << c.what << " (swapped)";
        EXPECT_EQ(c.aContainsB, c.a.Contains(c.b)) << c.what;
    }
}

TEST(OBB, SegmentTest) {
    CKOBB box = Box(0, 0, 0, 1, 1, 1);
    D3DXVECTOR4 alongX(1, 0, 0, 0), diagonal(0.7071f, 0.7071f, 0, 0);
    const float centre[3] = {0, 0, 0}, aside[3] = {0, 3, 0}, far[3] = {5, 0, 0}, corner[3] = {2, 0.5f, 0};
    EXPECT_TRUE(box.IntersectSegment(centre, &alongX, 1.0f));
    EXPECT_FALSE(box.IntersectSegment(aside, &alongX, 10.0f));  // parallel, above the box
    EXPECT_FALSE(box.IntersectSegment(far, &alongX, 3.0f));     // stops short
    // From x 5 along +x, length 4.5 hits and length 3 does not: 5 − 4.5 = 0.5 lies within the
    // box's x range of -1..1, while 5 − 3 = 2 lies outside it.
    EXPECT_TRUE(box.IntersectSegment(far, &alongX, 4.5f));
    EXPECT_FALSE(box.IntersectSegment(corner, &diagonal, 0.5f));
}

TEST(OBB, RayEntersTheFirstFaceInFaceOrder) {
    CKOBB box = Box(0, 0, 0, 1, 1, 1);
    D3DXVECTOR4 origin(-5, 0.2f, 0.3f, 1), dir(1, 0, 0, 0), point;
    D3DXPLANE plane;
    float distance = 100.0f;
    // distance goes in as the longest range accepted and comes back as the hit distance. From x
    // -5, the minimum-x face at -1 is 4 away, and the hit point keeps the ray's y.
    ASSERT_TRUE(box.IntersectRay(&origin, &dir, &point, &distance, &plane));
    EXPECT_FLOAT_EQ(4.0f, distance);
    EXPECT_FLOAT_EQ(-1.0f, point.x);
    EXPECT_FLOAT_EQ(0.2f, point.y);
    EXPECT_FLOAT_EQ(1.0f, plane.a);  // the minimum-x face
    float shortRange = 3.0f;
    EXPECT_FALSE(box.IntersectRay(&origin, &dir, &point, &shortRange, &plane));
    D3DXVECTOR4 miss(-5, 3, 0, 1);
    distance = 100.0f;
    EXPECT_FALSE(box.IntersectRay(&miss, &dir, &point, &distance, &plane));
}

TEST(OBB, SweepSphereHitsTheSideFacingIt) {
    CKOBB box = Box(0, 0, 0, 1, 1, 1);
    const float centre[3] = {-5, 0, 0}, velocity[3] = {1, 0, 0};
    float time = 100.0f, contact[3] = {0, 0, 0};
    // A sphere of radius 1 centred at x -5 and moving at speed 1 along +x touches the face at x -1
    // when its centre reaches -2, after time 3.
    ASSERT_TRUE(box.SweepSphere(centre, 1.0f, velocity, &time, contact));
    EXPECT_FLOAT_EQ(3.0f, time);  // the sphere's front reaches x = -1 after 3
    EXPECT_FLOAT_EQ(-1.0f, contact[0]);
    EXPECT_FLOAT_EQ(0.0f, contact[1]);
    // Already out of time: nothing can come earlier.
    float none = 0.0f;
    // time acts as the latest hit accepted, so with 0 no contact can come earlier.
    EXPECT_FALSE(box.SweepSphere(centre, 1.0f, velocity, &none, contact));
    // Moving away finds nothing.
    const float away[3] = {-1, 0, 0};
    time = 100.0f;
    EXPECT_FALSE(box.SweepSphere(centre, 1.0f, away, &time, contact));
    EXPECT_FLOAT_EQ(100.0f, time);
}

TEST(OBBFree, ClassifyPointPlane) {
    D3DXPLANE plane(0, 0, 1, 0);
    const float near[3] = {0, 0, 0.0005f}, behind[3] = {0, 0, -0.002f}, front[3] = {0, 0, 0.002f};
    // Return codes are 256 for a point within a small band around the plane (0.0005 is inside it),
    // 16 for behind and 1 for in front. A distance of 0.002 on either side is already outside the
    // band.
    EXPECT_EQ(256, ClassifyPointPlane(near, &plane));
    EXPECT_EQ(16, ClassifyPointPlane(behind, &plane));
    EXPECT_EQ(1, ClassifyPointPlane(front, &plane));
    const float origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    EXPECT_EQ(16, ClassifyPointPlane(origin, behind, normal));
}

TEST(OBBFree, RayDistances) {
    D3DXPLANE plane(1, 0, 0, -2);  // x = 2
    const float origin[3] = {0, 0, 0}, along[3] = {1, 0, 0}, back[3] = {-1, 0, 0}, parallel[3] = {0, 1, 0};
    // Distance along the ray to the plane x = 2 is 2 forward and -2 when the ray points away. A
    // parallel ray gives -1.
    EXPECT_FLOAT_EQ(2.0f, RayPlaneDistance(origin, along, &plane));
    EXPECT_FLOAT_EQ(-2.0f, RayPlaneDistance(origin, back, &plane));
    EXPECT_FLOAT_EQ(-1.0f, RayPlaneDistance(origin, parallel, &plane));
    // The front variant gives -1 instead of a negative distance when the ray points away.
    EXPECT_FLOAT_EQ(2.0f, RayPlaneDistanceFront(origin, along, &plane));
    EXPECT_FLOAT_EQ(-1.0f, RayPlaneDistanceFront(origin, back, &plane));
    const float point[3] = {2, 0, 0}, normal[3] = {1, 0, 0};
    EXPECT_FLOAT_EQ(2.0f, RayPointPlaneDistance(origin, along, point, normal));
    EXPECT_FLOAT_EQ(2.0f, RayPointPlaneDistance(0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 0, 0));
    EXPECT_FLOAT_EQ(-1.0f, RayPointPlaneDistance(origin, parallel, point, normal));
}

TEST(OBBFree, RayCircleTable) {
    struct Case {
        float cx, cy, radius, expected;
    };
    // Ray from the origin along +x: a unit circle at (5, 0) is entered at 4, one at (5, 2) is
    // missed (-1), and one at (5, 1) is grazed at x 5. A ray starting at the circle's centre gives
    // -1.
    const Case cases[] = {{5, 0, 1, 4.0f}, {5, 2, 1, -1.0f}, {5, 1, 1, 5.0f}, {0, 0, 1, -1.0f}};
    const float origin[3] = {0, 0, 0}, dir[3] = {1, 0, 0};
    for (const Case& c : cases) {
        const float centre[3] = {c.cx, c.cy, 0};
        EXPECT_FLOAT_EQ(c.expected, IntersectRayCircle(origin, dir, centre, c.radius)) << c.cx << "," << c.cy;
    }
}

TEST(OBBFree, SweepSpherePlane) {
    D3DXPLANE plane(-1, 0, 0, 2);  // x = 2, facing toward -x
    const float centre[3] = {0, 0, 0}, velocity[3] = {1, 0, 0};
    float time = 10.0f, contact[3];
    // The centre lies in front of the plane: no sweep.
    EXPECT_FALSE(SweepSpherePlane(&plane, centre, 0.5f, velocity, &time, contact));
    D3DXPLANE inward(1, 0, 0, -2);  // x = 2, facing +x: the centre is behind it
    // The origin is 2 behind this plane. A sphere of radius 0.5 moving at speed 1 touches it when
    // the centre reaches 1.5, so time is 1.5 and the contact lies on the plane at x 2.
    ASSERT_TRUE(SweepSpherePlane(&inward, centre, 0.5f, velocity, &time, contact));
    EXPECT_FLOAT_EQ(1.5f, time);
    EXPECT_FLOAT_EQ(2.0f, contact[0]);
    float early = 1.0f;
    // A limit of 1 comes before the touch at 1.5, so nothing is reported.
    EXPECT_FALSE(SweepSpherePlane(&inward, centre, 0.5f, velocity, &early, contact));
}

TEST(OBBFree, PointInTriangleAndOverlap2D) {
    const float a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, c[3] = {0, 4, 0};
    const float in[3] = {1, 1, 0}, out[3] = {3, 3, 0};
    EXPECT_TRUE(PointInTriangle(in, a, b, c));
    EXPECT_FALSE(PointInTriangle(out, a, b, c));
    const float xa[3] = {0, 0, 0}, xb[3] = {0, 4, 0}, xc[3] = {0, 0, 4}, xin[3] = {0, 1, 1};
    EXPECT_TRUE(PointInTriangle(xin, xa, xb, xc));  // a triangle in the y-z plane
    // These expectations fit centre and half-size arguments. x ranges -1..1 and 1..3 touch at 1
    // and count as overlapping, a second centre at 2.1 leaves a gap, and a y centre of -3 puts the
    // second square at y -4..-2.
    EXPECT_TRUE(Overlap2D(0, 0, 1, 1, 2, 0, 1, 1));
    EXPECT_FALSE(Overlap2D(0, 0, 1, 1, 2.1f, 0, 1, 1));
    EXPECT_FALSE(Overlap2D(0, 0, 1, 1, 0, -3, 1, 1));
}

}  // namespace
