// What the film stream asks of a film decoder: the picture, frame by frame
// with each frame's time, and the sound track as 16-bit samples, each read
// from the film file on its own, so that the sound can be fed from a thread
// while the picture is decoded on the caller's. The decoder on FFmpeg
// (ffmpeg/FilmDecoderFFmpeg.cpp) is a plugin, loaded with the first film.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The layouts a frame can be converted into: X8R8G8B8 (bytes B, G, R, X)
// and R5G6B5, little-endian.
enum class FilmPixels { Bgr0, Rgb565 };

// Why a film did not open.
enum class FilmError { None, NotFound, Unsupported, InvalidFormat, NoPicture, OutOfMemory };

class FilmPicture {
public:
    virtual ~FilmPicture() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The time one frame is shown, in seconds, and the picture's length.
    virtual double FrameDuration() const = 0;
    virtual double Duration() const = 0;
    // Decodes the next frame and makes it the current one; *time is its
    // time in seconds from the start of the film. False at the end of the
    // film, and on a frame that cannot be decoded.
    virtual bool Decode(double* time) = 0;
    // Restarts at `seconds`: frames before it are decoded and dropped, and
    // the next Decode gives the first frame to show there. *lastDropped is
    // the time of the last frame dropped, -1 when none was. False when the
    // film cannot be positioned.
    virtual bool Seek(double seconds, double* lastDropped) = 0;
    // Writes the current frame, scaled to width x height, into pixels of
    // the given layout with `pitch` bytes per row.
    virtual void Convert(uint8_t* pixels, int pitch, int width, int height, FilmPixels layout) = 0;
};

class FilmSound {
public:
    virtual ~FilmSound() = default;
    // Sample frames per second and channels (1 or 2: more are mixed down).
    virtual int Rate() const = 0;
    virtual int Channels() const = 0;
    // The next Read starts at `seconds` from the start of the film.
    virtual bool Seek(double seconds) = 0;
    // Up to `frames` sample frames of interleaved 16-bit samples; 0 at the
    // end of the track.
    virtual size_t Read(int16_t* samples, size_t frames) = 0;
};

// The decoder's entry points. A path is a file name on disk (UTF-8).
struct FilmDecoderApi {
    // Null with *error set when the film has no picture that can be shown.
    FilmPicture* (*openPicture)(const char* path, FilmError* error);
    // Null when the film has no sound track that can be decoded.
    FilmSound* (*openSound)(const char* path);
};

// The plugin's one exported function, which gives its entry points.
typedef const FilmDecoderApi* (*FilmDecoderEntryFn)();
constexpr const char kFilmDecoderEntry[] = "QmFilmDecoderEntry";

// The film decoder, loaded on the first call: the plugin is looked for next
// to the executable, then where the build put it. Null when it cannot be
// loaded; the reason is then the description of
// VFW_E_CANNOT_LOAD_SOURCE_FILTER. Main thread only.
const FilmDecoderApi* PlatformFilmDecoder();

// ---- Layer-internal hook (tests): the files tried for the plugin, in
// order, instead of the usual places; an empty list restores them. The next
// PlatformFilmDecoder looks again (a plugin already loaded stays loaded).
void PlatformSetFilmDecoderPaths(const std::vector<std::string>& paths);
