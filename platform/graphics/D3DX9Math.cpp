// The D3DX matrix and vector functions: row vectors, left-handed,
// translation in the fourth row.
#include "platform/graphics/D3DX9Math.h"
#include <cmath>
#include <cstring>

// Writes all sixteen entries, so whatever out held before is discarded.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Compares with exact float equality, so a matrix that is only nearly the identity after
// arithmetic, such as one with 1.0000001 on the diagonal, gives false.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            if (m->m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

// Builds the product in a local matrix and copies it at the end, so out may be a or b: reading
// a->m while writing out->m would otherwise mix old and new entries. With row vectors, v * (a * b)
// applies a first and b second.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

// The local copy lets out be m itself; transposing in place would otherwise overwrite m[j][i]
// before it is read.
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

// Works on the 4x8 block [m | I]; once the left half has been reduced to I, the right half holds
// the inverse. The determinant is the product of the pivots, with its sign flipped once for each
// row swap.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double a[4][8];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            a[i][j] = m->m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    // Kept in double alongside the elimination, so it costs no second pass over the matrix.
    double det = 1.0;
    // Row c takes the largest remaining entry of column c, so no division by a tiny pivot
    // magnifies rounding error.
    for (int c = 0; c < 4; c++) {
        int pivot = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        // Any pivot under 1e-30 counts as singular; the function returns before writing out, which
        // is why out is left unchanged and only the optional determinant is set, to 0.
        if (std::fabs(a[pivot][c]) < 1e-30) {
            if (determinant) *determinant = 0.0f;
            return nullptr;
        }
        // Swapping two rows negates the determinant, so det changes sign to stay equal to that of
        // the original matrix.
        if (pivot != c) {
            for (int j = 0; j < 8; j++) std::swap(a[c][j], a[pivot][j]);
            det = -det;
        }
        // The pivot is multiplied in before its row is scaled to 1, which would otherwise lose it.
        det *= a[c][c];
        double inv = 1.0 / a[c][c];
        for (int j = 0; j < 8; j++) a[c][j] *= inv;
        // Clears column c in every other row, above as well as below the pivot, so no back
        // substitution is needed afterwards.
        for (int r = 0; r < 4; r++) {
            if (r == c) continue;
            double f = a[r][c];
            if (f == 0.0) continue;
            for (int j = 0; j < 8; j++) a[r][j] -= f * a[c][j];
        }
    }
    // Only the right half is copied back, narrowed to float, and out is written only here, after
    // every pivot has passed the check.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) out->m[i][j] = (float)a[i][j + 4];
    if (determinant) *determinant = (float)det;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Uses the normalised axis n in the axis-angle formula; a zero axis, or one whose length is not
// finite, normalises to zero and gives the identity rather than a matrix of zeros.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    if (n.x == 0 && n.y == 0 && n.z == 0) return D3DXMatrixIdentity(out);
    float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
    float x = n.x, y = n.y, z = n.z;
    *out = D3DXMATRIX(t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0,
                      t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0,
                      t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0,
                      0, 0, 0, 1);
    return out;
}

// With row vectors, z * x * y applies roll first, then pitch, then yaw; yaw = pi/2 with no pitch
// or roll is just RotationY(pi/2).
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    D3DXMATRIX zx;
    D3DXMatrixMultiply(&zx, &z, &x);
    return D3DXMatrixMultiply(out, &zx, &y);
}

// The view basis is z towards the target, x = up cross z, y = z cross x, laid out as the columns
// of the upper 3x3. The fourth row is minus each axis dotted with eye, which moves eye to the
// origin. Example: eye (0,0,-5), at the origin, up (0,1,0) gives x (1,0,0), y (0,1,0), z (0,0,1)
// and a fourth row of (0,0,5,1), so the origin lands 5 units ahead. If up is parallel to the view
// direction, x normalises to zero.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    D3DXVECTOR3 zaxis = *at - *eye;
    D3DXVec3Normalize(&zaxis, &zaxis);
    D3DXVECTOR3 xaxis;
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    D3DXVECTOR3 yaxis;
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z, 0,
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye), -D3DXVec3Dot(&zaxis, eye), 1);
    return out;
}

// Puts view z into w (the 1 at [2][3]); after the divide, z = zn gives depth 0 and z = zf gives 1.
// Example: fovY = pi/2 gives yScale 1 and, with aspect 2, xScale 0.5.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn, float zf) {
    float yScale = 1.0f / std::tan(fovY * 0.5f);
    float xScale = yScale / aspect;
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
    return out;
}

// Maps l..r and b..t to -1..1 and zn..zf to 0..1. Example: l 0, r 800 sends x = 800 to 1600/800 -
// 1 = 1 and x = 0 to -1.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
    *out = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0, (l + r) / (l - r),
                      (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}

float D3DXVec2Length(const D3DXVECTOR2* v) { return std::sqrt(v->x * v->x + v->y * v->y); }
float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

// Computed into a local vector first so out may alias a or b.
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    *out = r;
    return out;
}

// A zero length, or one that is infinite or NaN, gives the zero vector instead of dividing by it;
// components whose squares overflow float, such as 1e20, also make the length infinite and so give
// zero.
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v) {
    float len = D3DXVec2Length(v);
    if (len == 0.0f || !std::isfinite(len)) {
        *out = D3DXVECTOR2(0, 0);
        return out;
    }
    *out = D3DXVECTOR2(v->x / len, v->y / len);
    return out;
}

// Same rule as the 2D version: a zero, infinite or NaN length yields (0, 0, 0).
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    float len = D3DXVec3Length(v);
    if (len == 0.0f || !std::isfinite(len)) {
        *out = D3DXVECTOR3(0, 0, 0);
        return out;
    }
    *out = D3DXVECTOR3(v->x / len, v->y / len, v->z / len);
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 in(v->x, v->y, v->z, 1.0f);
    return D3DXVec4Transform(out, &in, m);
}

// The divide by w makes a projection matrix's output land in clip-space coordinates; a w of
// exactly 0 leaves x, y and z undivided instead of producing infinities.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    if (r.w != 0.0f) *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    else *out = D3DXVECTOR3(r.x, r.y, r.z);
    return out;
}

// Reads only the upper 3x3, so the translation in the fourth row never moves a direction.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR3 r(v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0],
                  v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1],
                  v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2]);
    *out = r;
    return out;
}

// Each row-vector component is v dotted with a column of m; the local r lets out be v itself.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r;
    r.x = v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0] + v->w * m->m[3][0];
    r.y = v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1] + v->w * m->m[3][1];
    r.z = v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2] + v->w * m->m[3][2];
    r.w = v->x * m->m[0][3] + v->y * m->m[1][3] + v->z * m->m[2][3] + v->w * m->m[3][3];
    *out = r;
    return out;
}

// The normal follows the winding: swapping p2 and p3 flips it and the sign of d. Collinear points
// give a zero cross product, so the plane comes out all zeros.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2, const D3DXVECTOR3* p3) {
    D3DXVECTOR3 e1 = *p2 - *p1, e2 = *p3 - *p1, n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    *out = D3DXPLANE(n.x, n.y, n.z, -(n.x * p1->x + n.y * p1->y + n.z * p1->z));
    return out;
}

// For a plane with a unit normal, the result is the signed distance from v to the plane: positive
// on the side the normal points to.
float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}
