// The OpenGL device the display tests and benchmarks draw on: 640 x 480 on
// a test window, a 16-bit depth buffer, presenting immediately.
#pragma once
#include "platform/graphics/D3D9.h"

namespace d3d9test {

// Null without a window or Direct3D object, or when the device cannot be made.
inline IDirect3DDevice9* MakeDevice(IDirect3D9* d3d, HWND window) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferCount = 1;
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* dev = nullptr;
    if (!window || !d3d ||
        d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                          &dev) != S_OK)
        return nullptr;
    return dev;
}

}  // namespace d3d9test
