// The film decoder on FFmpeg: libavformat reads the film, libavcodec decodes
// its picture and its sound, libswscale converts each frame into the layout
// of the surface it goes to and libswresample turns the sound into 16-bit
// samples. The picture and the sound each read the file through a demuxer
// of their own. Built as a plugin of its own (and the only part of the
// program that links FFmpeg), which the film stream loads when the first
// film is opened: FFmpeg and the many libraries it brings are not loaded at
// start-up for a film that may never be played. It uses nothing of the
// program, only FFmpeg and the standard library.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include "platform/video/FilmDecoder.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// The time of a stream's first frame, in seconds; 0 when it has none.
double StartTime(const AVStream* s) {
    return s->start_time != AV_NOPTS_VALUE ? (double)s->start_time * av_q2d(s->time_base) : 0.0;
}

// Opens the file and reads its stream information; the error when it can't.
AVFormatContext* OpenInput(const char* path, FilmError* error) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0) {
        FILE* probe = std::fopen(path, "rb");
        *error = probe ? FilmError::Unsupported : FilmError::NotFound;
        if (probe) std::fclose(probe);
        return nullptr;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        *error = FilmError::InvalidFormat;
        return nullptr;
    }
    return format;
}

// A decoder for one stream of the file, opened single-threaded.
AVCodecContext* OpenCodec(AVFormatContext* format, int index, const AVCodec* decoder) {
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    if (!codec) return nullptr;
    codec->thread_count = 1;
    if (avcodec_parameters_to_context(codec, format->streams[index]->codecpar) < 0 ||
        avcodec_open2(codec, decoder, nullptr) < 0)
        avcodec_free_context(&codec);
    return codec;
}

// The decoder asked for more input: sends it the next packet of its stream,
// or, once the file is read to its end, the empty packet that drains it.
void FeedDecoder(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet, int index, bool& inputEnd) {
    if (inputEnd) {
        avcodec_send_packet(codec, nullptr);
        return;
    }
    if (av_read_frame(format, packet) < 0) {
        inputEnd = true;
        avcodec_send_packet(codec, nullptr);
        return;
    }
    if (packet->stream_index == index) avcodec_send_packet(codec, packet);
    av_packet_unref(packet);
}

class Picture final : public FilmPicture {
public:
    ~Picture() override {
        av_frame_free(&m_Frame);
        av_packet_free(&m_Packet);
        avcodec_free_context(&m_Codec);
        if (m_Format) avformat_close_input(&m_Format);
        sws_freeContext(m_Scaler);
    }

    FilmError Open(const char* path) {
        FilmError error = FilmError::None;
        m_Format = OpenInput(path, &error);
        if (!m_Format) return error;
        const AVCodec* decoder = nullptr;
        m_Index = av_find_best_stream(m_Format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (m_Index < 0 || !decoder) return FilmError::NoPicture;
        m_Codec = OpenCodec(m_Format, m_Index, decoder);
        if (!m_Codec) return FilmError::NoPicture;
        if (m_Codec->width <= 0 || m_Codec->height <= 0 || m_Codec->width > 8192 || m_Codec->height > 8192)
            return FilmError::InvalidFormat;
        AVStream* s = m_Format->streams[m_Index];
        AVRational rate = av_guess_frame_rate(m_Format, s, nullptr);
        if (rate.num > 0 && rate.den > 0) m_FrameDuration = av_q2d(av_inv_q(rate));
        m_StartTime = StartTime(s);
        m_Packet = av_packet_alloc();
        m_Frame = av_frame_alloc();
        return m_Packet && m_Frame ? FilmError::None : FilmError::OutOfMemory;
    }

    int Width() const override { return m_Codec->width; }
    int Height() const override { return m_Codec->height; }
    double FrameDuration() const override { return m_FrameDuration; }
    double Duration() const override {
        AVStream* s = m_Format->streams[m_Index];
        if (s->duration != AV_NOPTS_VALUE) return (double)s->duration * av_q2d(s->time_base);
        if (m_Format->duration != AV_NOPTS_VALUE) return (double)m_Format->duration / AV_TIME_BASE;
        return 0.0;
    }

    bool Decode(double* time) override {
        if (m_Held) {
            m_Held = false;
            *time = m_Time;
            return true;
        }
        av_frame_unref(m_Frame);
        if (!DecodeFrame()) return false;
        *time = m_Time;
        return true;
    }

    bool Seek(double seconds, double* lastDropped) override {
        *lastDropped = -1.0;
        if (!(seconds >= 0.0)) return false;
        AVStream* s = m_Format->streams[m_Index];
        int64_t ts = (int64_t)((seconds + m_StartTime) / av_q2d(s->time_base));
        m_UntimedNext = seconds;
        if (av_seek_frame(m_Format, m_Index, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            // Without an index, reading from the start is the reliable way back.
            if (avformat_seek_file(m_Format, m_Index, INT64_MIN, 0, 0, 0) < 0) return false;
            m_UntimedNext = 0.0;
        }
        avcodec_flush_buffers(m_Codec);
        m_InputEnd = m_DecoderEnd = m_Held = false;
        av_frame_unref(m_Frame);
        while (DecodeFrame()) {
            if (m_Time + 1e-6 >= seconds - m_FrameDuration / 2) {
                m_Held = true;
                break;
            }
            *lastDropped = m_Time;
            av_frame_unref(m_Frame);
        }
        return true;
    }

    void Convert(uint8_t* pixels, int pitch, int width, int height, FilmPixels layout) override {
        if (!m_Frame->data[0]) return;
        AVPixelFormat target = layout == FilmPixels::Bgr0 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_RGB565LE;
        // Accurate rounding keeps YUV 4:2:0 frames off the converter's fast
        // path, which works in blocks of eight pixels and leaves the last
        // width mod 8 columns unwritten when the row has no room behind
        // them; the general path writes every column, with chroma
        // interpolated rather than repeated.
        m_Scaler = sws_getCachedContext(m_Scaler, m_Frame->width, m_Frame->height, (AVPixelFormat)m_Frame->format,
                                        width, height, target, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr,
                                        nullptr);
        if (!m_Scaler) return;
        uint8_t* dst[4] = {pixels, nullptr, nullptr, nullptr};
        int dstPitch[4] = {pitch, 0, 0, 0};
        sws_scale(m_Scaler, m_Frame->data, m_Frame->linesize, 0, m_Frame->height, dst, dstPitch);
    }

private:
    // Decodes the next frame into m_Frame and its time into m_Time.
    bool DecodeFrame() {
        while (!m_DecoderEnd) {
            int r = avcodec_receive_frame(m_Codec, m_Frame);
            if (r == 0) {
                int64_t pts = m_Frame->best_effort_timestamp;
                AVStream* s = m_Format->streams[m_Index];
                m_Time = pts != AV_NOPTS_VALUE ? (double)pts * av_q2d(s->time_base) - m_StartTime : m_UntimedNext;
                m_UntimedNext = m_Time + m_FrameDuration;
                return true;
            }
            if (r != AVERROR(EAGAIN)) {
                // The end, or a broken frame, which ends the film rather
                // than the program.
                m_DecoderEnd = true;
                break;
            }
            FeedDecoder(m_Format, m_Codec, m_Packet, m_Index, m_InputEnd);
        }
        return false;
    }

    AVFormatContext* m_Format = nullptr;
    AVCodecContext* m_Codec = nullptr;
    AVPacket* m_Packet = nullptr;
    AVFrame* m_Frame = nullptr;
    SwsContext* m_Scaler = nullptr;
    int m_Index = -1;
    double m_FrameDuration = 0.04;
    double m_StartTime = 0.0;
    double m_Time = 0.0;
    // The time a frame that carries none is given: the one after the last
    // frame decoded, or where decoding (re)started. A decoder that holds
    // frames back (H.264 in AVI) hands the first ones out without a time
    // after a rewind.
    double m_UntimedNext = 0.0;
    bool m_Held = false;  // the frame a seek stopped at, not yet handed out
    bool m_InputEnd = false;
    bool m_DecoderEnd = false;
};

class Sound final : public FilmSound {
public:
    ~Sound() override {
        swr_free(&m_Resampler);
        av_frame_free(&m_Frame);
        av_packet_free(&m_Packet);
        avcodec_free_context(&m_Codec);
        if (m_Format) avformat_close_input(&m_Format);
    }

    bool Open(const char* path) {
        FilmError error = FilmError::None;
        m_Format = OpenInput(path, &error);
        if (!m_Format) return false;
        const AVCodec* decoder = nullptr;
        m_Index = av_find_best_stream(m_Format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (m_Index < 0 || !decoder) return false;
        m_Codec = OpenCodec(m_Format, m_Index, decoder);
        if (!m_Codec) return false;
        const int inChannels = m_Codec->ch_layout.nb_channels;
        m_Rate = m_Codec->sample_rate;
        if (m_Rate < 1000 || m_Rate > 384000 || inChannels < 1 || inChannels > 64) return false;
        m_Channels = inChannels == 1 ? 1 : 2;
        // The film's zero is where its picture starts; a film without a
        // picture starts with its sound.
        int video = av_find_best_stream(m_Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        m_FilmStart = StartTime(m_Format->streams[video >= 0 ? video : m_Index]);
        AVChannelLayout in{}, out{};
        if (m_Codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, inChannels);
        else av_channel_layout_copy(&in, &m_Codec->ch_layout);
        av_channel_layout_default(&out, m_Channels);
        int r = swr_alloc_set_opts2(&m_Resampler, &out, AV_SAMPLE_FMT_S16, m_Rate, &in, m_Codec->sample_fmt, m_Rate,
                                    0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r < 0 || swr_init(m_Resampler) < 0) return false;
        m_Packet = av_packet_alloc();
        m_Frame = av_frame_alloc();
        return m_Packet && m_Frame;
    }

    int Rate() const override { return m_Rate; }
    int Channels() const override { return m_Channels; }

    bool Seek(double seconds) override {
        if (!(seconds >= 0.0)) return false;
        AVStream* s = m_Format->streams[m_Index];
        int64_t ts = (int64_t)((seconds + m_FilmStart) / av_q2d(s->time_base));
        if (av_seek_frame(m_Format, m_Index, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(m_Format, m_Index, INT64_MIN, 0, 0, 0) < 0)
            return false;
        avcodec_flush_buffers(m_Codec);
        m_InputEnd = m_DecoderEnd = false;
        m_Pcm.clear();
        m_PcmPos = 0;
        m_Expected = (int64_t)std::llround(seconds * m_Rate);
        m_Exact = true;
        return true;
    }

    size_t Read(int16_t* samples, size_t frames) override {
        size_t done = 0;
        while (done < frames) {
            if (m_PcmPos >= m_Pcm.size()) {
                m_Pcm.clear();
                m_PcmPos = 0;
                if (!DecodeFrame()) break;
                continue;
            }
            size_t take = std::min((m_Pcm.size() - m_PcmPos) / m_Channels, frames - done);
            std::copy_n(m_Pcm.begin() + (ptrdiff_t)m_PcmPos, take * m_Channels, samples + done * m_Channels);
            m_PcmPos += take * m_Channels;
            done += take;
        }
        return done;
    }

private:
    // Decodes the next frame into m_Pcm, placed on the film's time line:
    // samples before the expected position are dropped (after a seek, or
    // when the track starts before the picture) and a gap ahead of it is
    // filled with silence.
    bool DecodeFrame() {
        while (!m_DecoderEnd) {
            int r = avcodec_receive_frame(m_Codec, m_Frame);
            if (r == 0) {
                Place();
                av_frame_unref(m_Frame);
                if (!m_Pcm.empty()) return true;
                continue;
            }
            if (r != AVERROR(EAGAIN)) {
                m_DecoderEnd = true;
                break;
            }
            FeedDecoder(m_Format, m_Codec, m_Packet, m_Index, m_InputEnd);
        }
        return false;
    }

    void Place() {
        const int count = m_Frame->nb_samples;
        if (count <= 0) return;
        std::vector<int16_t> pcm((size_t)count * m_Channels);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm.data())};
        int got = swr_convert(m_Resampler, out, count, (const uint8_t**)m_Frame->extended_data, count);
        if (got <= 0) return;
        pcm.resize((size_t)got * m_Channels);
        int64_t first = m_Expected;
        if (m_Frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            AVStream* s = m_Format->streams[m_Index];
            double t = (double)m_Frame->best_effort_timestamp * av_q2d(s->time_base) - m_FilmStart;
            first = (int64_t)std::llround(t * m_Rate);
        }
        // Small jitter in the stamps is not worth a click; a seek's target
        // is met to the sample.
        const int64_t tolerance = m_Exact ? 0 : m_Rate / 100;
        m_Exact = false;
        if (first < m_Expected - tolerance) {
            int64_t drop = std::min<int64_t>(m_Expected - first, got);
            pcm.erase(pcm.begin(), pcm.begin() + (ptrdiff_t)(drop * m_Channels));
        } else if (first > m_Expected + tolerance) {
            // At most a second of silence per frame, whatever the stamps say.
            int64_t gap = std::min<int64_t>(first - m_Expected, m_Rate);
            pcm.insert(pcm.begin(), (size_t)(gap * m_Channels), 0);
        }
        m_Expected += (int64_t)(pcm.size() / m_Channels);
        m_Pcm = std::move(pcm);
        m_PcmPos = 0;
    }

    AVFormatContext* m_Format = nullptr;
    AVCodecContext* m_Codec = nullptr;
    AVPacket* m_Packet = nullptr;
    AVFrame* m_Frame = nullptr;
    SwrContext* m_Resampler = nullptr;
    int m_Index = -1;
    int m_Rate = 0;
    int m_Channels = 0;
    double m_FilmStart = 0.0;
    std::vector<int16_t> m_Pcm;  // decoded, not yet read
    size_t m_PcmPos = 0;
    int64_t m_Expected = 0;  // the film's sample index the next sample belongs to
    bool m_Exact = true;
    bool m_InputEnd = false;
    bool m_DecoderEnd = false;
};

FilmPicture* OpenPicture(const char* path, FilmError* error) {
    Picture* picture = new Picture();
    *error = picture->Open(path);
    if (*error == FilmError::None) return picture;
    delete picture;
    return nullptr;
}

FilmSound* OpenSound(const char* path) {
    Sound* sound = new Sound();
    if (sound->Open(path)) return sound;
    delete sound;
    return nullptr;
}

const FilmDecoderApi kFFmpegDecoder = {OpenPicture, OpenSound};

}  // namespace

extern "C" __attribute__((visibility("default"))) const FilmDecoderApi* QmFilmDecoderEntry() {
    return &kFFmpegDecoder;
}
