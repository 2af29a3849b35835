// Sound effects: whole RIFF WAVE files in static sound buffers, cached by
// the name asked for.
#pragma once
#include <string>
#include <vector>
#include "platform/audio/DSound8.h"
#include "platform/system/Win32.h"

class CKWaveFile;

class CKSound {
public:
    // Loads path into a buffer of its own. A file that cannot be read or a
    // buffer that cannot be made leaves a silent sound: it has no buffer and
    // every operation on it does nothing (and answers S_FALSE).
    CKSound(IDirectSound8* device, const std::string& path, BOOL b3D);
    virtual ~CKSound();
    CKSound(const CKSound&) = delete;
    CKSound& operator=(const CKSound&) = delete;

    HRESULT Play(DWORD priority, DWORD flags);
    HRESULT Stop();
    HRESULT Reset();
    bool IsPlaying();
    HRESULT SetVolume(float v);

    // Restores a lost buffer; S_FALSE when it was not lost. Gives up after a
    // bounded number of attempts or at the first failure other than
    // DSERR_BUFFERLOST.
    static HRESULT RestoreBuffer(IDirectSoundBuffer* buffer, BOOL* restored);
    // Fills the whole buffer from the start of the wave; with repeatWave the
    // wave is repeated to the end, otherwise the rest is silence.
    HRESULT FillBuffer(IDirectSoundBuffer* buffer, bool repeatWave);

    bool IsSilent() const { return m_pBuffer == nullptr; }
    IDirectSoundBuffer* GetBuffer() const { return m_pBuffer; }
    IDirectSound3DBuffer* Get3DBuffer() const { return m_p3DBuffer; }
    DS3DBUFFER& Get3DParameters() { return m_3DParams; }
    DWORD GetBufferSize() const { return m_dwBufferSize; }
    CKWaveFile* GetWaveFile() const { return m_pWaveFile; }

private:
    IDirectSoundBuffer* m_pBuffer = nullptr;
    DWORD m_dwBufferSize = 0;
    CKWaveFile* m_pWaveFile = nullptr;
    BOOL m_b3D = FALSE;
    IDirectSound3DBuffer* m_p3DBuffer = nullptr;
    DS3DBUFFER m_3DParams{};
};

struct SoundEntry {
    std::string name;
    CKSound* sound;
};

class CKSoundManager {
public:
    explicit CKSoundManager(IDirectSound8* device);
    virtual ~CKSoundManager();
    CKSoundManager(const CKSoundManager&) = delete;
    CKSoundManager& operator=(const CKSoundManager&) = delete;

    CKSound* FindSound(const std::string& name);
    // The cached sound of that name, or a new one from
    // "Data\Sounds\<name>"; forceNew always makes (and caches) a new one.
    CKSound* LoadSound(const std::string& name, BOOL b3D, bool forceNew);
    void SetVolumeAll();

    size_t GetCount() const { return m_Sounds.size(); }

private:
    std::vector<SoundEntry> m_Sounds;
    IDirectSound8* m_pDevice;
};
