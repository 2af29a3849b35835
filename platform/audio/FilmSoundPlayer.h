// The sound of a film: its track decoded into a queue of OpenAL buffers on a
// streaming source of the shared output, which a thread of the player keeps
// full while the film runs, as DirectShow's audio renderer plays on threads
// of its own. The film stream runs, stops and positions it together with
// the picture, so the two start from the same moment.
#pragma once
#include <AL/al.h>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "platform/video/FilmDecoder.h"

class FilmSoundPlayer {
public:
    // Opens the sound track of the film at `path` (a file name on disk)
    // when an output device exists; without one, or without a track, the
    // player stays silent and the output is not held.
    FilmSoundPlayer(const FilmDecoderApi& decoder, const std::string& path);
    ~FilmSoundPlayer();
    FilmSoundPlayer(const FilmSoundPlayer&) = delete;
    FilmSoundPlayer& operator=(const FilmSoundPlayer&) = delete;

    // True when a track plays through a device.
    bool IsAudible() const { return m_Source != 0; }
    // Starts, or goes on from where Stop left it.
    void Run();
    // Halts where it is.
    void Stop();
    // The next Run starts at `seconds` from the start of the film; the
    // first samples are ready at once.
    void Seek(double seconds);
    // -10000 (silence) to 0 (full), hundredths of a decibel.
    void SetVolume(long centibels);

private:
    void Fill();
    void Feed();
    void TopUp();

    std::unique_ptr<FilmSound> m_Track;
    bool m_Acquired = false;
    ALuint m_Source = 0;
    std::vector<ALuint> m_Buffers;
    std::deque<ALuint> m_Free;
    std::vector<int16_t> m_Pcm;
    size_t m_FramesPerBuffer = 0;
    bool m_TrackEnd = false;
    bool m_Running = false;
    bool m_Quit = false;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::thread m_Thread;
    // The top-up named to the shared output (0 without a source).
    int m_Stream = 0;
};
