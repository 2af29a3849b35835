/*
 * Plays short sounds from whole wave files, each held in one static DirectSound buffer the size of
 * its data chunk. A CKSound keeps its CKWaveFile open in memory so the buffer can be refilled
 * after the device loses it. Play restores a lost buffer, refills and rewinds it before playing.
 * 3-D sounds get an HRTF algorithm, normal 3-D mode, default distances and the configured volume.
 * CKSoundManager owns every sound it creates, keeps them in a list by the name asked for, and
 * deletes them when it is destroyed.
 */
#include "engine/audio/KSound.h"
#include <cstring>
#include "engine/audio/KAudio.h"
#include "engine/audio/KMusic.h"
#include "engine/audio/KWaveFile.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "platform/system/Win32Window.h"

namespace {
const char kModule[] = ".\\KSOUND";
// A lost buffer is given this many tries (10 ms apart) to come back.
constexpr int kRestoreAttempts = 100;
}  // namespace

// ---- CKSound

CKSound::CKSound(IDirectSound8* device, const std::string& path, BOOL b3D) {
    m_b3D = b3D ? TRUE : FALSE;
    m_pWaveFile = new CKWaveFile();
    // An empty data chunk counts as a failed load, since it would need a zero-byte buffer. The
    // wave object is kept, and the sound stays silent.
    if (FAILED(m_pWaveFile->Open(path.c_str(), nullptr, WAVEFILE_READ)) || m_pWaveFile->GetSize() == 0) {
        Log("Can't load sound %s\n", path.c_str());
        return;
    }
    // Without a device the wave is loaded, but no buffer is made and the sound stays silent.
    if (!device) return;

    DSBUFFERDESC desc{};
    desc.dwSize = DSBUFFERDESC_SIZE;
    desc.dwFlags = DSBCAPS_CTRLVOLUME | (m_b3D ? DSBCAPS_CTRL3D : 0);
    desc.dwBufferBytes = m_pWaveFile->GetSize();
    desc.lpwfxFormat = m_pWaveFile->GetFormat();
    // The HRTF choice follows the configured primary bit rate: full at 16 bits, light otherwise;
    // 2-D buffers use the default algorithm.
    if (m_b3D) desc.guid3DAlgorithm = g_Config.BitRate == 16 ? DS3DALG_HRTF_FULL : DS3DALG_HRTF_LIGHT;
    else desc.guid3DAlgorithm = DS3DALG_DEFAULT;
    // Stored so FillBuffer knows how many bytes to lock, including refills after the buffer is
    // lost.
    m_dwBufferSize = desc.dwBufferBytes;

    HRESULT hr = device->CreateSoundBuffer(&desc, &m_pBuffer, nullptr);
    if (FAILED(hr) || !m_pBuffer) {
        m_pBuffer = nullptr;
        LogDXError(kModule, 66, hr);
        Log("Can't load sound %s\n", path.c_str());
        return;
    }
    // The buffer is exactly the data size, so one pass without repetition fills it.
    FillBuffer(m_pBuffer, false);
    m_pBuffer->SetCurrentPosition(0);

    // Tried for every sound; for a buffer made without DSBCAPS_CTRL3D this is expected to fail and
    // leaves the 3-D pointer null.
    if (FAILED(m_pBuffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&m_p3DBuffer))))
        m_p3DBuffer = nullptr;

    // Only 3-D sounds get the configured volume here; 2-D sounds get it from SetVolumeAll.
    if (m_b3D && m_p3DBuffer) {
        m_3DParams.dwSize = sizeof(DS3DBUFFER);
        m_p3DBuffer->GetAllParameters(&m_3DParams);
        m_3DParams.dwMode = DS3DMODE_NORMAL;
        m_p3DBuffer->SetAllParameters(&m_3DParams, DS3D_IMMEDIATE);
        // The 3-D pointer must already be set, or this call answers E_INVALIDARG and the distances
        // stay at the buffer's defaults.
        g_Audio.SetSoundDistances(this, 1.0f, 50.0f);
        SetVolume(g_Config.SoundVolume);
    }
}

// The 3-D interface is released before the buffer it was obtained from.
CKSound::~CKSound() {
    if (m_p3DBuffer) m_p3DBuffer->Release();
    if (m_pBuffer) m_pBuffer->Release();
    delete m_pWaveFile;
}

// A silent sound answers S_FALSE. A buffer that was restored has lost its samples, so it is
// refilled and rewound before playing.
HRESULT CKSound::Play(DWORD priority, DWORD flags) {
    if (!m_pBuffer) return S_FALSE;
    BOOL restored = FALSE;
    HRESULT hr = RestoreBuffer(m_pBuffer, &restored);
    if (FAILED(hr)) return hr;
    if (restored) {
        FillBuffer(m_pBuffer, false);
        Reset();
    }
    return m_pBuffer->Play(0, priority, flags);
}

HRESULT CKSound::Stop() {
    if (!m_pBuffer) return S_FALSE;
    return m_pBuffer->Stop();
}

HRESULT CKSound::Reset() {
    if (!m_pBuffer) return S_FALSE;
    return m_pBuffer->SetCurrentPosition(0);
}

// A silent sound, or a failed status query, counts as not playing.
bool CKSound::IsPlaying() {
    if (!m_pBuffer) return false;
    DWORD status = 0;
    if (FAILED(m_pBuffer->GetStatus(&status))) return false;
    return (status & DSBSTATUS_PLAYING) != 0;
}

HRESULT CKSound::SetVolume(float v) {
    if (!m_pBuffer) return S_FALSE;
    HRESULT hr = m_pBuffer->SetVolume(VolumeToAttenuation(v));
    if (FAILED(hr)) LogDXError(kModule, 178, hr);
    return hr;
}

// *restored is set to FALSE first, so it is defined on every early return.
HRESULT CKSound::RestoreBuffer(IDirectSoundBuffer* buffer, BOOL* restored) {
    if (restored) *restored = FALSE;
    if (!buffer) return E_INVALIDARG;
    DWORD status = 0;
    HRESULT hr = buffer->GetStatus(&status);
    if (FAILED(hr)) return hr;
    if (!(status & DSBSTATUS_BUFFERLOST)) return S_FALSE;
    // Blocks the calling thread for up to about one second while the buffer stays lost.
    for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        hr = buffer->Restore();
        if (hr == S_OK) {
            if (restored) *restored = TRUE;
            return S_OK;
        }
        // Any result other than S_OK or DSERR_BUFFERLOST ends the tries; a success code other than
        // S_OK is reported as E_FAIL.
        if (hr != DSERR_BUFFERLOST) return FAILED(hr) ? hr : E_FAIL;
        Sleep(10);
    }
    return DSERR_BUFFERLOST;
}

HRESULT CKSound::FillBuffer(IDirectSoundBuffer* buffer, bool repeatWave) {
    if (!buffer || !m_pWaveFile || m_dwBufferSize == 0) return E_INVALIDARG;
    // The result is ignored; if the buffer is still lost, Lock below fails and its error is
    // returned.
    RestoreBuffer(buffer, nullptr);
    void* data = nullptr;
    DWORD bytes = 0;
    HRESULT hr = buffer->Lock(0, m_dwBufferSize, &data, &bytes, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* out = static_cast<BYTE*>(data);
    const WAVEFORMATEX* format = m_pWaveFile->GetFormat();
    // 8-bit PCM samples are unsigned with silence at 128; wider samples are signed with silence at
    // 0.
    const BYTE silence = (format && format->wBitsPerSample == 8) ? 128 : 0;

    DWORD read = 0;
    // The wave is rewound for every fill, so the buffer always starts with the beginning of the
    // sound.
    m_pWaveFile->ResetFile();
    m_pWaveFile->Read(out, bytes, &read);
    if (read == 0) {
        std::memset(out, silence, bytes);
    } else if (read < bytes) {
        if (repeatWave) {
            while (read < bytes) {
                DWORD more = 0;
                m_pWaveFile->ResetFile();
                // Example: a 300-byte wave in a 1000-byte buffer is copied as 300, 300, 300 and
                // 100 bytes. A failed or empty read ends the loop so it cannot spin forever.
                if (FAILED(m_pWaveFile->Read(out + read, bytes - read, &more)) || more == 0) break;
                read += more;
            }
        }
        if (read < bytes) std::memset(out + read, silence, bytes - read);
    }
    buffer->Unlock(data, bytes, nullptr, 0);
    return S_OK;
}

// ---- CKSoundManager

CKSoundManager::CKSoundManager(IDirectSound8* device) : m_pDevice(device) {}

// Runs from CKAudio::Release before the device is released, so every buffer goes while its device
// still exists.
CKSoundManager::~CKSoundManager() {
    if (m_Sounds.empty()) return;
    Log("%d sounds found in memory\n", (int)m_Sounds.size());
    for (SoundEntry& entry : m_Sounds) {
        entry.sound->Stop();
        entry.sound->Reset();
        delete entry.sound;
    }
    m_Sounds.clear();
    Log("sounds unloaded from memory successfully\n");
}

// Linear search returning the first entry with that name.
CKSound* CKSoundManager::FindSound(const std::string& name) {
    for (SoundEntry& entry : m_Sounds)
        if (entry.name == name) return entry.sound;
    return nullptr;
}

// Failed loads are cached too, as silent sounds, so a missing file is not tried again. A forced
// load adds another entry under the same name, but FindSound keeps returning the oldest.
CKSound* CKSoundManager::LoadSound(const std::string& name, BOOL b3D, bool forceNew) {
    if (!forceNew) {
        if (CKSound* sound = FindSound(name)) return sound;
    }
    CKSound* sound = new CKSound(m_pDevice, std::string("Data") + "\\" + "Sounds" + "\\" + name, b3D);
    m_Sounds.push_back({name, sound});
    return sound;
}

// Applies the setting to every cached sound, including silent ones, which just answer S_FALSE.
void CKSoundManager::SetVolumeAll() {
    for (SoundEntry& entry : m_Sounds) entry.sound->SetVolume(g_Config.SoundVolume);
}
