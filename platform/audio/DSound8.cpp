// DirectSound 8 on OpenAL Soft. Each secondary buffer is one OpenAL source
// with one static buffer that is filled again from the CPU copy whenever the
// caller unlocks it. Without an output device (no driver, no library) the
// same objects keep their data and emulate playing time on the clock, so
// callers see the same answers and nothing is heard.
#include "platform/audio/DSound8.h"

#include <cstring>
#include <AL/al.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <vector>
#include "platform/audio/DShowAL.h"
#include "platform/system/DXErr.h"
#include "platform/system/RefCounted.h"

const GUID DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID DS3DALG_NO_VIRTUALIZATION = {0x51414d01, 0x0001, 0x4a53, {0x8a, 0x01, 0, 0, 0, 0, 0, 1}};
const GUID DS3DALG_HRTF_FULL = {0x51414d01, 0x0001, 0x4a53, {0x8a, 0x01, 0, 0, 0, 0, 0, 2}};
const GUID DS3DALG_HRTF_LIGHT = {0x51414d01, 0x0001, 0x4a53, {0x8a, 0x01, 0, 0, 0, 0, 0, 3}};
const IID IID_IDirectSound3DListener = {0x51414d01, 0x0002, 0x4a53, {0x8a, 0x02, 0, 0, 0, 0, 0, 1}};
const IID IID_IDirectSound3DBuffer = {0x51414d01, 0x0002, 0x4a53, {0x8a, 0x02, 0, 0, 0, 0, 0, 2}};
const IID IID_IDirectSoundBuffer = {0x51414d01, 0x0002, 0x4a53, {0x8a, 0x02, 0, 0, 0, 0, 0, 3}};
const IID IID_IDirectSound8 = {0x51414d01, 0x0002, 0x4a53, {0x8a, 0x02, 0, 0, 0, 0, 0, 4}};

const GUID KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

bool IsPcmFormat(const WAVEFORMATEX* f) {
    if (!f) return false;
    if (f->wFormatTag == WAVE_FORMAT_PCM) return true;
    if (f->wFormatTag != WAVE_FORMAT_EXTENSIBLE || f->cbSize < kWaveFormatExtensibleExtra) return false;
    // The sample format's GUID is the last 16 of the 22 extra bytes.
    GUID subformat;
    // The six bytes skipped after the 18-byte header are the valid-bits WORD and the channel-mask
    // DWORD, so the GUID covers extra bytes 6 to 21; memcpy reads it whatever the alignment of f.
    std::memcpy(&subformat, reinterpret_cast<const BYTE*>(f) + sizeof(WAVEFORMATEX) + 6, sizeof(subformat));
    return subformat == KSDATAFORMAT_SUBTYPE_PCM;
}

namespace {

// Constructed at static initialization by the registrar object below, which takes this table for
// the DirectSound result codes.
const DXErrorInfo kDSoundErrors[] = {
    {DSERR_ALLOCATED, "DSERR_ALLOCATED",
     "The request failed because resources, such as a priority level, were already in use by another caller."},
    {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL",
     "The buffer control (volume, pan, and so on) requested by the caller is not available."},
    {DSERR_INVALIDCALL, "DSERR_INVALIDCALL", "This function is not valid for the current state of this object."},
    {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED",
     "The caller does not have the priority level required for the function to succeed."},
    {DSERR_BADFORMAT, "DSERR_BADFORMAT", "The specified wave format is not supported."},
    {DSERR_NODRIVER, "DSERR_NODRIVER", "No sound driver is available for use."},
    {DSERR_BUFFERLOST, "DSERR_BUFFERLOST", "The buffer memory has been lost and must be restored."},
    {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED", "The Initialize method has not been called or has not been called successfully."},
};
const DXErrorRegistrar g_DSoundErrorRegistrar(kDSoundErrors);

using Clock = std::chrono::steady_clock;

// Expects a format that has passed ValidPcm: any channel count other than 1 is treated as stereo
// and any width other than 8 as 16 bits, so 2 channels at 16 bits gives AL_FORMAT_STEREO16.
ALenum AlFormat(const WAVEFORMATEX& f) {
    if (f.nChannels == 1) return f.wBitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return f.wBitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// Accepts only what AlFormat can express: 1 or 2 channels, 8 or 16 bits, 100 to 200000 Hz, and a
// block that is exactly one frame, e.g. stereo 16-bit needs nBlockAlign 4. nAvgBytesPerSec is not
// checked here.
bool ValidPcm(const WAVEFORMATEX* f) {
    if (!IsPcmFormat(f)) return false;
    if (f->nChannels != 1 && f->nChannels != 2) return false;
    if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return false;
    if (f->nSamplesPerSec < 100 || f->nSamplesPerSec > 200000) return false;
    return f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

// DirectSound is left-handed (z into the screen), OpenAL right-handed.
void ToAl(const D3DXVECTOR3& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    // Only z flips: (1, 2, 3) becomes (1, 2, -3), and the default listener front (0, 0, 1) becomes
    // (0, 0, -1), which is OpenAL's own forward.
    out[2] = -v.z;
}

class SoundDevice;

// A static sound: m_Data is the CPU copy the caller locks, and m_Source/m_Buffer exist only when
// the device has output and OpenAL made them; with m_Source 0 every call falls back to the clock
// emulation.
class SecondaryBuffer final : public RefCounted<IDirectSoundBuffer, IDirectSound3DBuffer> {
public:
    SecondaryBuffer(SoundDevice* device, const DSBUFFERDESC& desc);
    ~SecondaryBuffer() override;

    // The 3-D interface is offered only to buffers created with DSBCAPS_CTRL3D; *object is cleared
    // first so a refusal leaves it null, and each success adds one reference.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IDirectSoundBuffer || iid == IID_IUnknown) {
            *object = static_cast<IDirectSoundBuffer*>(this);
        } else if (iid == IID_IDirectSound3DBuffer && (m_Flags & DSBCAPS_CTRL3D)) {
            *object = static_cast<IDirectSound3DBuffer*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        *status = 0;
        // IsPlaying can end a finished one-shot silent playback as a side effect, so status
        // polling is what moves the emulation to stopped.
        if (IsPlaying()) *status = DSBSTATUS_PLAYING | (m_Looping ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }
    // Reports m_Format, which the constructor normalized to plain PCM with cbSize 0, so a buffer
    // made from an extensible format reads back as WAVE_FORMAT_PCM.
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
        if (!format && !written) return DSERR_INVALIDPARAM;
        if (format) {
            if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
            *format = m_Format;
        }
        if (written) *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    // A secondary buffer's format is fixed at creation.
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        DWORD p = Position();
        if (play) *play = p;
        // The write cursor is 64 blocks past the play cursor, clamped to the end and wrapped to 0
        // there: with 8820 bytes and 4-byte blocks, play 1000 gives 1256, but play 8800 gives
        // min(9056, 8820) % 8820 = 0. m_Data is never empty, so the modulo is defined.
        if (write) *write = std::min<DWORD>(p + m_Format.nBlockAlign * 64, (DWORD)m_Data.size()) % (DWORD)m_Data.size();
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD position) override {
        if (position >= m_Data.size()) return DSERR_INVALIDPARAM;
        // Rounded down to a whole frame, e.g. 1003 with 4-byte blocks becomes 1000.
        position -= position % m_Format.nBlockAlign;
        if (m_Source) {
            ALint state = SourceState();
            if (state == AL_PLAYING || state == AL_PAUSED) {
                alSourcei(m_Source, AL_BYTE_OFFSET, (ALint)position);
            } else {
                // A stopped or initial source keeps the offset until Play applies it; Position
                // reports it meanwhile.
                m_PendingOffset = position;
            }
        } else {
            // The emulation restarts its clock from the new offset, whether or not it is playing.
            m_SilentOffset = position;
            m_SilentStart = Clock::now();
        }
        return DS_OK;
    }
    HRESULT GetVolume(LONG* volume) override {
        if (!volume) return DSERR_INVALIDPARAM;
        if (!(m_Flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        *volume = m_Volume;
        return DS_OK;
    }
    HRESULT SetVolume(LONG volume) override {
        if (!(m_Flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        // The value is stored even without a source, so GetVolume answers the same in silent mode.
        m_Volume = volume;
        if (m_Source) alSourcef(m_Source, AL_GAIN, PlatformCentibelsToGain(volume));
        return DS_OK;
    }
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags) override {
        if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
        // Only one lock may be open at a time; Unlock clears it.
        if (m_Locked) return DSERR_INVALIDCALL;
        DWORD size = (DWORD)m_Data.size();
        if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
        if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
        // A region that runs past the end wraps to the start: with 1000 bytes, offset 800 and 300
        // bytes give 200 bytes at 800 and 100 at 0. The pointers go straight into m_Data, and what
        // is written there is heard only after Unlock uploads it.
        DWORD first = std::min(bytes, size - offset);
        *part1 = m_Data.data() + offset;
        *bytes1 = first;
        if (first < bytes) {
            if (!part2 || !bytes2) return DSERR_INVALIDPARAM;
            *part2 = m_Data.data();
            *bytes2 = bytes - first;
        } else {
            if (part2) *part2 = nullptr;
            if (bytes2) *bytes2 = 0;
        }
        m_Locked = true;
        return DS_OK;
    }
    // The pointers and sizes passed back are ignored; the whole CPU copy is uploaded again.
    HRESULT Unlock(void*, DWORD, void*, DWORD) override {
        if (!m_Locked) return DSERR_INVALIDCALL;
        m_Locked = false;
        Upload();
        return DS_OK;
    }
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        if (reserved != 0) return DSERR_INVALIDPARAM;
        // Looping is set on every call, so Play on a buffer already playing switches looping
        // without restarting it.
        m_Looping = (flags & DSBPLAY_LOOPING) != 0;
        if (m_Source) {
            alSourcei(m_Source, AL_LOOPING, m_Looping ? AL_TRUE : AL_FALSE);
            ALint state = SourceState();
            if (state != AL_PLAYING) {
                // A stopped source takes the offset when it starts.
                if (state != AL_PAUSED) alSourcei(m_Source, AL_BYTE_OFFSET, (ALint)m_PendingOffset);
                alSourcePlay(m_Source);
                m_PendingOffset = 0;
            }
        } else if (!m_SilentPlaying) {
            m_SilentPlaying = true;
            m_SilentStart = Clock::now();
        }
        return DS_OK;
    }
    // Pausing rather than stopping keeps the source's position, so a later Play resumes where it
    // left off.
    HRESULT Stop() override {
        if (m_Source) {
            if (SourceState() == AL_PLAYING) alSourcePause(m_Source);
        } else if (m_SilentPlaying) {
            // Freezes the emulated position so Play continues from it on a fresh clock.
            m_SilentOffset = Position();
            m_SilentPlaying = false;
        }
        return DS_OK;
    }
    // Nothing is ever lost, so there is nothing to restore.
    HRESULT Restore() override { return DS_OK; }

    HRESULT GetAllParameters(DS3DBUFFER* p) override {
        if (!p || p->dwSize < sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
        *p = m_3D;
        p->dwSize = sizeof(DS3DBUFFER);
        return DS_OK;
    }
    // The apply flag is ignored: deferred settings take effect at once. Apply3D passes position,
    // velocity and the two distances to OpenAL; the cone fields are only kept for
    // GetAllParameters.
    HRESULT SetAllParameters(const DS3DBUFFER* p, DWORD apply) override {
        if (!p || p->dwSize < sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
        if (p->flMinDistance <= 0.0f || p->flMaxDistance < p->flMinDistance || p->dwMode > DS3DMODE_DISABLE)
            return DSERR_INVALIDPARAM;
        m_3D = *p;
        Apply3D();
        return DS_OK;
    }

    // Rolloff is a per-source setting in OpenAL, so the device pushes the listener's factor to
    // each source through this.
    void SetRolloff(float factor) {
        if (m_Source) alSourcef(m_Source, AL_ROLLOFF_FACTOR, factor);
    }

private:
    // AL_INITIAL stands if the query leaves the value untouched.
    ALint SourceState() const {
        ALint state = AL_INITIAL;
        alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
        return state;
    }
    bool IsPlaying() {
        if (m_Source) return SourceState() == AL_PLAYING;
        // A silent one-shot ends when the emulated bytes reach the buffer size, e.g. 88200 bytes
        // at 44100 bytes a second stop after 2 s; it then rewinds to 0. A looping one never ends
        // here.
        if (m_SilentPlaying && !m_Looping && SilentBytes() >= m_Data.size()) {
            m_SilentPlaying = false;
            m_SilentOffset = 0;
        }
        return m_SilentPlaying;
    }
    uint64_t SilentBytes() const {
        double seconds = std::chrono::duration<double>(Clock::now() - m_SilentStart).count();
        // E.g. 0.5 s at 88200 bytes a second from offset 1000 gives 45100.
        return m_SilentOffset + (uint64_t)(seconds * m_Format.nAvgBytesPerSec);
    }
    DWORD Position() {
        if (m_Source) {
            ALint state = SourceState();
            // A stopped or initial source reports where the next Play will start.
            if (state != AL_PLAYING && state != AL_PAUSED) return m_PendingOffset;
            ALint offset = 0;
            alGetSourcei(m_Source, AL_BYTE_OFFSET, &offset);
            return (DWORD)std::max(offset, 0) % (DWORD)m_Data.size();
        }
        if (!IsPlaying()) return m_SilentOffset;
        uint64_t bytes = SilentBytes();
        bytes %= m_Data.size();
        // The emulated count wraps for looping and rounds down to a frame: 100003 bytes in an
        // 88200-byte buffer gives 11803, then 11800 with 4-byte blocks.
        return (DWORD)(bytes - bytes % m_Format.nBlockAlign);
    }
    void Upload() {
        if (!m_Source) return;
        ALint state = SourceState();
        // The offset is read before stopping, because a stop rewinds the source.
        ALint offset = 0;
        alGetSourcei(m_Source, AL_BYTE_OFFSET, &offset);
        if (state == AL_PLAYING || state == AL_PAUSED) alSourceStop(m_Source);
        // OpenAL will not refill a buffer that is attached to a source, so the source is stopped
        // and the buffer detached first.
        alSourcei(m_Source, AL_BUFFER, 0);
        alBufferData(m_Buffer, AlFormat(m_Format), m_Data.data(), (ALsizei)m_Data.size(),
                     (ALsizei)m_Format.nSamplesPerSec);
        alSourcei(m_Source, AL_BUFFER, (ALint)m_Buffer);
        // A playing source restarts at its old offset, so rewriting a sound in place does not
        // restart it.
        if (state == AL_PLAYING) {
            alSourcei(m_Source, AL_BYTE_OFFSET, offset);
            alSourcePlay(m_Source);
        } else if (state == AL_PAUSED) {
            // The stop above lost the paused position; keeping it in m_PendingOffset lets the next
            // Play start from there.
            m_PendingOffset = (DWORD)std::max(offset, 0);
        }
    }
    void Apply3D() {
        if (!m_Source) return;
        ALfloat v[3];
        // A non-3-D or disabled buffer sits at the listener with no velocity, so it is neither
        // panned nor attenuated by distance.
        if (!(m_Flags & DSBCAPS_CTRL3D) || m_3D.dwMode == DS3DMODE_DISABLE) {
            alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(m_Source, AL_POSITION, 0, 0, 0);
            alSource3f(m_Source, AL_VELOCITY, 0, 0, 0);
            return;
        }
        // Head-relative mode places the source relative to the listener instead of in the world.
        alSourcei(m_Source, AL_SOURCE_RELATIVE, m_3D.dwMode == DS3DMODE_HEADRELATIVE ? AL_TRUE : AL_FALSE);
        ToAl(m_3D.vPosition, v);
        alSourcefv(m_Source, AL_POSITION, v);
        ToAl(m_3D.vVelocity, v);
        alSourcefv(m_Source, AL_VELOCITY, v);
        // The minimum distance becomes the reference distance, where the gain is still full.
        alSourcef(m_Source, AL_REFERENCE_DISTANCE, m_3D.flMinDistance);
        alSourcef(m_Source, AL_MAX_DISTANCE, m_3D.flMaxDistance);
    }

    // Holds a reference taken in the constructor and dropped in the destructor.
    SoundDevice* m_Device;
    DWORD m_Flags;
    WAVEFORMATEX m_Format;
    // Always a non-empty whole number of frames.
    std::vector<uint8_t> m_Data;
    ALuint m_Source = 0;
    ALuint m_Buffer = 0;
    // The byte offset a stopped source starts from on its next Play.
    DWORD m_PendingOffset = 0;
    LONG m_Volume = 0;
    bool m_Looping = false;
    bool m_Locked = false;
    bool m_SilentPlaying = false;
    // Together with m_SilentStart, the base the emulation counts from: position = offset + elapsed
    // seconds × nAvgBytesPerSec.
    DWORD m_SilentOffset = 0;
    Clock::time_point m_SilentStart = Clock::now();
    DS3DBUFFER m_3D{};
};

// Holds no samples: format, master volume and the 3-D listener all live in the SoundDevice, so
// every primary buffer object made from one device shares them.
class PrimaryBuffer final : public RefCounted<IDirectSoundBuffer, IDirectSound3DListener> {
public:
    PrimaryBuffer(SoundDevice* device, DWORD flags);
    ~PrimaryBuffer() override;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IDirectSoundBuffer || iid == IID_IUnknown) {
            *object = static_cast<IDirectSoundBuffer*>(this);
        } else if (iid == IID_IDirectSound3DListener && (m_Flags & DSBCAPS_CTRL3D)) {
            *object = static_cast<IDirectSound3DListener*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    HRESULT GetStatus(DWORD* status) override;
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    // There is no mixing cursor to report, so both cursors are always 0.
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        if (play) *play = 0;
        if (write) *write = 0;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT GetVolume(LONG* volume) override;
    HRESULT SetVolume(LONG volume) override;
    // Its samples cannot be written, at any cooperative level.
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
    // Only looping play is accepted; the primary buffer always reports itself playing and looping.
    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override {
        return (flags & DSBPLAY_LOOPING) ? DS_OK : DSERR_INVALIDPARAM;
    }
    HRESULT Stop() override { return DS_OK; }
    HRESULT Restore() override { return DS_OK; }

    HRESULT GetAllParameters(DS3DLISTENER* p) override;
    HRESULT SetAllParameters(const DS3DLISTENER* p, DWORD apply) override;

private:
    SoundDevice* m_Device;
    DWORD m_Flags;
};

// Takes a reference on the shared OpenAL output for its whole life; m_HasOutput records whether
// real output came with it.
class SoundDevice final : public RefCounted<IDirectSound8> {
public:
    SoundDevice() : m_HasOutput(PlatformALAcquire()) {
        // The reported default: 22050 Hz stereo 16-bit, so 4-byte frames and 22050 × 4 = 88200
        // bytes a second.
        m_Format = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
        m_Listener.dwSize = sizeof(DS3DLISTENER);
        m_Listener.vOrientFront = D3DXVECTOR3(0, 0, 1);
        m_Listener.vOrientTop = D3DXVECTOR3(0, 1, 0);
        m_Listener.flDistanceFactor = 1.0f;
        m_Listener.flRolloffFactor = 1.0f;
        m_Listener.flDopplerFactor = 1.0f;
    }
    // Released even when the acquire failed, as the shared-output contract asks.
    ~SoundDevice() override { PlatformALRelease(); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IDirectSound8 && iid != IID_IUnknown) return E_NOINTERFACE;
        *object = static_cast<IDirectSound8*>(this);
        AddRef();
        return S_OK;
    }

    // The window is ignored; only the level, 1 to 3, is kept.
    HRESULT SetCooperativeLevel(HWND, DWORD level) override {
        if (level < DSSCL_NORMAL || level > DSSCL_EXCLUSIVE) return DSERR_INVALIDPARAM;
        m_Level = level;
        return DS_OK;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IComUnknown* outer) override {
        if (!buffer) return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (!desc || desc->dwSize == 0 || outer) return DSERR_INVALIDPARAM;
        // m_Level stays 0 until SetCooperativeLevel succeeds, so buffers cannot be made before it.
        if (m_Level == 0) return DSERR_UNINITIALIZED;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            // A primary buffer takes neither a size nor a format; each call makes a new object
            // sharing the device's state.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
            *buffer = static_cast<IDirectSoundBuffer*>(new PrimaryBuffer(this, desc->dwFlags));
            return DS_OK;
        }
        if (!ValidPcm(desc->lpwfxFormat)) return DSERR_BADFORMAT;
        // The size must be at least one frame, so m_Data is never empty after rounding down.
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
            desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign)
            return DSERR_INVALIDPARAM;
        // A 3-D sound comes from one point: it must be mono.
        if ((desc->dwFlags & DSBCAPS_CTRL3D) && desc->lpwfxFormat->nChannels != 1) return DSERR_INVALIDPARAM;
        *buffer = static_cast<IDirectSoundBuffer*>(new SecondaryBuffer(this, *desc));
        return DS_OK;
    }

    bool HasOutput() const { return m_HasOutput; }
    DWORD Level() const { return m_Level; }
    WAVEFORMATEX& Format() { return m_Format; }
    LONG& MasterVolume() { return m_MasterVolume; }
    DS3DLISTENER& Listener() { return m_Listener; }

    // Only buffers that got a source register; each gets the current rolloff at once so it matches
    // the listener.
    void AddBuffer(SecondaryBuffer* b) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Buffers.insert(b);
        b->SetRolloff(m_Listener.flRolloffFactor);
    }
    void RemoveBuffer(SecondaryBuffer* b) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Buffers.erase(b);
    }
    // The mutex covers only the buffer set, not the listener calls.
    void ApplyListener() {
        if (!m_HasOutput) return;
        ALfloat v[3];
        ToAl(m_Listener.vPosition, v);
        alListenerfv(AL_POSITION, v);
        ToAl(m_Listener.vVelocity, v);
        alListenerfv(AL_VELOCITY, v);
        ALfloat orientation[6];
        ToAl(m_Listener.vOrientFront, orientation);
        ToAl(m_Listener.vOrientTop, orientation + 3);
        alListenerfv(AL_ORIENTATION, orientation);
        alDopplerFactor(m_Listener.flDopplerFactor);
        // The distance factor is metres per unit, so the speed is in units a second: factor 0.5
        // gives 686.6.
        alSpeedOfSound(343.3f / m_Listener.flDistanceFactor);
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (SecondaryBuffer* b : m_Buffers) b->SetRolloff(m_Listener.flRolloffFactor);
    }

private:
    bool m_HasOutput;
    DWORD m_Level = 0;
    WAVEFORMATEX m_Format;
    LONG m_MasterVolume = 0;
    DS3DLISTENER m_Listener{};
    std::mutex m_Mutex;
    std::set<SecondaryBuffer*> m_Buffers;
};

// Forcing the tag to PCM is safe because ValidPcm has already accepted the format.
SecondaryBuffer::SecondaryBuffer(SoundDevice* device, const DSBUFFERDESC& desc)
    : m_Device(device), m_Flags(desc.dwFlags), m_Format(*desc.lpwfxFormat) {
    // An extensible PCM format holds the same samples as plain PCM.
    m_Format.wFormatTag = WAVE_FORMAT_PCM;
    m_Format.cbSize = 0;
    // Recomputed from rate and block rather than trusted, since the clock emulation and the write
    // cursor depend on it.
    m_Format.nAvgBytesPerSec = m_Format.nSamplesPerSec * m_Format.nBlockAlign;
    // Rounded down to whole frames, e.g. 1001 bytes with 4-byte frames gives 1000.
    DWORD bytes = desc.dwBufferBytes - desc.dwBufferBytes % m_Format.nBlockAlign;
    // Filled with silence: 128 is the centre of unsigned 8-bit samples, 0 of signed 16-bit ones.
    m_Data.assign(bytes, m_Format.wBitsPerSample == 8 ? 128 : 0);
    m_3D.dwSize = sizeof(DS3DBUFFER);
    m_3D.dwInsideConeAngle = 360;
    m_3D.dwOutsideConeAngle = 360;
    m_3D.vConeOrientation = D3DXVECTOR3(0, 0, 1);
    m_3D.flMinDistance = 1.0f;
    m_3D.flMaxDistance = 1000000000.0f;
    m_3D.dwMode = DS3DMODE_NORMAL;
    m_Device->AddRef();
    if (m_Device->HasOutput()) {
        // If OpenAL refuses, m_Source stays 0 and this buffer runs on the clock emulation for its
        // whole life.
        if (PlatformALCreateSource(&m_Source, 1, &m_Buffer)) {
            Upload();
            Apply3D();
            m_Device->AddBuffer(this);
        }
    }
}

SecondaryBuffer::~SecondaryBuffer() {
    if (m_Source) {
        // Unregistered first so ApplyListener no longer reaches it, and the source is deleted
        // before the device is released, since that release may be the last one and close the
        // shared output.
        m_Device->RemoveBuffer(this);
        PlatformALDeleteSource(m_Source, 1, &m_Buffer);
    }
    m_Device->Release();
}

PrimaryBuffer::PrimaryBuffer(SoundDevice* device, DWORD flags) : m_Device(device), m_Flags(flags) {
    m_Device->AddRef();
}
PrimaryBuffer::~PrimaryBuffer() { m_Device->Release(); }

HRESULT PrimaryBuffer::GetStatus(DWORD* status) {
    if (!status) return DSERR_INVALIDPARAM;
    *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
    return DS_OK;
}
HRESULT PrimaryBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    if (!format && !written) return DSERR_INVALIDPARAM;
    if (format) {
        if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
        *format = m_Device->Format();
    }
    if (written) *written = sizeof(WAVEFORMATEX);
    return DS_OK;
}
HRESULT PrimaryBuffer::SetFormat(const WAVEFORMATEX* format) {
    if (m_Device->Level() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (!ValidPcm(format)) return DSERR_BADFORMAT;
    // The byte rate must match the frame layout, e.g. 44100 Hz with 4-byte frames needs 176400.
    if (format->nAvgBytesPerSec != format->nSamplesPerSec * format->nBlockAlign) return DSERR_INVALIDPARAM;
    // OpenAL Soft mixes at the device's own rate; the format is kept so that
    // it can be read back, as the hardware may pick the nearest it supports.
    m_Device->Format() = *format;
    // Only the 18-byte header is stored, so no extra bytes are claimed on read-back.
    m_Device->Format().cbSize = 0;
    return DS_OK;
}
HRESULT PrimaryBuffer::GetVolume(LONG* volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    *volume = m_Device->MasterVolume();
    return DS_OK;
}
HRESULT PrimaryBuffer::SetVolume(LONG volume) {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    m_Device->MasterVolume() = volume;
    // Master volume is the listener's gain, which scales every source.
    if (m_Device->HasOutput()) alListenerf(AL_GAIN, PlatformCentibelsToGain(volume));
    return DS_OK;
}
HRESULT PrimaryBuffer::GetAllParameters(DS3DLISTENER* p) {
    if (!p || p->dwSize < sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    *p = m_Device->Listener();
    return DS_OK;
}
HRESULT PrimaryBuffer::SetAllParameters(const DS3DLISTENER* p, DWORD apply) {
    if (!p || p->dwSize < sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    // The distance factor must be above zero, and the negated test also rejects NaN, because
    // ApplyListener divides by it.
    if (!(p->flDistanceFactor > 0.0f) || p->flRolloffFactor < 0.0f || p->flDopplerFactor < 0.0f)
        return DSERR_INVALIDPARAM;
    m_Device->Listener() = *p;
    m_Device->Listener().dwSize = sizeof(DS3DLISTENER);
    m_Device->ApplyListener();
    return DS_OK;
}

HRESULT RealDirectSoundCreate8(const GUID* device, IDirectSound8** sound, IComUnknown* outer) {
    if (!sound || outer) return DSERR_INVALIDPARAM;
    *sound = nullptr;
    // Only a null device or DS3DALG_DEFAULT is accepted; a device is returned even when no output
    // could be opened, and then runs silently.
    if (device && *device != DS3DALG_DEFAULT) return DSERR_NODRIVER;
    *sound = new SoundDevice();
    return DS_OK;
}

// A plain global with no lock: it is read on every create call, so it should be set before sounds
// are created.
PlatformDirectSoundCreate8Fn g_DirectSoundFactory = nullptr;

}  // namespace

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** sound, IComUnknown* outer) {
    // A test factory, when set, replaces the real device entirely.
    if (g_DirectSoundFactory) return g_DirectSoundFactory(device, sound, outer);
    return RealDirectSoundCreate8(device, sound, outer);
}

// Passing null goes back to the real OpenAL device.
void PlatformSetDirectSoundFactory(PlatformDirectSoundCreate8Fn factory) { g_DirectSoundFactory = factory; }
