// Oriented boxes: the engine's collision and bounds box. A centre and half
// extents in a local frame, placed in the world by a matrix, with the eight
// placed corners, their axis-aligned bounds and six inward-facing planes
// recomputed each time the box is placed. Beside it, a few free geometric
// tests on planes, rays and circles.
#pragma once
#include "platform/graphics/D3DX9Math.h"

class CKOBB {
public:
    // Zero size at the origin (raised to 0.001 by Build), identity frame.
    CKOBB();
    CKOBB(const D3DXVECTOR4& centre, const D3DXVECTOR4& extents);
    CKOBB(const CKOBB& other);
    CKOBB& operator=(const CKOBB& other);
    virtual ~CKOBB();

    // Corners, planes and bounds of the box placed by m.
    void Build(const D3DXMATRIX* m);
    // World matrix = local x parent; the box is rebuilt by it.
    void Transform(const D3DXMATRIX* parent);
    void Set(const D3DXVECTOR4& centre, const D3DXVECTOR4& extents);
    // Grows to the union of both axis-aligned bounds (axis-aligned in the
    // frame of this box's local matrix afterwards).
    void Merge(const CKOBB& other);
    // A circle moving by velocity in x and y against the box's cross
    // section; lowers *inOutTime and writes the contact on a hit.
    bool SweepSphere(const float* centre, float radius, const float* velocity, float* inOutTime,
                     float* outContact) const;

    const D3DXVECTOR3* GetMin() const { return &m_Min; }
    const D3DXVECTOR3* GetMax() const { return &m_Max; }
    const D3DXVECTOR4* GetCentre() const { return &m_Centre; }
    const D3DXVECTOR4* GetExtents() const { return &m_Extents; }
    const D3DXMATRIX* GetLocalMatrix() const { return &m_Local; }
    const D3DXMATRIX* GetWorldMatrix() const { return &m_World; }
    const D3DXVECTOR4* GetCorners() const { return m_Corners; }
    const D3DXPLANE* GetPlanes() const { return m_Planes; }

    void Move(const D3DXVECTOR4& delta);
    // Yaw about y, pitch about x, roll about z, after the current frame.
    void Rotate(const D3DXVECTOR3* angles);
    bool Intersects(const CKOBB& other) const;
    bool Contains(const CKOBB& other) const;
    bool IntersectSegment(const float* point, const D3DXVECTOR4* direction, float halfLength) const;
    // The first face (in face order) the ray enters before *inOutDistance.
    bool IntersectRay(const D3DXVECTOR4* origin, const D3DXVECTOR4* direction, D3DXVECTOR4* outPoint,
                      float* inOutDistance, D3DXPLANE* outPlane) const;

private:
    D3DXVECTOR4 m_Centre;
    D3DXVECTOR4 m_Extents;
    D3DXMATRIX m_Local;
    D3DXVECTOR4 m_Corners[8];
    D3DXVECTOR3 m_Min;
    D3DXVECTOR3 m_Max;
    D3DXMATRIX m_World;
    D3DXPLANE m_Planes[6];
};

// Centres and half sizes of two rectangles.
bool Overlap2D(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2);

// Distance along direction from origin to the plane; -1 when parallel.
float RayPlaneDistance(const float* origin, const float* direction, const D3DXPLANE* plane);
// The same, -1 unless the ray runs along the plane's normal (enters a face
// of a box whose planes face inwards).
float RayPlaneDistanceFront(const float* origin, const float* direction, const D3DXPLANE* plane);
float RayPointPlaneDistance(float ox, float oy, float oz, float dx, float dy, float dz, float px, float py,
                            float pz, float nx, float ny, float nz);
float RayPointPlaneDistance(const float* origin, const float* direction, const float* planePoint,
                            const float* normal);

enum {
    kPlaneFront = 1,
    kPlaneBehind = 16,
    kPlaneOn = 256,
};
// kPlaneBehind, kPlaneFront or kPlaneOn (within 0.001).
int ClassifyPointPlane(const float* point, const D3DXPLANE* plane);
int ClassifyPointPlane(const float* planePoint, const float* point, const float* normal);

// A sphere at centre moving by velocity against a plane it lies behind.
bool SweepSpherePlane(const D3DXPLANE* plane, const float* centre, float radius, const float* velocity,
                      float* inOutTime, float* outContact);
// Distance along direction (x and y only) to the circle; -1 on a miss.
float IntersectRayCircle(const float* origin, const float* direction, const float* centre, float radius);
bool PointInTriangle(const float* point, const float* a, const float* b, const float* c);
