// DirectSound on OpenAL Soft's null output, and without any output.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include "platform/audio/DSound8.h"

namespace {

// Fills a PCM format whose block size is channels times bits over 8, truncated. For example, 2
// channels of 8 bits at 22050 Hz give 2 bytes a block and 44100 bytes a second, and 2 channels of
// 12 bits give 3 bytes a block.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = (WORD)(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Polls until done() holds; false once the limit (far beyond what the
// state takes on an idle machine) has passed.
template <typename Done>
bool WaitUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // The deadline is fixed before the first poll, so slow calls to done() count against the limit
    // too.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Each test runs once per driver name. SetUp puts the name in ALSOFT_DRIVERS before
// DirectSoundCreate8 is called, and TearDown releases the device. Buffers are released by the
// tests themselves.
class DirectSound : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", GetParam(), 1);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), S_OK);
    }
    void TearDown() override {
        if (ds) ds->Release();
    }
    // Uses EXPECT rather than ASSERT, so a wrong result is recorded and the test goes on. It
    // returns whatever CreateSoundBuffer left in the pointer, which is null when no buffer is
    // made.
    IDirectSoundBuffer* Make(DWORD flags, WAVEFORMATEX* f, DWORD bytes, HRESULT expect = S_OK) {
        DSBUFFERDESC d{};
        d.dwSize = DSBUFFERDESC_SIZE;
        d.dwFlags = flags;
        d.dwBufferBytes = bytes;
        d.lpwfxFormat = f;
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), expect);
        return b;
    }
    IDirectSound8* ds = nullptr;
};

// A buffer made before any cooperative level is set is refused. The level 7 is refused while
// DSSCL_EXCLUSIVE is taken.
TEST_P(DirectSound, NeedsACooperativeLevelFirst) {
    WAVEFORMATEX f = Pcm(1, 22050, 8);
    Make(DSBCAPS_CTRLVOLUME, &f, 100, DSERR_UNINITIALIZED);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, 7), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), S_OK);
}

TEST_P(DirectSound, PrimaryBufferFormatAndListener) {
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), S_OK);
    IDirectSoundBuffer* primary = Make(DSBCAPS_PRIMARYBUFFER, nullptr, 0);
    WAVEFORMATEX f = Pcm(2, 22050, 8);
    EXPECT_EQ(primary->SetFormat(&f), S_OK);
    WAVEFORMATEX back{};
    EXPECT_EQ(primary->GetFormat(&back, sizeof(back), nullptr), S_OK);
    // 2 channels × 1 byte × 22050 Hz gives 44100, so GetFormat returns the derived rates and not
    // just the fields that were set.
    EXPECT_EQ(back.nAvgBytesPerSec, 44100u);
    WAVEFORMATEX bad = Pcm(2, 22050, 12);
    EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
    IDirectSound3DListener* listener = nullptr;
    // Without DSBCAPS_CTRL3D the primary buffer offers no listener.
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), E_NOINTERFACE);
    primary->Release();

    primary = Make(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, nullptr, 0);
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), S_OK);
    // The listener is used after the primary is released, so it must hold its own reference.
    primary->Release();
    DS3DLISTENER p{};
    p.dwSize = sizeof(p);
    // Guards the struct layout that GetAllParameters and SetAllParameters copy.
    ASSERT_EQ(sizeof(DS3DLISTENER), 64u);
    ASSERT_EQ(listener->GetAllParameters(&p), S_OK);
    EXPECT_EQ(p.vOrientFront, D3DXVECTOR3(0, 0, 1));
    EXPECT_FLOAT_EQ(p.flRolloffFactor, 1.0f);
    p.vPosition = D3DXVECTOR3(3, 4, 5);
    p.flDistanceFactor = 0.0f;
    // A distance factor of 0 is refused. The position set with it is judged only after the later
    // call succeeds, as q shows.
    EXPECT_EQ(listener->SetAllParameters(&p, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    p.flDistanceFactor = 1.0f;
    EXPECT_EQ(listener->SetAllParameters(&p, DS3D_IMMEDIATE), S_OK);
    DS3DLISTENER q{};
    q.dwSize = sizeof(q);
    listener->GetAllParameters(&q);
    EXPECT_EQ(q.vPosition, D3DXVECTOR3(3, 4, 5));
    listener->Release();
}

TEST_P(DirectSound, BuffersRefuseWhatTheyCannotPlay) {
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), S_OK);
    WAVEFORMATEX f = Pcm(1, 22050, 8);
    // A zero size, a null format and a non-PCM tag (2) are each refused. These calls return null,
    // so nothing is released.
    Make(DSBCAPS_CTRLVOLUME, &f, 0, DSERR_INVALIDPARAM);
    Make(DSBCAPS_CTRLVOLUME, nullptr, 100, DSERR_BADFORMAT);
    WAVEFORMATEX adpcm = f;
    adpcm.wFormatTag = 2;
    Make(DSBCAPS_CTRLVOLUME, &adpcm, 100, DSERR_BADFORMAT);
    WAVEFORMATEX stereo = Pcm(2, 22050, 16);
    Make(DSBCAPS_CTRL3D, &stereo, 400, DSERR_INVALIDPARAM);  // 3-D sound is mono
    // With flags 0 the buffer has no volume control and no 3-D interface.
    IDirectSoundBuffer* b = Make(0, &f, 100);
    EXPECT_EQ(b->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    IDirectSound3DBuffer* b3 = nullptr;
    EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), E_NOINTERFACE);
    b->Release();
}

TEST_P(DirectSound, LockWrapsAndPlaysFromTheSetPosition) {
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), S_OK);
    WAVEFORMATEX f = Pcm(1, 22050, 16);
    IDirectSoundBuffer* b = Make(DSBCAPS_CTRLVOLUME, &f, 22050 * 2);  // one second
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // 44000 + 100 ends exactly at the 44100-byte end, so the whole span is the first part.
    ASSERT_EQ(b->Lock(44000, 100, &p1, &n1, &p2, &n2, 0), S_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 0u);
    // A second Lock is refused while the first one is still held.
    EXPECT_EQ(b->Lock(0, 10, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDCALL);  // already locked
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), S_OK);
    // 200 bytes from 44000 split into the 100 bytes left before the end and 100 bytes from the
    // start.
    ASSERT_EQ(b->Lock(44000, 200, &p1, &n1, &p2, &n2, 0), S_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 100u);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), S_OK);

    // Volume is in hundredths of a decibel and must not exceed 0. An in-range value reads back
    // unchanged.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-907), S_OK);
    LONG v = 0;
    b->GetVolume(&v);
    EXPECT_EQ(v, -907);

    // 22050 bytes is half a second of 16-bit mono. 44100 equals the buffer size, so it is out of
    // range.
    EXPECT_EQ(b->SetCurrentPosition(22050), S_OK);
    DWORD play = 0;
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 22050u);
    EXPECT_EQ(b->SetCurrentPosition(44100), DSERR_INVALIDPARAM);
    ASSERT_EQ(b->Play(0, 0, 0), S_OK);
    DWORD status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
    // It plays on from there.
    EXPECT_TRUE(WaitUntil([&] {
        b->GetCurrentPosition(&play, nullptr);
        // 2000 bytes is 1000 samples, about 45 ms at 22050 Hz, so any real progress passes.
        return play > 22050u + 2000;
    })) << "the play position stays at " << play;
    ASSERT_EQ(b->Stop(), S_OK);
    DWORD stopped = 0;
    b->GetCurrentPosition(&stopped, nullptr);
    b->GetStatus(&status);
    // A stopped buffer reports no status flags at all.
    EXPECT_EQ(status, 0u);
    // Stopped, it stays where it stopped (a while later, however long).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    b->GetCurrentPosition(&play, nullptr);
    // Allows 64 bytes, about 1.5 ms, for a position read taken while the stop settles.
    EXPECT_NEAR((double)play, (double)stopped, 64);
    // Played again, the rest of the buffer plays out and it stops by itself.
    ASSERT_EQ(b->Play(0, 0, 0), S_OK);
    EXPECT_TRUE(WaitUntil([&] {
        b->GetStatus(&status);
        return status == 0u;
    })) << "still playing, at " << (b->GetCurrentPosition(&play, nullptr), play);
    b->Release();
}

TEST_P(DirectSound, LoopingKeepsPlaying) {
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), S_OK);
    WAVEFORMATEX f = Pcm(1, 22050, 8);
    // 2205 bytes of 8-bit mono at 22050 Hz is 0.1 s, so the position wraps quickly.
    IDirectSoundBuffer* b = Make(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D, &f, 2205);  // 0.1 s
    IDirectSound3DBuffer* b3 = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), S_OK);
    DS3DBUFFER p{};
    p.dwSize = sizeof(p);
    ASSERT_EQ(sizeof(DS3DBUFFER), 64u);
    ASSERT_EQ(b3->GetAllParameters(&p), S_OK);
    EXPECT_FLOAT_EQ(p.flMinDistance, 1.0f);
    // A maximum distance of 50 over a minimum of 1 is accepted. A maximum of 0.5, below the
    // minimum, is refused.
    p.flMinDistance = 1.0f;
    p.flMaxDistance = 50.0f;
    p.vPosition = D3DXVECTOR3(10, 0, 0);
    EXPECT_EQ(b3->SetAllParameters(&p, DS3D_IMMEDIATE), S_OK);
    p.flMaxDistance = 0.5f;
    EXPECT_EQ(b3->SetAllParameters(&p, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    b3->Release();
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    // Once the play position has come round past the end of the buffer to
    // its start, the buffer still plays, looping.
    DWORD last = 0, play = 0;
    // A wrap shows as a reading below the one before it. last starts at 0, so the first poll
    // cannot count as a wrap.
    EXPECT_TRUE(WaitUntil([&] {
        b->GetCurrentPosition(&play, nullptr);
        const bool wrapped = play < last;
        last = play;
        return wrapped;
    })) << "the play position never came round";
    DWORD status = 0;
    b->GetStatus(&status);
    // A looping play sets both flags together.
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    b->Release();
}

// "null" plays on OpenAL Soft's null output; an unknown driver leaves no
// output device at all, and the layer answers the same, silently.
INSTANTIATE_TEST_SUITE_P(Outputs, DirectSound, ::testing::Values("null", "no_such_backend"),
                         [](const auto& info) { return std::string(info.param[0] == 'n' && info.param[1] == 'u' ? "NullOutput" : "NoDevice"); });

}  // namespace
