// Oriented boxes and the free plane, ray and circle tests.
#include "engine/graphics/KOBB.h"
#include <algorithm>
#include <cmath>

namespace {
// Corner k of face 0..5 as D3DXPlaneFromPoints takes them: each plane faces
// into the box.
const int kFacePoints[6][3] = {{0, 1, 2}, {1, 5, 6}, {2, 6, 7}, {3, 7, 4}, {0, 4, 5}, {5, 4, 7}};
// Two triangles per face for the ray test.
const int kFaceTriangles[6][2][3] = {
    {{0, 1, 2}, {0, 2, 3}}, {{1, 5, 6}, {1, 2, 6}}, {{2, 6, 7}, {2, 7, 3}},
    {{3, 4, 7}, {3, 4, 0}}, {{0, 4, 5}, {0, 5, 1}}, {{4, 5, 6}, {4, 6, 7}},
};

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Corners 0 to 3 lie on the face at centre.z minus extent.z, going round (-x,-y), (+x,-y),
// (+x,+y), (-x,+y); corners 4 to 7 repeat that round at centre.z plus extent.z. The face tables
// index this order, and each w is set to 1 so that plane dot products pick up the plane's d.
void MakeCorners(const D3DXVECTOR4& c, const D3DXVECTOR4& e, D3DXVECTOR4* out) {
    const float sx[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
    const float sy[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
    const float sz[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
    for (int k = 0; k < 8; k++) out[k] = D3DXVECTOR4(c.x + sx[k] * e.x, c.y + sy[k] * e.y, c.z + sz[k] * e.z, 1.0f);
}

float Dot4(const D3DXPLANE& p, const D3DXVECTOR4& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d * v.w; }

// A point counts as inside only if it is on the facing side of, or exactly on, every one of the
// six planes; with the box planes facing inward this tests containment in the box.
bool InsideAllPlanes(const D3DXPLANE* planes, const D3DXVECTOR4& v) {
    for (int i = 0; i < 6; i++)
        if (Dot4(planes[i], v) < 0.0f) return false;
    return true;
}
}  // namespace

// Build raises zero extents to 0.001, so a default box is a tiny cube at the origin, not an empty
// one.
CKOBB::CKOBB() : m_Centre(0, 0, 0, 1), m_Extents(0, 0, 0, 1) {
    D3DXMatrixIdentity(&m_Local);
    D3DXMatrixIdentity(&m_World);
    Build(&m_Local);
}

CKOBB::CKOBB(const D3DXVECTOR4& centre, const D3DXVECTOR4& extents) : m_Centre(centre), m_Extents(extents) {
    D3DXMatrixIdentity(&m_Local);
    D3DXMatrixIdentity(&m_World);
    Build(&m_Local);
}

CKOBB::CKOBB(const CKOBB& other) = default;
CKOBB& CKOBB::operator=(const CKOBB& other) = default;
CKOBB::~CKOBB() = default;

// Extents are clamped to at least 0.001 and the clamped value is stored, so no face collapses
// before its plane is taken from three of its corners. Corners, planes and the axis-aligned
// m_Min/m_Max all come from the same matrix. For example, extents (1, 2, 0) become (1, 2, 0.001),
// and the box spans z from -0.001 to 0.001 about the centre.
void CKOBB::Build(const D3DXMATRIX* m) {
    m_Extents.x = std::max(m_Extents.x, 0.001f);
    m_Extents.y = std::max(m_Extents.y, 0.001f);
    m_Extents.z = std::max(m_Extents.z, 0.001f);
    D3DXVECTOR4 local[8];
    MakeCorners(m_Centre, m_Extents, local);
    for (int k = 0; k < 8; k++) D3DXVec4Transform(&m_Corners[k], &local[k], m);
    for (int f = 0; f < 6; f++) {
        D3DXVECTOR3 p[3];
        for (int i = 0; i < 3; i++) {
            const D3DXVECTOR4& c = m_Corners[kFacePoints[f][i]];
            p[i] = D3DXVECTOR3(c.x, c.y, c.z);
        }
        D3DXPlaneFromPoints(&m_Planes[f], &p[0], &p[1], &p[2]);
    }
    m_Min = m_Max = D3DXVECTOR3(m_Corners[0].x, m_Corners[0].y, m_Corners[0].z);
    for (int k = 1; k < 8; k++) {
        m_Min = D3DXVECTOR3(std::min(m_Min.x, m_Corners[k].x), std::min(m_Min.y, m_Corners[k].y),
                            std::min(m_Min.z, m_Corners[k].z));
        m_Max = D3DXVECTOR3(std::max(m_Max.x, m_Corners[k].x), std::max(m_Max.y, m_Corners[k].y),
                            std::max(m_Max.z, m_Corners[k].z));
    }
}

// Row-vector order applies the local matrix first, then the parent. Set, Move and Rotate rebuild
// from m_Local alone and overwrite these world-space corners, so Transform must be called again
// after any of them.
void CKOBB::Transform(const D3DXMATRIX* parent) {
    D3DXMatrixMultiply(&m_World, &m_Local, parent);
    Build(&m_World);
}

void CKOBB::Set(const D3DXVECTOR4& centre, const D3DXVECTOR4& extents) {
    m_Centre = centre;
    m_Extents = extents;
    Build(&m_Local);
}

// Works on the axis-aligned bounds of both boxes, in whatever frame each was last built. A
// spanning (0,0,0)-(2,2,2) and B spanning (1,1,1)-(4,3,2) give centre (2,1.5,1) and extents
// (2,1.5,1), which Set then rebuilds through m_Local.
void CKOBB::Merge(const CKOBB& other) {
    D3DXVECTOR3 mn(std::min(m_Min.x, other.m_Min.x), std::min(m_Min.y, other.m_Min.y),
                   std::min(m_Min.z, other.m_Min.z));
    D3DXVECTOR3 mx(std::max(m_Max.x, other.m_Max.x), std::max(m_Max.y, other.m_Max.y),
                   std::max(m_Max.z, other.m_Max.z));
    D3DXVECTOR3 half((mx.x - mn.x) * 0.5f, (mx.y - mn.y) * 0.5f, (mx.z - mn.z) * 0.5f);
    Set(D3DXVECTOR4(mn.x + half.x, mn.y + half.y, mn.z + half.z, 1.0f), D3DXVECTOR4(half.x, half.y, half.z, 1.0f));
}

// Tests a circle moving in x and y against the four side faces and their low-z corners. It keeps
// the earliest hit in *inOutTime and its point in outContact, and returns whether any test beat
// the time passed in.
bool CKOBB::SweepSphere(const float* centre, float radius, const float* velocity, float* inOutTime,
                        float* outContact) const {
    bool hit = false;
    const float back[3] = {-velocity[0], -velocity[1], -velocity[2]};
    // k from 1 to 4 picks side planes 1 to 4 with corner pairs (1,2), (2,3), (3,0) and (0,1); each
    // pair is that face's edge on the low-z face.
    for (int k = 1; k <= 4; k++) {
        const D3DXVECTOR4& a = m_Corners[k % 4];
        const D3DXVECTOR4& b = m_Corners[(k + 1) % 4];
        float t = *inOutTime;
        float contact[3] = {0, 0, 0};
        // A plane hit counts only if its contact lies within the x and y span of that face's edge.
        if (SweepSpherePlane(&m_Planes[k], centre, radius, velocity, &t, contact) && t <= *inOutTime &&
            contact[0] >= std::min(a.x, b.x) && contact[0] <= std::max(a.x, b.x) &&
            contact[1] >= std::min(a.y, b.y) && contact[1] <= std::max(a.y, b.y)) {
            *inOutTime = t;
            outContact[0] = contact[0];
            outContact[1] = contact[1];
            outContact[2] = contact[2];
            hit = true;
        }
        // A ray run backwards along the velocity from a corner finds where the moving circle first
        // reaches that corner; a negative result means a miss.
        const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
        float ta = IntersectRayCircle(pa, back, centre, radius);
        float tb = IntersectRayCircle(pb, back, centre, radius);
        const float* taken = nullptr;
        float tt = 0.0f;
        // Of the two corners, the nearer non-negative time wins, and only if it is no later than
        // the best time so far: with ta = -1, tb = 0.4 and *inOutTime = 1, corner b is taken at
        // 0.4.
        if (ta < 0.0f) {
            if (tb >= 0.0f && tb <= *inOutTime) taken = pb, tt = tb;
        } else if (tb < 0.0f) {
            if (ta <= *inOutTime) taken = pa, tt = ta;
        } else {
            bool useA = ta < tb;
            float best = useA ? ta : tb;
            if (best <= *inOutTime) taken = useA ? pa : pb, tt = best;
        }
        if (taken) {
            // The contact is the point of the circle that meets the corner, found by stepping back
            // from the corner; only x and y are written here.
            outContact[0] = taken[0] - velocity[0] * tt;
            outContact[1] = taken[1] - velocity[1] * tt;
            *inOutTime = tt;
            hit = true;
        }
    }
    return hit;
}

// Shifts the centre in the local frame. w is added too, but MakeCorners ignores it and writes w =
// 1.
void CKOBB::Move(const D3DXVECTOR4& delta) {
    m_Centre.x += delta.x;
    m_Centre.y += delta.y;
    m_Centre.z += delta.z;
    m_Centre.w += delta.w;
    Build(&m_Local);
}

// The angles map x to pitch, y to yaw and z to roll. The new rotation follows the existing local
// transform, so repeated calls accumulate.
void CKOBB::Rotate(const D3DXVECTOR3* angles) {
    D3DXMATRIX r;
    D3DXMatrixRotationYawPitchRoll(&r, angles->y, angles->x, angles->z);
    D3DXMatrixMultiply(&m_Local, &m_Local, &r);
    Build(&m_Local);
}

bool CKOBB::Intersects(const CKOBB& other) const {
    const float c1[3] = {(m_Min.x + m_Max.x) * 0.5f, (m_Min.y + m_Max.y) * 0.5f, (m_Min.z + m_Max.z) * 0.5f};
    const float c2[3] = {(other.m_Min.x + other.m_Max.x) * 0.5f, (other.m_Min.y + other.m_Max.y) * 0.5f,
                         (other.m_Min.z + other.m_Max.z) * 0.5f};
    const float h1[3] = {(m_Max.x - m_Min.x) * 0.5f, (m_Max.y - m_Min.y) * 0.5f, (m_Max.z - m_Min.z) * 0.5f};
    const float h2[3] = {(other.m_Max.x - other.m_Min.x) * 0.5f, (other.m_Max.y - other.m_Min.y) * 0.5f,
                         (other.m_Max.z - other.m_Min.z) * 0.5f};
    for (int i = 0; i < 3; i++)
        if (std::fabs(c1[i] - c2[i]) > h1[i] + h2[i]) return false;
    for (int k = 0; k < 8; k++)
        if (InsideAllPlanes(m_Planes, other.m_Corners[k])) return true;
    for (int k = 0; k < 8; k++)
        if (InsideAllPlanes(other.m_Planes, m_Corners[k])) return true;
    return false;
}

// Takes the other box's untransformed corners through the inverse of this box's local matrix times
// the other's local matrix. Each result is checked against this box's centre plus or minus its
// extents, and boundary points count as inside. With identity matrices, a box with centre 0 and
// extents 2 contains one with centre (1,0,0) and extents 1, whose x runs from 0 to 2.
bool CKOBB::Contains(const CKOBB& other) const {
    D3DXMATRIX inv, m;
    if (!D3DXMatrixInverse(&inv, nullptr, &m_Local)) return false;  // a flat frame holds nothing
    D3DXMatrixMultiply(&m, &inv, &other.m_Local);
    D3DXVECTOR4 corners[8];
    MakeCorners(other.m_Centre, other.m_Extents, corners);
    for (int k = 0; k < 8; k++) {
        D3DXVECTOR4 p;
        D3DXVec4Transform(&p, &corners[k], &m);
        if (p.x < m_Centre.x - m_Extents.x || p.x > m_Centre.x + m_Extents.x) return false;
        if (p.y < m_Centre.y - m_Extents.y || p.y > m_Centre.y + m_Extents.y) return false;
        if (p.z < m_Centre.z - m_Extents.z || p.z > m_Centre.z + m_Extents.z) return false;
    }
    return true;
}

// Separating-axis test of a segment against the box's local centre and extents. The segment's
// midpoint is point, it runs halfLength times direction each way, and the direction is taken
// through m_Local. On the x axis, d = 5, halfLength 2, |v| = 1 and extent 2 give 5 > 4, so they
// are apart.
bool CKOBB::IntersectSegment(const float* point, const D3DXVECTOR4* direction, float halfLength) const {
    const float d[3] = {m_Centre.x - point[0], m_Centre.y - point[1], m_Centre.z - point[2]};
    D3DXVECTOR4 v4;
    D3DXVec4Transform(&v4, direction, &m_Local);
    const float v[3] = {v4.x, v4.y, v4.z};
    const float e[3] = {m_Extents.x, m_Extents.y, m_Extents.z};
    for (int i = 0; i < 3; i++)
        if (std::fabs(d[i]) > halfLength * std::fabs(v[i]) + e[i]) return false;
    // The cross-product axes (y, z), (z, x) and (x, y).
    for (int i = 0; i < 3; i++) {
        int a = (i + 1) % 3, b = (i + 2) % 3;
        if (std::fabs(d[a] * v[b] - d[b] * v[a]) > e[a] * std::fabs(v[b]) + e[b] * std::fabs(v[a])) return false;
    }
    return true;
}

// RayPlaneDistanceFront accepts only faces whose inward normal points along the ray, so only the
// face where the ray enters can hit, and a ray starting inside finds nothing. A hit must be nearer
// than *inOutDistance, which is then lowered; t is measured in units of the direction's length.
bool CKOBB::IntersectRay(const D3DXVECTOR4* origin, const D3DXVECTOR4* direction, D3DXVECTOR4* outPoint,
                         float* inOutDistance, D3DXPLANE* outPlane) const {
    const float o[3] = {origin->x, origin->y, origin->z};
    const float dir[3] = {direction->x, direction->y, direction->z};
    for (int f = 0; f < 6; f++) {
        float t = RayPlaneDistanceFront(o, dir, &m_Planes[f]);
        if (!(t > 0.0f && t < *inOutDistance)) continue;
        const float p[3] = {o[0] + dir[0] * t, o[1] + dir[1] * t, o[2] + dir[2] * t};
        for (int tri = 0; tri < 2; tri++) {
            const D3DXVECTOR4& a = m_Corners[kFaceTriangles[f][tri][0]];
            const D3DXVECTOR4& b = m_Corners[kFaceTriangles[f][tri][1]];
            const D3DXVECTOR4& c = m_Corners[kFaceTriangles[f][tri][2]];
            const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, pc[3] = {c.x, c.y, c.z};
            // The point on the face plane is accepted if it lies in either of the face's two
            // triangles.
            if (PointInTriangle(p, pa, pb, pc)) {
                *outPlane = m_Planes[f];
                *outPoint = D3DXVECTOR4(p[0], p[1], p[2], 1.0f);
                *inOutDistance = t;
                return true;
            }
        }
    }
    return false;
}

// x and y are centres, and w and h are half-sizes. Touching counts, so x1 = 0, w1 = 1 and x2 = 2,
// w2 = 1 overlap.
bool Overlap2D(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2) {
    return std::fabs(x2 - x1) <= w1 + w2 && std::fabs(y2 - y1) <= h1 + h2;
}

// Solves n·(o + t·dir) + d = 0 for t. A parallel ray gives -1, and callers read any negative t as
// the plane lying behind.
float RayPlaneDistance(const float* origin, const float* direction, const D3DXPLANE* plane) {
    const float n[3] = {plane->a, plane->b, plane->c};
    float nd = Dot3(n, direction);
    if (nd == 0.0f) return -1.0f;
    return -(Dot3(n, origin) + plane->d) / nd;
}

// Like RayPlaneDistance, but it also returns -1 unless the ray travels the way the normal points;
// a NaN product fails the test too.
float RayPlaneDistanceFront(const float* origin, const float* direction, const D3DXPLANE* plane) {
    const float n[3] = {plane->a, plane->b, plane->c};
    float nd = Dot3(n, direction);
    if (!(nd > 0.0f)) return -1.0f;
    return -(Dot3(n, origin) + plane->d) / nd;
}

float RayPointPlaneDistance(float ox, float oy, float oz, float dx, float dy, float dz, float px, float py,
                            float pz, float nx, float ny, float nz) {
    const float o[3] = {ox, oy, oz}, d[3] = {dx, dy, dz}, p[3] = {px, py, pz}, n[3] = {nx, ny, nz};
    return RayPointPlaneDistance(o, d, p, n);
}

// The plane's d is -normal·planePoint, so this gives the same t as RayPlaneDistance.
float RayPointPlaneDistance(const float* origin, const float* direction, const float* planePoint,
                            const float* normal) {
    float nd = Dot3(normal, direction);
    if (nd == 0.0f) return -1.0f;
    return -(Dot3(normal, origin) - Dot3(normal, planePoint)) / nd;
}

// Values within 0.001 of zero count as on the plane; with an unnormalised plane, that band scales
// with the normal's length.
static int Classify(float s) {
    if (s < -0.001f) return kPlaneBehind;
    if (s > 0.001f) return kPlaneFront;
    return kPlaneOn;
}

int ClassifyPointPlane(const float* point, const D3DXPLANE* plane) {
    const float n[3] = {plane->a, plane->b, plane->c};
    return Classify(Dot3(n, point) + plane->d);
}

int ClassifyPointPlane(const float* planePoint, const float* point, const float* normal) {
    const float d[3] = {point[0] - planePoint[0], point[1] - planePoint[1], point[2] - planePoint[2]};
    return Classify(Dot3(normal, d));
}

// For a centre not in front of the plane, p starts as the sphere's point furthest along the
// normal. If that point is already in front, p becomes the foot of the perpendicular from the
// centre. The hit needs a time after zero and strictly before *inOutTime. For plane z = 0 with
// normal (0,0,1), centre (0,0,-5), radius 1, velocity (0,0,2) and time 10: p = (0,0,-4), t = 2,
// contact (0,0,0).
bool SweepSpherePlane(const D3DXPLANE* plane, const float* centre, float radius, const float* velocity,
                      float* inOutTime, float* outContact) {
    if (ClassifyPointPlane(centre, plane) == kPlaneFront) return false;
    const float n[3] = {plane->a, plane->b, plane->c};
    float p[3] = {centre[0] + n[0] * radius, centre[1] + n[1] * radius, centre[2] + n[2] * radius};
    if (ClassifyPointPlane(p, plane) == kPlaneFront) {
        float foot = RayPlaneDistance(centre, n, plane);
        for (int i = 0; i < 3; i++) p[i] = centre[i] + n[i] * foot;
    }
    float t = RayPlaneDistance(p, velocity, plane);
    if (t <= 0.0f || *inOutTime <= t) return false;
    *inOutTime = t;
    for (int i = 0; i < 3; i++) outContact[i] = p[i] + velocity[i] * t;
    return true;
}

// Uses only x and y. v is the centre's offset projected on the direction, and c² - v² is the
// squared distance from the ray's line for a unit direction. The result is the nearer crossing,
// which can be negative. Origin (0,0), direction (1,0), centre (5,0) and radius 1 give c = 5, v =
// 5 and q = 1, returning 4.
float IntersectRayCircle(const float* origin, const float* direction, const float* centre, float radius) {
    float dx = centre[0] - origin[0], dy = centre[1] - origin[1];
    float c = std::sqrt(dx * dx + dy * dy);
    float v = direction[0] * dx + direction[1] * dy;
    float q = radius * radius - (c * c - v * v);
    if (q < 0.0f) return -1.0f;
    return v - std::sqrt(q);
}

// Assumes the point lies in the triangle's plane. The coordinate of the normal's largest component
// is dropped, and an even-odd crossing count in the other two decides. Points exactly on an edge
// can go either way.
bool PointInTriangle(const float* point, const float* a, const float* b, const float* c) {
    D3DXPLANE plane;
    D3DXVECTOR3 pa(a[0], a[1], a[2]), pb(b[0], b[1], b[2]), pc(c[0], c[1], c[2]);
    D3DXPlaneFromPoints(&plane, &pa, &pb, &pc);
    // Drop the axis of the largest normal component and test in the other two.
    float ax = std::fabs(plane.a), ay = std::fabs(plane.b), az = std::fabs(plane.c);
    int u = 0, v = 1;
    // Ties favour dropping x, then y; the defaults u = x and v = y drop z for a mostly-z normal.
    if (ax >= ay && ax >= az) u = 1, v = 2;
    else if (ay >= az) u = 0, v = 2;
    const float* tri[3] = {a, b, c};
    bool inside = false;
    for (int i = 0, j = 2; i < 3; j = i++) {
        float yi = tri[i][v], yj = tri[j][v];
        // Only edges that straddle the point's v coordinate are used, so yi - yj is never zero in
        // the division.
        if ((yi > point[v]) != (yj > point[v])) {
            float x = tri[j][u] + (point[v] - yj) * (tri[i][u] - tri[j][u]) / (yi - yj);
            if (point[u] < x) inside = !inside;
        }
    }
    return inside;
}
