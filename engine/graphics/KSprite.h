// Scene parts whose four corners are rebuilt from the camera instead of
// being transformed as a rigid mesh: CKSprite, a rectangle that always
// faces the camera, and CKAutoSprite2, a flat beam between two points that
// turns about its own axis toward the camera.
#pragma once
#include <cstdint>
#include "engine/graphics/K3DObject.h"

class CKSprite : public CK3DObject {
public:
    // A rectangle of half-width w and half-height h about the origin, named
    // "sprite", with one box of half extent max(w, h) on every axis.
    CKSprite(float w, float h);
    ~CKSprite() override;

    // Both store their matrix and then turn the corners to the camera at
    // the combined translation; neither passes the matrix to children.
    void SetParentMatrix(const D3DXMATRIX* matrix) override;
    void SetLocalMatrix(const D3DXMATRIX* matrix) override;
    // Re-faces the camera unless a matrix call already did this frame.
    void Update(float dt) override;
    // A sprite copy (the inherited Clone makes a plain part of the current
    // corners); the vertex effect moves to the copy.
    virtual CK3DObject* CloneSprite();

    // New corners and box; the stored half sizes stay, and the corners are
    // turned to the camera at the next matrix call or Update.
    void SetSize(float w, float h);

    float GetHalfWidth() const { return m_HalfWidth; }
    float GetHalfHeight() const { return m_HalfHeight; }
    bool IsUpdated() const { return m_Updated != 0; }

private:
    void FaceCamera();

    float m_HalfWidth;
    float m_HalfHeight;
    uint8_t m_Updated = 0;
};

class CKAutoSprite2 : public CK3DObject {
public:
    // A beam from p0 to p1 whose long edges lie halfWidth from the axis;
    // named "autosprite".
    CKAutoSprite2(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float halfWidth);
    ~CKAutoSprite2() override;

    // Rebuilds the four corners around the placed axis so that the flat
    // side faces the camera; dt is not used.
    void Update(float dt) override;
    // A beam copy (the virtual Clone stays the plain-part copy); the vertex
    // effect moves to the copy.
    CK3DObject* CloneBeam();

    const D3DXVECTOR3& GetP0() const { return m_P0; }
    const D3DXVECTOR3& GetP1() const { return m_P1; }
    float GetHalfWidth() const { return m_HalfWidth; }

private:
    D3DXVECTOR3 m_P0;
    D3DXVECTOR3 m_P1;
    float m_HalfWidth;
};
