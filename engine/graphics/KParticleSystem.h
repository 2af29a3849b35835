// A particle emitter part: particles leave a moving emitter into a random
// cone, move under wind and gravity, fade out over their lifetime and are
// drawn as camera-facing quads cut from a texture atlas, each optionally
// followed by a trail of fainter copies. The geometry is rebuilt from the
// particle list on every Update.
#pragma once
#include <cstdint>
#include <string>
#include "engine/graphics/K3DObject.h"

// One particle of a singly linked list.
struct ParticleRecord {
    D3DXVECTOR3 position;       // world coordinates
    D3DXVECTOR3 velocity;       // without wind
    D3DXVECTOR3 startPosition;  // at emission
    D3DXVECTOR3 startVelocity;  // at emission
    float birth;                // total time at emission, seconds
    float alpha;                // 1 at birth, 0 at the end of life
    int32_t atlasRow;           // chosen at emission
    ParticleRecord* next;
};

class CKParticleSystem : public CK3DObject {
public:
    // Geometry is drawn with 16-bit indices, so one system never holds more
    // than this many vertices (particles x (trail segments + 1) x 4).
    static constexpr int kMaxVertices = 65536;

    CKParticleSystem(const std::string& name, const D3DXVECTOR3& emitterPosition,
                     const D3DXVECTOR3& emitterVelocity, const D3DXVECTOR3& startVelocity, const D3DXVECTOR3& wind,
                     const D3DXVECTOR3& gravity, float size, int rate, float lifetime, int spread, int columns,
                     int rows, uint32_t colour, int emitCount, int restartCount, int trailSegments);
    // Frees every particle.
    ~CKParticleSystem() override;

    // World matrix = local x parent; no vertex is transformed and no child
    // is told.
    void SetParentMatrix(const D3DXMATRIX* matrix) override;
    // Emits, moves, ages and removes particles, sets the bounds and rebuilds
    // the quads facing the renderer's camera. Runs no vertex effect and no
    // child part.
    void Update(float dt) override;
    // The quads of every particle and its trail, turned by billboard.
    void BuildGeometry(const D3DXMATRIX* billboard);

    // Cone axis and emission speed.
    void SetDirection(const D3DXVECTOR3& v);
    // One particle at position; the emitter's velocity is added to velocity.
    // Ignored once the system holds as many particles as it can draw.
    void Emit(const D3DXVECTOR3& velocity, const D3DXVECTOR3& position);
    // Particles still to emit; -1 for no limit.
    void SetEmitCount(int n);
    // Refills the budget with the restart count.
    void RestartEmission();
    // No particles, emitter at rest at the origin, no wind, nothing to emit.
    void Reset();

    const ParticleRecord* GetParticles() const { return m_pParticles; }
    int GetParticleCount() const { return m_ParticleCount; }
    // How many particles fit beside their trails under kMaxVertices.
    int GetMaxParticles() const;
    const D3DXVECTOR3& GetEmitterPosition() const { return m_EmitterPosition; }
    const D3DXVECTOR3& GetEmitterVelocity() const { return m_EmitterVelocity; }
    const D3DXVECTOR3& GetStartVelocity() const { return m_StartVelocity; }
    const D3DXVECTOR3& GetWind() const { return m_Wind; }
    const D3DXVECTOR3& GetGravity() const { return m_Gravity; }
    float GetCreationTime() const { return m_CreationTime; }
    float GetLastEmissionTime() const { return m_LastEmission; }
    int GetRate() const { return m_Rate; }
    float GetLifetime() const { return m_Lifetime; }
    int GetSpread() const { return m_Spread; }
    int GetColumns() const { return m_Columns; }
    int GetRows() const { return m_Rows; }
    int GetEmitCount() const { return m_EmitCount; }
    bool IsUnlimited() const { return m_Unlimited != 0; }
    int GetRestartCount() const { return m_RestartCount; }
    uint32_t GetColour() const { return m_Colour; }
    float GetSize() const { return m_Size; }
    int GetTrailSegments() const { return m_TrailSegments; }
    const MeshVertex& GetQuadVertex(int i) const { return m_Quad[i & 3]; }
    const D3DXMATRIX& GetConeMatrix() const { return m_Cone; }
    const D3DXMATRIX& GetWorldMatrix() const { return m_World; }

private:
    // Vertex and index counts from the particle count; the arrays grow so
    // that the counts never reach past them.
    void Recount();
    void FreeParticles();

    ParticleRecord* m_pParticles = nullptr;
    D3DXVECTOR3 m_EmitterPosition;
    D3DXVECTOR3 m_EmitterVelocity;
    float m_CreationTime;
    D3DXVECTOR3 m_Wind;
    D3DXVECTOR3 m_Gravity;
    D3DXVECTOR3 m_StartVelocity;
    int32_t m_Rate;
    float m_LastEmission;
    float m_Lifetime;
    int32_t m_Spread;
    MeshVertex m_Quad[4];
    WORD m_QuadIndices[6] = {0, 2, 1, 0, 3, 2};
    int32_t m_ParticleCount = 0;
    int32_t m_Columns;
    int32_t m_Rows;
    int32_t m_EmitCount;
    uint32_t m_Colour;
    uint8_t m_Unlimited;
    float m_Size;
    D3DXMATRIX m_Cone;
    D3DXMATRIX m_World;
    int32_t m_RestartCount;
    int32_t m_TrailSegments;
};
