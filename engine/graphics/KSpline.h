// Paths made of cubic Bezier segments, read from the path files in
// Data\Splines and queried by the distance travelled along them. Every path
// also samples itself into a ring of straight pieces for nearest-point
// searches.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/graphics/D3DX9Math.h"

class CKFileReader;

// out = a + b, out = a - b, out = a * s on float triples (out may alias).
void Vec3Add(float* out, const float* a, const float* b);
void Vec3Subtract(float* out, const float* a, const float* b);
void Vec3Scale(float* out, const float* a, float s);

struct SplineSegment {
    float P0[3] = {};  // start
    float P1[3] = {};  // first control point
    float P2[3] = {};  // second control point
    float P3[3] = {};  // end
    float length = 0.0f;

    // The cubic Bezier at t, all three coordinates.
    void Evaluate(float t, float* out) const;
    // Position at a distance into the segment and the (not normalised)
    // direction toward the curve point 0.1 further along in t.
    void EvaluateAt(float distance, float* position, float* direction) const;
    // The segment's length as every distance query of the path measures it:
    // the straight distance from the start to the curve point at t ~ 0.9.
    void ComputeLength();
};

struct SplineNode {
    float start[3] = {};
    float end[3] = {};
    float boxMin[3] = {};
    float boxMax[3] = {};
    float centre[3] = {};
    float heading = 0.0f;  // radians in [0, 2 pi)
    // The line through start and end as a x + b y + c = 0, (a, b) normalised.
    float a = 0.0f, b = 0.0f, c = 0.0f;
    SplineNode* prev = nullptr;
    SplineNode* next = nullptr;
};

// True when point lies within halfSize of centre in both x and y.
bool IsPointInSquare(const float* centre, float halfSize, const float* point);
// True, with bestSquared replaced, when the node's centre is nearer to point
// (squared, in x and y) than bestSquared.
bool IsNearerNode(const float* point, const SplineNode* node, float* bestSquared);

class CKSpline {
public:
    // Length of path covered by one straight piece of the node ring.
    static constexpr float kNodeStep = 10.5f;
    // The most pieces one ring may hold; a path longer than this many steps
    // (only a corrupt file has one) is sampled no further.
    static constexpr size_t kMaxNodes = 65536;

    CKSpline();
    virtual ~CKSpline();
    CKSpline(const CKSpline&) = delete;
    CKSpline& operator=(const CKSpline&) = delete;

    // Reads "Data\Splines\<name>". Always true: a file that cannot be read
    // leaves the path empty.
    bool Load(const std::string& name);
    // The same from bytes already in memory (tools, tests).
    bool LoadFromMemory(const void* data, size_t size);

    bool GetPoint(float distance, D3DXVECTOR3* position, D3DXVECTOR3* direction) const;
    int FindNearest(const float* point, float* offset) const;
    int FindSegment(const float* point) const;
    float FindNearestNode(const float* point, float* halfSizeInSignedDistanceOut, int advance,
                          SplineNode** node);

    float GetTotalLength() const { return m_TotalLength; }
    bool IsLooping() const { return m_Looping != 0; }
    const std::string& GetName() const { return m_Name; }
    size_t GetSegmentCount() const { return m_Segments.size(); }
    const SplineSegment* GetSegment(size_t i) const { return i < m_Segments.size() ? m_Segments[i] : nullptr; }
    SplineNode* GetFirstNode() const { return m_FirstNode; }
    SplineNode* GetCurrentNode() const { return m_CurrentNode; }
    // The number of pieces in the ring (0 when the path has none).
    size_t GetRingSize() const;

private:
    void Clear();
    void Parse(CKFileReader& reader);
    void BuildRing();

    std::vector<SplineSegment*> m_Segments;
    unsigned char m_Looping = 0;
    float m_TotalLength = 0.0f;
    std::string m_Name;
    SplineNode* m_CurrentNode = nullptr;
    std::vector<SplineNode*> m_Nodes;
    SplineNode* m_FirstNode = nullptr;
};
