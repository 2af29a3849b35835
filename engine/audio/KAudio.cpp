/*
 * Opens the DirectSound device, owns the sound cache and drives the 3-D listener. Init creates the
 * device on the given window and builds the sound manager on it. It then sets the primary buffer's
 * format from g_Config and gets the listener from a 3-D primary buffer, keeping a copy of its
 * parameters. Each listener and sound setter reads all current parameters into a cached struct,
 * changes a few fields and writes the whole struct back at once. Release frees the listener, then
 * the manager with its sounds, then the device, so Init must run before LoadSound or the setters
 * can do anything.
 */
#include "engine/audio/KAudio.h"
#include "engine/audio/KSound.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"

// The one process-wide instance; its destructor calls Release at static destruction, so the device
// is freed even if Release is never called explicitly.
CKAudio g_Audio;

namespace {
const char kModule[] = ".\\KAUDIO";
}

CKAudio::CKAudio() = default;

CKAudio::~CKAudio() { Release(); }

HRESULT CKAudio::Init(HWND window) {
    // A second start in one process (the game run again) gives back the
    // device, listener and sounds of the first instead of leaking them.
    Release();
    m_hWnd = window;
    // A null GUID selects the default playback device; on any failure m_pDS ends null so Release
    // has nothing to free.
    HRESULT hr = DirectSoundCreate8(nullptr, &m_pDS, nullptr);
    if (FAILED(hr) || !m_pDS) {
        m_pDS = nullptr;
        // A success code that still returned no interface is turned into E_FAIL, so the caller
        // never takes this for a working device.
        if (SUCCEEDED(hr)) hr = E_FAIL;
        LogDXError(kModule, 30, hr);
        return hr;
    }
    // Setting the primary buffer's format below needs at least priority level; if this fails, the
    // device is kept and is freed by the next Release or Init.
    hr = m_pDS->SetCooperativeLevel(window, DSSCL_EXCLUSIVE);
    if (FAILED(hr)) {
        LogDXError(kModule, 31, hr);
        return hr;
    }

    // The manager is built before the primary format is set, so sounds can still be loaded when a
    // later step of Init fails.
    delete m_pSoundManager;
    m_pSoundManager = new CKSoundManager(m_pDS);

    // A primary buffer description must ask for zero bytes and no format; the format is set
    // afterwards with SetFormat.
    DSBUFFERDESC desc{};
    desc.dwSize = DSBUFFERDESC_SIZE;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    desc.dwBufferBytes = 0;
    desc.lpwfxFormat = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    hr = m_pDS->CreateSoundBuffer(&desc, &primary, nullptr);
    if (FAILED(hr) || !primary) {
        if (SUCCEEDED(hr)) hr = E_FAIL;
        LogDXError(kModule, 44, hr);
        return hr;
    }

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = (WORD)g_Config.Channels;
    format.nSamplesPerSec = (DWORD)g_Config.Frequency;
    format.wBitsPerSample = (WORD)g_Config.BitRate;
    // Example: BitRate 16, Channels 2, Frequency 44100 gives a block of 4 bytes and 176400 bytes
    // per second; the config values are cast unchecked.
    format.nBlockAlign = (WORD)((g_Config.BitRate / 8) * g_Config.Channels);
    format.nAvgBytesPerSec = (DWORD)format.nBlockAlign * (DWORD)g_Config.Frequency;
    format.cbSize = 0;
    hr = primary->SetFormat(&format);
    // The format set on the primary buffer stays in effect after this reference is dropped.
    primary->Release();
    if (FAILED(hr)) {
        LogDXError(kModule, 54, hr);
        return hr;
    }

    // This second primary buffer exists only to get the listener interface, which keeps its own
    // reference after the buffer is released.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    primary = nullptr;
    hr = m_pDS->CreateSoundBuffer(&desc, &primary, nullptr);
    if (FAILED(hr) || !primary) {
        if (SUCCEEDED(hr)) hr = E_FAIL;
        LogDXError(kModule, 63, hr);
        return hr;
    }
    hr = primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&m_pListener));
    primary->Release();
    if (FAILED(hr)) {
        m_pListener = nullptr;
        LogDXError(kModule, 64, hr);
        return hr;
    }

    // dwSize must be set before GetAllParameters; Init's result is that call's result, and the
    // copy it fills is what the setters later start from.
    m_ListenerParams.dwSize = sizeof(DS3DLISTENER);
    hr = m_pListener->GetAllParameters(&m_ListenerParams);
    if (FAILED(hr)) LogDXError(kModule, 68, hr);
    return hr;
}

// Each pointer is nulled after it is freed, so Release can run again (from Init or the
// destructor). The manager goes before the device so every sound buffer is released while its
// device still exists.
void CKAudio::Release() {
    if (m_pListener) {
        m_pListener->Release();
        m_pListener = nullptr;
    }
    delete m_pSoundManager;
    m_pSoundManager = nullptr;
    if (m_pDS) {
        m_pDS->Release();
        m_pDS = nullptr;
    }
}

// Before Init, or after the device failed to open, there is no manager and this answers nullptr.
CKSound* CKAudio::LoadSound(const std::string& name, BOOL b3D, bool forceNew) {
    if (!m_pSoundManager) return nullptr;
    return m_pSoundManager->LoadSound(name, b3D, forceNew);
}

// Reapplies g_Config.SoundVolume to every cached sound, for use after that setting changes.
void CKAudio::SetSoundVolume() {
    if (m_pSoundManager) m_pSoundManager->SetVolumeAll();
}

// The current parameters are read first, so only position and orientation change; DS3D_IMMEDIATE
// applies them now instead of waiting for a deferred commit.
HRESULT CKAudio::SetListener(const D3DXVECTOR3& position, const D3DXVECTOR3& target) {
    if (!m_pListener) return CO_E_NOTINITIALIZED;
    m_ListenerParams.dwSize = sizeof(DS3DLISTENER);
    m_pListener->GetAllParameters(&m_ListenerParams);
    m_ListenerParams.vPosition = position;
    // The listener always faces along -x with z up, wherever it looks.
    m_ListenerParams.vOrientFront = D3DXVECTOR3(-1.0f, 0.0f, 0.0f);
    m_ListenerParams.vOrientTop = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    return m_pListener->SetAllParameters(&m_ListenerParams, DS3D_IMMEDIATE);
}

HRESULT CKAudio::SetListenerPosition(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity) {
    if (!m_pListener) return CO_E_NOTINITIALIZED;
    m_ListenerParams.dwSize = sizeof(DS3DLISTENER);
    m_pListener->GetAllParameters(&m_ListenerParams);
    m_ListenerParams.vPosition = position;
    m_ListenerParams.vVelocity = velocity;
    return m_pListener->SetAllParameters(&m_ListenerParams, DS3D_IMMEDIATE);
}

HRESULT CKAudio::SetListenerOrientation(const D3DXVECTOR3& top, const D3DXVECTOR3& front) {
    if (!m_pListener) return CO_E_NOTINITIALIZED;
    m_ListenerParams.dwSize = sizeof(DS3DLISTENER);
    m_pListener->GetAllParameters(&m_ListenerParams);
    m_ListenerParams.vOrientTop = top;
    m_ListenerParams.vOrientFront = front;
    return m_pListener->SetAllParameters(&m_ListenerParams, DS3D_IMMEDIATE);
}

// Distance, rolloff and Doppler factors apply to every 3-D sound at once, because they belong to
// the listener.
HRESULT CKAudio::SetListenerFactors(float distanceFactor, float rolloffFactor, float dopplerFactor) {
    if (!m_pListener) return CO_E_NOTINITIALIZED;
    m_ListenerParams.dwSize = sizeof(DS3DLISTENER);
    m_pListener->GetAllParameters(&m_ListenerParams);
    m_ListenerParams.flDistanceFactor = distanceFactor;
    m_ListenerParams.flRolloffFactor = rolloffFactor;
    m_ListenerParams.flDopplerFactor = dopplerFactor;
    return m_pListener->SetAllParameters(&m_ListenerParams, DS3D_IMMEDIATE);
}

// The sound's own cached DS3DBUFFER is refreshed from its buffer, edited and written back. A null
// sound, or one without a 3-D interface, gives E_INVALIDARG.
HRESULT CKAudio::SetSoundPosition(CKSound* sound, const D3DXVECTOR3& position, const D3DXVECTOR3& velocity) {
    if (!sound || !sound->Get3DBuffer()) return E_INVALIDARG;
    DS3DBUFFER& params = sound->Get3DParameters();
    params.dwSize = sizeof(DS3DBUFFER);
    sound->Get3DBuffer()->GetAllParameters(&params);
    params.vPosition = position;
    params.vVelocity = velocity;
    return sound->Get3DBuffer()->SetAllParameters(&params, DS3D_IMMEDIATE);
}

// CKSound's constructor calls this with 1 and 50 for every 3-D sound it creates.
HRESULT CKAudio::SetSoundDistances(CKSound* sound, float minDistance, float maxDistance) {
    if (!sound || !sound->Get3DBuffer()) return E_INVALIDARG;
    DS3DBUFFER& params = sound->Get3DParameters();
    params.dwSize = sizeof(DS3DBUFFER);
    sound->Get3DBuffer()->GetAllParameters(&params);
    params.flMinDistance = minDistance;
    params.flMaxDistance = maxDistance;
    return sound->Get3DBuffer()->SetAllParameters(&params, DS3D_IMMEDIATE);
}
