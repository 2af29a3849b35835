// The DirectShow calls the music makes: a filter graph that renders an mp3
// file, with media control (run / stop / state), media events (the end of
// the stream, taken once), seeking and the audio volume in hundredths of a
// decibel. The graph decodes with libmpg123 into an OpenAL streaming source
// that a thread of this layer keeps fed, as DirectShow plays on threads of
// its own; the caller only polls.
#pragma once
#include "platform/system/DShowCom.h"

typedef long OAFilterState;
typedef LONG_PTR OAEVENT;

// OAFilterState values.
constexpr OAFilterState State_Stopped = 0;
constexpr OAFilterState State_Paused = 1;
constexpr OAFilterState State_Running = 2;

// Event codes.
constexpr long EC_COMPLETE = 0x01;
constexpr long EC_USERABORT = 0x02;
constexpr long EC_ERRORABORT = 0x03;

constexpr HRESULT VFW_S_STATE_INTERMEDIATE = (HRESULT)0x00040237;
constexpr HRESULT VFW_E_NOT_FOUND = (HRESULT)0x80040216u;
constexpr HRESULT VFW_E_CANNOT_RENDER = (HRESULT)0x80040218u;
constexpr HRESULT VFW_E_CANNOT_LOAD_SOURCE_FILTER = (HRESULT)0x80040241u;
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = (HRESULT)0x80040265u;
constexpr HRESULT VFW_E_WRONG_STATE = (HRESULT)0x80040227u;
constexpr HRESULT VFW_E_NOT_CONNECTED = (HRESULT)0x80040209u;
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = (HRESULT)0x8004022Fu;

extern const CLSID CLSID_FilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaEvent;
extern const IID IID_IMediaPosition;
extern const IID IID_IBasicAudio;

struct IGraphBuilder : IComUnknown {
    // Builds the graph that plays the file; the play list argument is unused.
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
    // Cancels a RenderFile in progress (and anything it would still do).
    virtual HRESULT Abort() = 0;
};

struct IMediaControl : IComUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Stops where it is; the position is kept.
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG timeoutMs, OAFilterState* state) = 0;
};

struct IMediaEvent : IComUnknown {
    // E_ABORT when no event arrives within the timeout.
    virtual HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) = 0;
    virtual HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaPosition : IComUnknown {
    virtual HRESULT get_Duration(REFTIME* length) = 0;
    virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
    virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;
};

struct IBasicAudio : IComUnknown {
    // -10000 (silence) to 0 (full), hundredths of a decibel.
    virtual HRESULT put_Volume(long volume) = 0;
    virtual HRESULT get_Volume(long* volume) = 0;
};
