// The sound device of the process: DirectSound with the configured primary
// format, the 3-D listener and the sound cache.
#pragma once
#include <string>
#include "platform/graphics/D3DX9Math.h"
#include "platform/audio/DSound8.h"
#include "platform/system/Win32.h"

class CKSound;
class CKSoundManager;

// Copying is deleted because the object owns COM references that Release frees; only g_Audio is
// created here.
class CKAudio {
public:
    CKAudio();
    virtual ~CKAudio();
    CKAudio(const CKAudio&) = delete;
    CKAudio& operator=(const CKAudio&) = delete;

    // Returns the first failing HRESULT. A partial setup stays in place until the next Release or
    // Init frees it.
    HRESULT Init(HWND window);
    void Release();

    CKSound* LoadSound(const std::string& name, BOOL b3D, bool forceNew);
    void SetSoundVolume();

    HRESULT SetListener(const D3DXVECTOR3& position, const D3DXVECTOR3& target);
    HRESULT SetListenerPosition(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity);
    HRESULT SetListenerOrientation(const D3DXVECTOR3& top, const D3DXVECTOR3& front);
    HRESULT SetListenerFactors(float distanceFactor, float rolloffFactor, float dopplerFactor);
    HRESULT SetSoundPosition(CKSound* sound, const D3DXVECTOR3& position, const D3DXVECTOR3& velocity);
    HRESULT SetSoundDistances(CKSound* sound, float minDistance, float maxDistance);

    IDirectSound8* GetDevice() const { return m_pDS; }
    CKSoundManager* GetSoundManager() const { return m_pSoundManager; }
    // The listener parameters as last read or written by Init or a setter; this getter does not
    // query the device again.
    const DS3DLISTENER& GetListenerParameters() const { return m_ListenerParams; }

private:
    // Only stored by Init; nothing here reads it back.
    HWND m_hWnd = nullptr;
    IDirectSound8* m_pDS = nullptr;
    CKSoundManager* m_pSoundManager = nullptr;
    IDirectSound3DListener* m_pListener = nullptr;
    // Scratch copy that each listener setter refreshes from the device before changing its own
    // fields.
    DS3DLISTENER m_ListenerParams{};
};

extern CKAudio g_Audio;
