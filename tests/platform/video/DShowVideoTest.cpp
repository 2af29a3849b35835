// Film decoding into DirectDraw surfaces, on a clock the test steps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include "platform/video/DShowVideo.h"
#include "platform/system/Win32File.h"
#include "tests/SpecialFiles.h"
#include "tests/TestDir.h"
#include "tests/platform/ColorsFilm.h"

namespace {

// The time in seconds that the film layer reads through PlatformSetVideoClock. SetUp resets it to
// 100, and tests move it forward by hand to make frames fall due.
double g_Now = 100.0;
double TestClock() { return g_Now; }

using colorsfilm::Rgb;

// True when a shared object whose name contains `name` is mapped into this
// process.
bool Mapped(const char* name) {
    // Reads this process's memory map line by line. Any substring match counts, so a versioned
    // library file name matches too.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

std::wstring Fixture(const char* name) {
    // Widening char by char to wchar_t keeps the path correct only when it is plain ASCII.
    std::string s = std::string(QM_SOURCE_DIR) + "/tests/platform/data/" + name;
    return std::wstring(s.begin(), s.end());
}

class Film : public ::testing::Test {
protected:
    void SetUp() override {
        g_Now = 100.0;
        // The test clock is installed before any stream exists, and TearDown removes it again.
        PlatformSetVideoClock(TestClock);
        ASSERT_EQ(DirectDrawCreate(nullptr, &draw, nullptr), S_OK);
        ASSERT_EQ(draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                   reinterpret_cast<void**>(&stream)),
                  S_OK);
        ASSERT_EQ(stream->Initialize(STREAMTYPE_READ, 0, nullptr), S_OK);
        ASSERT_EQ(stream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr), S_OK);
        ASSERT_EQ(stream->AddMediaStream(draw, &MSPID_PrimaryVideo, 0, nullptr), S_OK);
    }
    void TearDown() override {
        // Released in the reverse order they were obtained, each only if set, because a failed
        // ASSERT in SetUp or Open leaves the later pointers null.
        if (sample) sample->Release();
        if (surface) surface->Release();
        if (ddStream) ddStream->Release();
        if (video) video->Release();
        if (stream) stream->Release();
        if (draw) draw->Release();
        PlatformSetVideoClock(nullptr);
    }
    // Call only after SetUp. The surface is built from the film's own reported format, and
    // pixelFormat replaces only the pixel layout. The sample then binds that surface to the video
    // stream, so each Update writes into it.
    void Open(const wchar_t* file, DDPIXELFORMAT* pixelFormat = nullptr) {
        ASSERT_EQ(stream->OpenFile(file, 0), S_OK);
        ASSERT_EQ(stream->GetMediaStream(MSPID_PrimaryVideo, &video), S_OK);
        ASSERT_EQ(video->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&ddStream)), S_OK);
        desc = {};
        desc.dwSize = DDSURFACEDESC_SIZE;
        ASSERT_EQ(ddStream->GetFormat(&desc, nullptr, nullptr, nullptr), S_OK);
        if (pixelFormat) desc.ddpfPixelFormat = *pixelFormat;
        ASSERT_EQ(draw->CreateSurface(&desc, &surface, nullptr), S_OK);
        ASSERT_EQ(ddStream->CreateSample(surface, nullptr, 0, &sample), S_OK);
    }
    // The pixel at (x, y) of a 32-bit surface.
    Rgb Pixel(int x, int y) {
        DDSURFACEDESC d{};
        d.dwSize = DDSURFACEDESC_SIZE;
        EXPECT_EQ(surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), S_OK);
        // Rows are stepped by the pitch rather than width*4, because rows may be padded. Each
        // pixel is 4 bytes.
        const uint8_t* p = static_cast<const uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4;
        // Bytes run blue, green, red in memory, matching the 0x00FF0000 red mask checked below.
        Rgb c{p[2], p[1], p[0]};
        surface->Unlock(nullptr);
        return c;
    }
    void ExpectFrame(int i) {
        namespace film = colorsfilm;
        // Takes the pixels at the film's two marker points and passes them to colorsfilm's check
        // for frame i.
        film::ExpectFrame(i, Pixel(film::kTopX, film::kTopY), Pixel(film::kBottomX, film::kBottomY), 3);
    }

    IDirectDraw* draw = nullptr;
    IAMMultiMediaStream* stream = nullptr;
    IMediaStream* video = nullptr;
    IDirectDrawMediaStream* ddStream = nullptr;
    IDirectDrawSurface* surface = nullptr;
    IDirectDrawStreamSample* sample = nullptr;
    DDSURFACEDESC desc{};
};

// FFmpeg is not linked with the program: the decoder plugin brings it in
// when the first film is opened, not when the stream is made.
TEST_F(Film, FFmpegIsLoadedWithTheFirstFilm) {
    // A library stays mapped for the rest of the process. The check only means something if no
    // film has been opened yet.
    if (Mapped("libqm_film")) GTEST_SKIP() << "a film was opened earlier in this process";
    EXPECT_FALSE(Mapped("libavcodec"));
    EXPECT_FALSE(Mapped("libavformat"));
    Open(Fixture("colors.avi").c_str());
    EXPECT_TRUE(Mapped("libqm_film"));
    EXPECT_TRUE(Mapped("libavcodec"));
}

TEST_F(Film, ReportsItsSizeAsA32BitFormat) {
    Open(Fixture("colors.avi").c_str());
    EXPECT_EQ(desc.dwWidth, 64u);
    EXPECT_EQ(desc.dwHeight, 32u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 32u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0x00FF0000u);
}

TEST_F(Film, EachFrameArrivesAtItsTime) {
    Open(Fixture("colors.avi").c_str());
    // Until SetState(STREAMSTATE_RUN), an update fails with MS_E_NOTRUNNING.
    EXPECT_EQ(sample->Update(0, nullptr, nullptr, 0), MS_E_NOTRUNNING);
    ASSERT_EQ(stream->SetState(STREAMSTATE_RUN), S_OK);
    // The first update after run shows frame 0. Frames are 0.1 s apart from the moment the run
    // starts.
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    ExpectFrame(0);
    g_Now += 0.05;  // frame 1 is due at 0.1 s
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    ExpectFrame(0);
    g_Now += 0.05;
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    ExpectFrame(1);
    g_Now += 0.32;  // 0.42 s: frames 2 and 3 are late, 4 is the one to show
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    ExpectFrame(4);
    g_Now += 0.3;  // 0.72 s
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    ExpectFrame(7);
    g_Now += 0.05;  // the last frame lasts until 0.8 s
    EXPECT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    g_Now += 0.05;
    // Past 0.8 s there are no more frames. Further updates keep reporting MS_S_ENDOFSTREAM.
    EXPECT_EQ(sample->Update(0, nullptr, nullptr, 0), MS_S_ENDOFSTREAM);
    EXPECT_EQ(sample->Update(0, nullptr, nullptr, 0), MS_S_ENDOFSTREAM);
}

TEST_F(Film, RewindStartsAgainAtTheFirstFrame) {
    Open(Fixture("colors.avi").c_str());
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(stream->GetFilterGraph(&graph), S_OK);
    IMediaPosition* position = nullptr;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position)), S_OK);
    stream->SetState(STREAMSTATE_RUN);
    // Twelve updates 0.1 s apart reach 1.1 s, past the 0.8 s end, so the next update reports end
    // of stream.
    for (int i = 0; i < 12; ++i) {
        sample->Update(0, nullptr, nullptr, 0);
        g_Now += 0.1;
    }
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), MS_S_ENDOFSTREAM);
    stream->SetState(STREAMSTATE_STOP);
    // Stop, seek to 0, then run again. Playback restarts with frame 0 at the current g_Now, so 0.2
    // s later frame 2 is due.
    ASSERT_EQ(position->put_CurrentPosition(0.0), S_OK);
    stream->SetState(STREAMSTATE_RUN);
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    ExpectFrame(0);
    g_Now += 0.2;
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    ExpectFrame(2);
    position->Release();
    graph->Release();
}

TEST_F(Film, SixteenBitSurfaceGetsConvertedPixels) {
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof(pf);
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = 16;
    pf.dwRBitMask = 0xF800;
    pf.dwGBitMask = 0x07E0;
    pf.dwBBitMask = 0x001F;
    Open(Fixture("colors.avi").c_str(), &pf);
    stream->SetState(STREAMSTATE_RUN);
    // 0.21 s falls inside frame 2's span, from 0.2 to 0.3 s.
    g_Now += 0.21;
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    DDSURFACEDESC d{};
    d.dwSize = DDSURFACEDESC_SIZE;
    ASSERT_EQ(surface->Lock(nullptr, &d, 0, nullptr), S_OK);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
    // Row 3, byte offset 20, which is pixel 10 at 2 bytes per pixel.
    uint16_t top = *reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(d.lpSurface) + 3 * d.lPitch + 20);
    surface->Unlock(nullptr);
    // With blue in the low five bits, 0x001F is full blue with no red or green.
    EXPECT_EQ(top, 0x001F);  // frame 2: pure blue
}

// H.264 in AVI: the decoder holds frames back, and after a rewind it hands
// the first ones out without a time; they play in order from the start.
TEST_F(Film, FramesWithoutATimePlayInOrderAfterARewind) {
    // The film is written and then opened by a relative name, so both happen in the directory
    // EnterTestDir makes current. The ffmpeg tool must be on the PATH.
    EnterTestDir();
    // Two one-colour clips of 0.1 s each at 10 frames per second, so one red frame and then one
    // blue frame, joined and encoded as H.264 in AVI.
    ASSERT_EQ(0, std::system("ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=64x32:r=10:d=0.1 "
                             "-f lavfi -i color=c=blue:s=64x32:r=10:d=0.1 -filter_complex '[0][1]concat=n=2' "
                             "-c:v libx264 -pix_fmt yuv420p redblue.avi"));
    Open(L"redblue.avi");
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(stream->GetFilterGraph(&graph), S_OK);
    IMediaPosition* position = nullptr;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position)), S_OK);
    ASSERT_EQ(position->put_CurrentPosition(0.0), S_OK);
    stream->SetState(STREAMSTATE_RUN);
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    // Frame 0 is red. At 0.1 s the blue frame follows, and at 0.2 s the film has ended.
    EXPECT_GT(Pixel(10, 10).r, 200);
    g_Now += 0.1;
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    EXPECT_GT(Pixel(10, 10).b, 200);
    g_Now += 0.1;
    EXPECT_EQ(sample->Update(0, nullptr, nullptr, 0), MS_S_ENDOFSTREAM);
    position->Release();
    graph->Release();
}

TEST_F(Film, MissingOrBrokenFilms) {
    // A missing file is reported as VFW_E_NOT_FOUND, and no film is opened.
    EXPECT_EQ(stream->OpenFile(L"Data\\Video\\none.avi", 0), VFW_E_NOT_FOUND);
    IMediaStream* none = nullptr;
    EXPECT_EQ(stream->GetMediaStream(MSPID_PrimaryVideo, &none), S_OK);  // the stream exists, without a film
    IDirectDrawMediaStream* dd = nullptr;
    ASSERT_EQ(none->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&dd)), S_OK);
    DDSURFACEDESC d{};
    d.dwSize = DDSURFACEDESC_SIZE;
    // With no film open, the format query fails with MS_E_NOSTREAM rather than returning a size.
    EXPECT_EQ(dd->GetFormat(&d, nullptr, nullptr, nullptr), MS_E_NOSTREAM);
    dd->Release();
    none->Release();
    EXPECT_TRUE(FAILED(stream->OpenFile(Fixture("tone440.mp3").c_str(), 0)));  // sound only
    // A named pipe with no writer is refused at once, not waited on.
    const std::string pipe = std::string(QM_TEST_WORK_DIR) + "/film_pipe.avi";
    ::unlink(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    {
        testfiles::PipeWatch watch({pipe});
        EXPECT_EQ(stream->OpenFile(std::wstring(pipe.begin(), pipe.end()).c_str(), 0), kFileUnreadable);
    }
    ::unlink(pipe.c_str());
}

TEST_F(Film, SurfacesOnlyInFormatsThatCanBeFilled) {
    DDSURFACEDESC d{};
    d.dwSize = DDSURFACEDESC_SIZE;
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = 16;
    d.dwHeight = 16;
    d.ddpfPixelFormat.dwFlags = DDPF_RGB;
    d.ddpfPixelFormat.dwRGBBitCount = 24;
    IDirectDrawSurface* s = nullptr;
    // 24-bit RGB is refused with DDERR_INVALIDPIXELFORMAT. A zero width then gives
    // DDERR_INVALIDPARAMS, and s stays null in both cases.
    EXPECT_EQ(draw->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPIXELFORMAT);
    d.dwWidth = 0;
    EXPECT_EQ(draw->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(s, nullptr);
}

}  // namespace
