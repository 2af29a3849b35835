#include "engine/graphics/KSpline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/KFile.h"

namespace {

// Bytes of one segment in the file: four points of three floats.
constexpr uint32_t kSegmentBytes = 12 * 4;
// The search square of FindNearest and its sampling step.
constexpr float kNearestHalfSize = 15.0f;
constexpr float kNearestStep = 0.5f;
// Beyond this many samples FindNearest gives up (a path of a million pixels;
// only a corrupt file is longer).
constexpr uint32_t kMaxNearestSamples = 2000000;
// Wrapping a looping path subtracts its length lap by lap up to this many
// laps; farther out it takes the remainder in one step.
constexpr int kMaxWrapSteps = 64;

float Distance3(const float* a, const float* b) {
    float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void Vec3Add(float* out, const float* a, const float* b) {
    out[0] = a[0] + b[0];
    out[1] = a[1] + b[1];
    out[2] = a[2] + b[2];
}

void Vec3Subtract(float* out, const float* a, const float* b) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

void Vec3Scale(float* out, const float* a, float s) {
    out[0] = a[0] * s;
    out[1] = a[1] * s;
    out[2] = a[2] * s;
}

bool IsPointInSquare(const float* centre, float halfSize, const float* point) {
    return std::fabs(point[0] - centre[0]) <= halfSize && std::fabs(point[1] - centre[1]) <= halfSize;
}

bool IsNearerNode(const float* point, const SplineNode* node, float* bestSquared) {
    float dx = node->centre[0] - point[0];
    float dy = node->centre[1] - point[1];
    float squared = dx * dx + dy * dy;
    if (squared < *bestSquared) {
        *bestSquared = squared;
        return true;
    }
    return false;
}

void SplineSegment::Evaluate(float t, float* out) const {
    float u = 1.0f - t;
    float w0 = u * u * u;
    float w1 = 3.0f * t * u * u;
    float w2 = 3.0f * t * t * u;
    float w3 = t * t * t;
    for (int i = 0; i < 3; ++i) out[i] = w0 * P0[i] + w1 * P1[i] + w2 * P2[i] + w3 * P3[i];
}

void SplineSegment::EvaluateAt(float distance, float* position, float* direction) const {
    // A segment whose start meets its own curve point at t ~ 0.9 measures 0;
    // it is held at its start rather than evaluated at 0 / 0.
    float t = length != 0.0f ? distance / length : 0.0f;
    Evaluate(t, position);
    float ahead[3];
    Evaluate(t + 0.1f, ahead);
    Vec3Subtract(direction, ahead, position);
}

void SplineSegment::ComputeLength() {
    // The length is the distance to the last point evaluated, not a sum of
    // chords; the float steps make that point the one at t ~ 0.9. Every
    // distance along stored paths is measured this way.
    float t = 0.1f;
    while (t < 1.0f) {
        float point[3];
        Evaluate(t, point);
        length = Distance3(P0, point);
        t = static_cast<float>(static_cast<double>(t) + 0.1);
    }
}

CKSpline::CKSpline() = default;

CKSpline::~CKSpline() { Clear(); }

void CKSpline::Clear() {
    for (SplineSegment* segment : m_Segments) delete segment;
    m_Segments.clear();
    for (SplineNode* node : m_Nodes) delete node;
    m_Nodes.clear();
    m_Looping = 0;
    m_TotalLength = 0.0f;
    m_Name.clear();
    m_CurrentNode = nullptr;
    m_FirstNode = nullptr;
}

bool CKSpline::Load(const std::string& name) {
    CKFileReader reader("Data\\Splines\\" + name, false);
    if (FAILED(reader.Load())) {
        Clear();
        return true;
    }
    Parse(reader);
    return true;
}

bool CKSpline::LoadFromMemory(const void* data, size_t size) {
    CKFileReader reader("memory.spl", false);
    reader.LoadFromMemory(data, size);
    Parse(reader);
    return true;
}

void CKSpline::Parse(CKFileReader& reader) {
    Clear();
    reader.ReadInt();  // not used
    uint32_t nameLength = static_cast<uint32_t>(reader.ReadInt());
    if (reader.Failed()) return;
    uint32_t left = reader.GetSize() - reader.GetCursor();
    if (nameLength > left) return;  // a name longer than the file: nothing to read
    if (nameLength > 0) {
        m_Name.assign(reinterpret_cast<const char*>(reader.GetData() + reader.GetCursor()), nameLength);
        reader.Read(nullptr, nameLength);
    }
    m_Looping = reader.ReadInt() != 0 ? 1 : 0;
    int32_t count = reader.ReadInt();
    if (reader.Failed()) {
        Clear();
        return;
    }
    // The count is taken only as far as the file holds whole segments.
    uint32_t held = (reader.GetSize() - reader.GetCursor()) / kSegmentBytes;
    uint32_t segments = count > 0 ? std::min(static_cast<uint32_t>(count), held) : 0;
    m_Segments.reserve(segments);
    for (uint32_t i = 0; i < segments; ++i) {
        float v[12];
        for (float& f : v) f = reader.ReadFloat();
        auto* segment = new SplineSegment();
        for (int k = 0; k < 3; ++k) {
            segment->P0[k] = v[k];
            segment->P3[k] = v[3 + k];
            segment->P1[k] = v[6 + k];
            segment->P2[k] = v[9 + k];
        }
        m_Segments.push_back(segment);
        segment->ComputeLength();
        m_TotalLength += segment->length;
    }
    BuildRing();
}

void CKSpline::BuildRing() {
    // A path without length (or with a length no number can reach) has no
    // pieces to sample.
    if (!(m_TotalLength > 0.0f) || !std::isfinite(m_TotalLength)) return;

    auto* first = new SplineNode();
    m_Nodes.push_back(first);
    m_FirstNode = first;
    m_CurrentNode = first;
    SplineNode* lastCompleted = nullptr;
    size_t steps = 0;
    for (float d = 0.0f; d < m_TotalLength && steps < kMaxNodes; d += kNodeStep, ++steps) {
        D3DXVECTOR3 position(0.0f, 0.0f, 0.0f);
        GetPoint(d, &position, nullptr);
        float start[3] = {position.x, position.y, position.z};
        // A failed query past the end of the path leaves the end at the start.
        GetPoint(d + kNodeStep, &position, nullptr);
        float end[3] = {position.x, position.y, position.z};
        if (start[0] == end[0] && start[1] == end[1]) continue;
        float nx = end[0] - start[0];
        float ny = end[1] - start[1];
        float norm = std::sqrt(nx * nx + ny * ny);
        // Points that differ only in a way no length can express (NaN or
        // infinity) give no piece either.
        if (!(norm > 0.0f) || !std::isfinite(norm)) continue;
        nx /= norm;
        ny /= norm;

        SplineNode* node = m_CurrentNode;
        for (int k = 0; k < 3; ++k) {
            node->start[k] = start[k];
            node->end[k] = end[k];
            node->boxMin[k] = std::min(start[k], end[k]);
            node->boxMax[k] = std::max(start[k], end[k]);
            node->centre[k] = (node->boxMin[k] + node->boxMax[k]) * 0.5f;
        }
        node->a = ny;
        node->b = -nx;
        node->c = start[1] * nx - ny * start[0];
        float clamped = std::clamp(nx, -1.0f, 1.0f);
        float angle = std::acos(clamped);
        node->heading = (ny > 0.0f ? angle : -angle) + 3.1415927f;

        auto* next = new SplineNode();
        m_Nodes.push_back(next);
        node->next = next;
        next->prev = node;
        lastCompleted = node;
        m_CurrentNode = next;
    }
    if (!lastCompleted) {
        // No piece at all: the path answers as one without a ring.
        m_FirstNode = nullptr;
        m_CurrentNode = nullptr;
        return;
    }
    // The node allocated after the last piece stays outside the ring.
    lastCompleted->next = first;
    first->prev = lastCompleted;
    m_CurrentNode = first;
}

size_t CKSpline::GetRingSize() const {
    if (!m_FirstNode) return 0;
    size_t count = 0;
    const SplineNode* node = m_FirstNode;
    do {
        ++count;
        node = node->next;
    } while (node && node != m_FirstNode && count <= m_Nodes.size());
    return count;
}

bool CKSpline::GetPoint(float distance, D3DXVECTOR3* position, D3DXVECTOR3* direction) const {
    if (std::isnan(distance)) return false;
    if (distance > m_TotalLength) {
        if (!m_Looping) return false;
        // A looping path without a usable length cannot be wrapped round.
        if (!(m_TotalLength > 0.0f) || !std::isfinite(m_TotalLength) || !std::isfinite(distance))
            return false;
        if (distance / m_TotalLength > static_cast<float>(kMaxWrapSteps)) {
            // Far beyond the end, where repeated subtraction would take
            // ages and lose the fraction: the remainder in one step, a whole
            // number of laps landing on the end as the subtraction does.
            distance = std::fmod(distance, m_TotalLength);
            if (distance == 0.0f) distance = m_TotalLength;
        }
        while (distance > m_TotalLength) distance -= m_TotalLength;
    }
    for (const SplineSegment* segment : m_Segments) {
        if (segment->length >= distance) {
            float p[3], dir[3];
            segment->EvaluateAt(distance, p, dir);
            if (position) *position = D3DXVECTOR3(p[0], p[1], p[2]);
            if (direction) *direction = D3DXVECTOR3(dir[0], dir[1], dir[2]);
            return true;
        }
        distance -= segment->length;
    }
    return true;
}

int CKSpline::FindNearest(const float* point, float* offset) const {
    *offset = 0.0f;
    if (!(m_TotalLength > 0.0f)) return -1;
    for (uint32_t samples = 0; *offset < m_TotalLength && samples < kMaxNearestSamples; ++samples) {
        D3DXVECTOR3 position(0.0f, 0.0f, 0.0f);
        if (GetPoint(*offset, &position, nullptr)) {
            float p[3] = {position.x, position.y, position.z};
            if (IsPointInSquare(point, kNearestHalfSize, p)) {
                for (size_t i = 0; i < m_Segments.size(); ++i) {
                    if (m_Segments[i]->length >= *offset) return static_cast<int>(i);
                    *offset -= m_Segments[i]->length;
                }
                // Rounding at the very end of the path: the end of the last
                // segment.
                if (m_Segments.empty()) return -1;
                *offset = m_Segments.back()->length;
                return static_cast<int>(m_Segments.size() - 1);
            }
        }
        float next = *offset + kNearestStep;
        if (next == *offset) break;  // too far out for the step to count
        *offset = next;
    }
    return -1;
}

int CKSpline::FindSegment(const float* point) const {
    float offset = 0.0f;
    return FindNearest(point, &offset);
}

float CKSpline::FindNearestNode(const float* point, float* halfSizeInSignedDistanceOut, int advance,
                                SplineNode** node) {
    SplineNode* start = node ? *node : nullptr;
    if (!start) return 0.0f;
    float halfSize = *halfSizeInSignedDistanceOut;
    float best = halfSize * 100.0f;
    m_CurrentNode = start;
    SplineNode* bestNode = start;

    auto inSquare = [&](const SplineNode* n) {
        return IsPointInSquare(point, halfSize, n->start) || IsPointInSquare(point, halfSize, n->end);
    };
    if (inSquare(start) && IsNearerNode(point, start, &best)) bestNode = start;

    enum State { kOutside, kInside, kLeft };
    struct Walker {
        SplineNode* node;
        State state;
    };
    Walker back{start, kOutside};
    Walker ahead{start, kOutside};
    auto step = [&](Walker& w, bool forward) {
        if (w.state == kLeft) return;
        SplineNode* n = forward ? w.node->next : w.node->prev;
        if (!n) {
            w.state = kLeft;
            return;
        }
        w.node = n;
        bool in = inSquare(n);
        if (w.state == kOutside) {
            if (!in) return;
            w.state = kInside;
        } else if (!in) {
            w.state = kLeft;
            return;
        }
        if (IsNearerNode(point, n, &best)) bestNode = n;
    };
    // In a ring the walkers meet after at most as many rounds as it has
    // nodes; the bound only guards a chain that is not one.
    for (size_t round = 0; round <= m_Nodes.size(); ++round) {
        step(back, false);
        step(ahead, true);
        if (back.state == kLeft && ahead.state == kLeft) break;
        if (back.node == ahead.node) break;
    }

    m_CurrentNode = bestNode;
    *node = bestNode;
    SplineNode* line = bestNode;
    for (int i = 0; i < advance && line->prev; ++i) line = line->prev;
    float ex = line->end[0] - line->start[0];
    float ey = line->end[1] - line->start[1];
    float len = std::sqrt(ex * ex + ey * ey);
    float x = point[0], y = point[1];
    float numerator = (line->start[0] - line->end[0]) * y + (line->end[1] - line->start[1]) * x -
                      (line->end[1] * line->start[0] - line->end[0] * line->start[1]);
    *halfSizeInSignedDistanceOut = len > 0.0f ? numerator / len : 0.0f;
    return line->heading;
}
