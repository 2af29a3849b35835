// CKAudio, CKSoundManager and CKSound against a recording DirectSound put
// behind DirectSoundCreate8.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>
#include "tests/TestDir.h"
#include "WaveBuilder.h"
#include "engine/audio/KAudio.h"
#include "engine/audio/KMusic.h"
#include "engine/audio/KSound.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "tests/TestFiles.h"

namespace {

// One object plays three roles, the secondary buffer, its 3-D interface and the primary listener,
// and records every call so tests can read back what the code under test asked for.
struct FakeBuffer final : IDirectSoundBuffer, IDirectSound3DBuffer, IDirectSound3DListener {
    int refs = 1;
    DSBUFFERDESC desc{};
    WAVEFORMATEX format{};
    std::vector<uint8_t> data;
    DWORD lockReports = 0;  // bytes Lock reports, when not 0
    std::vector<LONG> volumes;
    std::vector<WAVEFORMATEX> formats;
    DS3DBUFFER params3D{};
    DS3DLISTENER listener{};
    int set3D = 0, setListener = 0, plays = 0, stops = 0, restores = 0;
    // Position starts at 99 rather than 0, so a test reading 0 knows something rewound the buffer.
    DWORD playFlags = 0, position = 99, status = 0;
    bool lost = false;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        // The 3-D buffer interface is given out only for a CTRL3D non-primary buffer, and the
        // listener only for a CTRL3D primary one; every other query fails with E_NOINTERFACE.
        if (iid == IID_IDirectSound3DBuffer && (desc.dwFlags & DSBCAPS_CTRL3D) && !(desc.dwFlags & DSBCAPS_PRIMARYBUFFER))
            *object = static_cast<IDirectSound3DBuffer*>(this);
        else if (iid == IID_IDirectSound3DListener && (desc.dwFlags & DSBCAPS_CTRL3D) && (desc.dwFlags & DSBCAPS_PRIMARYBUFFER))
            *object = static_cast<IDirectSound3DListener*>(this);
        else return E_NOINTERFACE;
        // A successful query adds a reference, so refs reaches 0 only if the caller releases both
        // the buffer and each interface it queried.
        ++refs;
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // Release never deletes; FakeDevice owns the object, so tests can still read refs after it
    // falls to 0 or below.
    ULONG Release() override { return --refs; }
    HRESULT GetStatus(DWORD* s) override {
        *s = status | (lost ? DSBSTATUS_BUFFERLOST : 0);
        return S_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX*, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT SetFormat(const WAVEFORMATEX* f) override {
        formats.push_back(*f);
        return S_OK;
    }
    HRESULT GetCurrentPosition(DWORD* p, DWORD*) override {
        *p = position;
        return S_OK;
    }
    HRESULT SetCurrentPosition(DWORD p) override {
        position = p;
        return S_OK;
    }
    HRESULT GetVolume(LONG* v) override {
        *v = volumes.empty() ? 0 : volumes.back();
        return S_OK;
    }
    HRESULT SetVolume(LONG v) override {
        volumes.push_back(v);
        return S_OK;
    }
    HRESULT Lock(DWORD offset, DWORD bytes, void** p1, DWORD* b1, void** p2, DWORD* b2, DWORD) override {
        // When lockReports is set, the requested size is ignored, so the caller must fill exactly
        // the bytes Lock hands back.
        if (lockReports) bytes = lockReports;
        // Each Lock wipes earlier contents and fills with 0xEE, so any byte the caller fails to
        // write stays visible as 0xEE.
        data.assign(bytes, 0xEE);
        *p1 = data.data();
        *b1 = bytes;
        // The wrap-around region is always empty, so the whole lock comes back in the first
        // pointer.
        if (p2) *p2 = nullptr;
        if (b2) *b2 = 0;
        return S_OK;
    }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return S_OK; }
    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        ++plays;
        playFlags = flags;
        // Play and Stop drive status, which IsPlaying reads through GetStatus.
        status = DSBSTATUS_PLAYING;
        return S_OK;
    }
    HRESULT Stop() override {
        ++stops;
        status = 0;
        return S_OK;
    }
    HRESULT Restore() override {
        ++restores;
        // Restore fails twice and succeeds on the third call, so a caller that tries only once
        // leaves the buffer lost.
        if (restores < 3) return DSERR_BUFFERLOST;
        lost = false;
        return S_OK;
    }
    HRESULT GetAllParameters(DS3DBUFFER* p) override {
        *p = params3D;
        return S_OK;
    }
    HRESULT SetAllParameters(const DS3DBUFFER* p, DWORD) override {
        params3D = *p;
        ++set3D;
        return S_OK;
    }
    HRESULT GetAllParameters(DS3DLISTENER* p) override {
        *p = listener;
        return S_OK;
    }
    HRESULT SetAllParameters(const DS3DLISTENER* p, DWORD) override {
        listener = *p;
        ++setListener;
        return S_OK;
    }
};

// Owns every buffer it creates, so their counters outlive any Release calls.
struct FakeDevice final : IDirectSound8 {
    int refs = 1;
    DWORD level = 0;
    std::vector<std::unique_ptr<FakeBuffer>> buffers;
    HRESULT createResult = S_OK;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT SetCooperativeLevel(HWND, DWORD l) override {
        level = l;
        return S_OK;
    }
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* d, IDirectSoundBuffer** b, IComUnknown*) override {
        // A failing createResult makes creation fail without adding a buffer.
        if (FAILED(createResult)) return createResult;
        buffers.push_back(std::make_unique<FakeBuffer>());
        buffers.back()->desc = *d;
        // Only secondary buffers are created with a format; primary buffers pass none and keep a
        // zeroed one.
        if (d->lpwfxFormat) buffers.back()->format = *d->lpwfxFormat;
        *b = buffers.back().get();
        return S_OK;
    }
    // Returns the most recently created buffer; calling it with no buffers is undefined.
    FakeBuffer* Last() { return buffers.back().get(); }
};

// FakeCreate is a plain function pointer with no context, so the device it hands out goes through
// this global.
FakeDevice* g_Device = nullptr;

// Hands out g_Device without adding a reference, so its count starts at 1 and one Release brings
// it to 0.
HRESULT FakeCreate(const GUID*, IDirectSound8** sound, IComUnknown*) {
    *sound = g_Device;
    return S_OK;
}

using testfiles::ReadLog;

// Writes a PCM wave at 22050 Hz whose data chunk is Ramp(bytes), under Data/Sounds in the test
// directory.
void WriteSound(const std::string& name, uint16_t bits, size_t bytes, uint16_t channels = 1) {
    std::filesystem::create_directories("Data/Sounds");
    WaveBuilder b;
    b.Format(1, channels, 22050, bits);
    b.Chunk("data", Ramp(bytes));
    WaveBuilder::Save("Data/Sounds/" + name, b.Build());
}

class SoundTest : public ::testing::Test {
protected:
    // Config is reset and the fake factory installed before CKAudio is built, so every DirectSound
    // object the audio code creates comes from this test's device.
    void SetUp() override {
        EnterTestDir();
        ResetLog();
        g_Config = kDefaultConfig;
        device = std::make_unique<FakeDevice>();
        g_Device = device.get();
        PlatformSetDirectSoundFactory(FakeCreate);
        audio = std::make_unique<CKAudio>();
    }
    void TearDown() override {
        // CKAudio is torn down while the fake factory is still installed and the fake device and
        // its buffers still exist.
        audio.reset();
        PlatformSetDirectSoundFactory(nullptr);
    }
    std::unique_ptr<FakeDevice> device;
    std::unique_ptr<CKAudio> audio;
};

// Init makes a plain primary buffer for the output format and a CTRL3D primary buffer for the
// listener; with two 8-bit channels, nBlockAlign = 2 × 8 / 8 = 2 and nAvgBytesPerSec = 22050 × 2 =
// 44100.
TEST_F(SoundTest, InitSetsTheConfiguredPrimaryFormat) {
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    EXPECT_EQ(device->level, DSSCL_EXCLUSIVE);
    ASSERT_EQ(device->buffers.size(), 2u);
    FakeBuffer* primary = device->buffers[0].get();
    EXPECT_EQ(primary->desc.dwFlags, DSBCAPS_PRIMARYBUFFER);
    EXPECT_EQ(primary->desc.dwSize, 36u);
    ASSERT_EQ(primary->formats.size(), 1u);
    const WAVEFORMATEX& f = primary->formats[0];
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    EXPECT_EQ(f.wBitsPerSample, 8);
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(device->buffers[1]->desc.dwFlags, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D);
    // Both primary buffers are given back; the listener keeps the second.
    EXPECT_EQ(primary->refs, 0);
    EXPECT_EQ(device->buffers[1]->refs, 1);
    audio->Release();
    EXPECT_EQ(device->buffers[1]->refs, 0);
    // The device starts at 1 reference from FakeCreate, so 0 means Release gave it back exactly
    // once.
    EXPECT_EQ(device->refs, 0);
}

// A second Init with a new device must release the first device and its listener rather than leak
// them.
TEST_F(SoundTest, InitAgainGivesBackTheEarlierDeviceAndListener) {
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    auto second = std::make_unique<FakeDevice>();
    g_Device = second.get();
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    EXPECT_EQ(device->buffers[1]->refs, 0);
    EXPECT_EQ(device->refs, 0);
    EXPECT_EQ(second->buffers[1]->refs, 1);
    EXPECT_EQ(second->refs, 1);
    audio->Release();
    EXPECT_EQ(second->refs, 0);
}

// Mono 16-bit at 44100 Hz: nBlockAlign = 1 × 16 / 8 = 2, nAvgBytesPerSec = 44100 × 2 = 88200.
TEST_F(SoundTest, MonoSixteenBitFormat) {
    g_Config.Channels = 1;
    g_Config.Frequency = 44100;
    g_Config.BitRate = 16;
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    const WAVEFORMATEX& f = device->buffers[0]->formats[0];
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.nAvgBytesPerSec, 88200u);
}

// The second argument to SetListener does not steer the listener; the front is always (-1, 0, 0)
// and the top (0, 0, 1).
TEST_F(SoundTest, ListenerAlwaysFacesAlongMinusX) {
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    FakeBuffer* listener = device->buffers[1].get();
    EXPECT_EQ(audio->SetListener(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(50, -7, 9)), S_OK);
    EXPECT_EQ(listener->listener.vPosition, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(listener->listener.vOrientFront, D3DXVECTOR3(-1, 0, 0));
    EXPECT_EQ(listener->listener.vOrientTop, D3DXVECTOR3(0, 0, 1));
    // Only the rolloff factor is checked here; the position set earlier must survive the factors
    // call.
    EXPECT_EQ(audio->SetListenerFactors(2.0f, 0.5f, 0.0f), S_OK);
    EXPECT_FLOAT_EQ(listener->listener.flRolloffFactor, 0.5f);
    EXPECT_EQ(listener->listener.vPosition, D3DXVECTOR3(1, 2, 3));
}

// Before Init there is no device, so the listener call fails, LoadSound returns null and
// SetSoundVolume must simply return.
TEST_F(SoundTest, ListenerCallsBeforeInitFail) {
    EXPECT_TRUE(FAILED(audio->SetListener(D3DXVECTOR3(), D3DXVECTOR3())));
    EXPECT_EQ(audio->LoadSound("shot.wav", FALSE, false), nullptr);
    audio->SetSoundVolume();
}

TEST_F(SoundTest, SoundVolumeWithEmptyCacheDoesNothing) {
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    size_t buffers = device->buffers.size();
    audio->SetSoundVolume();
    EXPECT_EQ(device->buffers.size(), buffers);
    for (auto& b : device->buffers) EXPECT_TRUE(b->volumes.empty());
}

// A third argument of true adds a second cache entry even for a known name, but lookups by name
// still return the first one.
TEST_F(SoundTest, SoundsAreCachedByNameAndForceNewAddsASecond) {
    WriteSound("shot.wav", 8, 500);
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    CKSound* a = audio->LoadSound("shot.wav", FALSE, false);
    CKSound* b = audio->LoadSound("shot.wav", FALSE, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(audio->GetSoundManager()->GetCount(), 1u);
    CKSound* c = audio->LoadSound("shot.wav", FALSE, true);
    EXPECT_NE(c, a);
    EXPECT_EQ(audio->GetSoundManager()->GetCount(), 2u);
    EXPECT_EQ(audio->GetSoundManager()->FindSound("shot.wav"), a);
    EXPECT_EQ(audio->LoadSound("shot.wav", FALSE, false), a);
}

// A non-3-D sound gets a volume-only buffer exactly as large as the wave's data, filled with its
// bytes and rewound from the fake's 99 to 0.
TEST_F(SoundTest, SoundBufferHoldsTheWave) {
    WriteSound("pickup.wav", 16, 1200);
    g_Config.SoundVolume = 0.25f;
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    CKSound* s = audio->LoadSound("pickup.wav", FALSE, false);
    ASSERT_FALSE(s->IsSilent());
    FakeBuffer* b = device->Last();
    EXPECT_EQ(b->desc.dwFlags, DSBCAPS_CTRLVOLUME);
    EXPECT_EQ(b->desc.dwBufferBytes, 1200u);
    EXPECT_EQ(b->format.wBitsPerSample, 16);
    EXPECT_EQ(b->desc.guid3DAlgorithm, DS3DALG_DEFAULT);
    EXPECT_EQ(b->data, Ramp(1200));
    EXPECT_EQ(b->position, 0u);
    // Without 3-D the sound keeps full volume until the volume is set.
    EXPECT_TRUE(b->volumes.empty());
    audio->SetSoundVolume();
    // SetSoundVolume converts the configured volume with VolumeToAttenuation and applies it to
    // cached sounds.
    EXPECT_EQ(b->volumes.back(), VolumeToAttenuation(0.25f));

    EXPECT_EQ(s->Play(0, DSBPLAY_LOOPING), S_OK);
    EXPECT_EQ(b->playFlags, DSBPLAY_LOOPING);
    EXPECT_TRUE(s->IsPlaying());
    s->Stop();
    EXPECT_FALSE(s->IsPlaying());
}

// Unlike a flat sound, a 3-D sound gets the HRTF algorithm, a 3-D interface with distances 1 to
// 50, and its volume at load time.
TEST_F(SoundTest, ThreeDSoundIsPlacedAndGetsTheSoundVolume) {
    WriteSound("engine.wav", 8, 300);
    g_Config.BitRate = 16;
    g_Config.SoundVolume = 0.5f;
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    CKSound* s = audio->LoadSound("engine.wav", 2, false);  // any non-zero flag is 3-D
    FakeBuffer* b = device->Last();
    EXPECT_EQ(b->desc.dwFlags, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D);
    EXPECT_EQ(b->desc.guid3DAlgorithm, DS3DALG_HRTF_FULL);
    ASSERT_NE(s->Get3DBuffer(), nullptr);
    EXPECT_EQ(b->params3D.dwMode, DS3DMODE_NORMAL);
    EXPECT_FLOAT_EQ(b->params3D.flMinDistance, 1.0f);
    EXPECT_FLOAT_EQ(b->params3D.flMaxDistance, 50.0f);
    EXPECT_EQ(b->volumes.back(), -437);
    // Placing the sound moves it but keeps the maximum distance set at load.
    EXPECT_EQ(audio->SetSoundPosition(s, D3DXVECTOR3(4, 5, 6), D3DXVECTOR3(0, 1, 0)), S_OK);
    EXPECT_EQ(b->params3D.vPosition, D3DXVECTOR3(4, 5, 6));
    EXPECT_FLOAT_EQ(b->params3D.flMaxDistance, 50.0f);
}

// A missing file still yields a cached, non-null sound, but it has no buffer: its calls return
// S_FALSE, placing it returns E_INVALIDARG, and the log names the path with backslashes.
TEST_F(SoundTest, MissingSoundIsLoggedAndSilent) {
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    size_t buffers = device->buffers.size();
    CKSound* s = audio->LoadSound("nowhere.wav", TRUE, false);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsSilent());
    EXPECT_EQ(device->buffers.size(), buffers);
    EXPECT_NE(ReadLog().find("Can't load sound Data\\Sounds\\nowhere.wav\n"), std::string::npos) << ReadLog();
    EXPECT_EQ(s->Play(0, 0), S_FALSE);
    EXPECT_EQ(s->Stop(), S_FALSE);
    EXPECT_EQ(s->Reset(), S_FALSE);
    EXPECT_EQ(s->SetVolume(1.0f), S_FALSE);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(audio->SetSoundPosition(s, D3DXVECTOR3(), D3DXVECTOR3()), E_INVALIDARG);
    audio->SetSoundVolume();
}

// A failed buffer creation also leaves a silent sound and logs a DirectX error line.
TEST_F(SoundTest, BufferThatCannotBeMadeLeavesASilentSound) {
    WriteSound("boom.wav", 8, 100);
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    device->createResult = DSERR_OUTOFMEMORY;
    CKSound* s = audio->LoadSound("boom.wav", FALSE, false);
    EXPECT_TRUE(s->IsSilent());
    EXPECT_EQ(s->Play(0, 0), S_FALSE);
    EXPECT_NE(ReadLog().find("DXError if .\\KSOUND"), std::string::npos);
}

TEST_F(SoundTest, LostBufferIsRestoredAndRefilledBeforePlaying) {
    WriteSound("laser.wav", 8, 64);
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    CKSound* s = audio->LoadSound("laser.wav", FALSE, false);
    FakeBuffer* b = device->Last();
    // Zeroed data and position 40 make both the refill and the rewind visible after Play.
    b->data.assign(64, 0);
    b->position = 40;
    b->lost = true;
    EXPECT_EQ(s->Play(0, 0), S_OK);
    // Three restores show Play kept retrying until the fake's Restore succeeded.
    EXPECT_EQ(b->restores, 3);
    EXPECT_EQ(b->data, Ramp(64));
    EXPECT_EQ(b->position, 0u);
}

// Lock hands back 2500 bytes against a 1000-byte wave: repeating gives data[i] = wave[i % 1000],
// so byte 2300 is wave[300]; not repeating gives the wave followed by 128, the 8-bit PCM silence
// value.
TEST_F(SoundTest, FillRepeatsTheWaveOrPadsWithSilence) {
    WriteSound("hum.wav", 8, 1000);
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    CKSound* s = audio->LoadSound("hum.wav", FALSE, false);
    FakeBuffer* b = device->Last();
    b->lockReports = 2500;
    ASSERT_EQ(s->FillBuffer(b, true), S_OK);
    std::vector<uint8_t> wave = Ramp(1000);
    for (size_t i = 0; i < 2500; ++i) ASSERT_EQ(b->data[i], wave[i % 1000]) << i;
    ASSERT_EQ(s->FillBuffer(b, false), S_OK);
    EXPECT_TRUE(std::equal(wave.begin(), wave.end(), b->data.begin()));
    for (size_t i = 1000; i < 2500; ++i) ASSERT_EQ(b->data[i], 128) << i;
}

// c.wav was never written, yet its silent sound is cached too, so three sounds are reported.
TEST_F(SoundTest, CacheReportsWhatItHeldWhenDestroyed) {
    WriteSound("a.wav", 8, 10);
    WriteSound("b.wav", 16, 10);
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    audio->LoadSound("a.wav", FALSE, false);
    audio->LoadSound("b.wav", FALSE, false);
    audio->LoadSound("c.wav", FALSE, false);
    // Buffers 0 and 1 are Init's primary buffers, so index 2 belongs to a.wav.
    FakeBuffer* a = device->buffers[2].get();
    audio->Release();
    std::string log = ReadLog();
    size_t first = log.find("3 sounds found in memory\n");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("sounds unloaded from memory successfully\n", first), std::string::npos);
    EXPECT_EQ(a->stops, 1);
    EXPECT_EQ(a->refs, 0);
}

// With nothing cached, no cache summary line is written at all.
TEST_F(SoundTest, EmptyCacheLogsNothingWhenDestroyed) {
    ASSERT_EQ(audio->Init(nullptr), S_OK);
    audio->Release();
    EXPECT_EQ(ReadLog().find("sounds"), std::string::npos);
}

}  // namespace
