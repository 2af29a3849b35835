/*
 * Plays one background track at a time through a DirectShow filter graph. Load builds a graph,
 * gets its control, event, position and audio interfaces and renders a file from Data\Music. Play
 * either starts the first track with a fade-in or begins a fade-out of the current one,
 * remembering the next name. Update, called once per frame, moves the fade by the frame time,
 * loads the next track when a fade-out ends and polls for end of stream. It also restarts a
 * looping track whenever the graph is not running. m_Volume is the base level, and fades multiply
 * it before VolumeToAttenuation.
 */
#include "engine/audio/KMusic.h"
#include <algorithm>
#include <cmath>
#include "engine/core/KFile.h"
#include "engine/core/KFrameClock.h"
#include "engine/core/KLog.h"
#include "platform/audio/DShow.h"


// The process-wide music player; its destructor releases the graph.
CKMusic g_Music;

namespace {
const char kModule[] = ".\\KMUSIC";
// Fade speed: a whole fade takes 255 / 700 s.
constexpr float kFadeRate = 700.0f / 255.0f;
// Caps the frame time used for fading, so one long frame moves the fade by at most 0.1 x 2.745,
// about 0.27 of its range.
constexpr float kMaxFrameDelta = 0.1f;
}  // namespace

CKMusic::CKMusic() = default;

CKMusic::~CKMusic() { Release(); }

// Each pointer is nulled after release, so Release can run repeatedly; the graph's derived
// interfaces go before the graph itself.
void CKMusic::Release() {
    if (m_pAudio) { m_pAudio->Release(); m_pAudio = nullptr; }
    if (m_pControl) { m_pControl->Release(); m_pControl = nullptr; }
    if (m_pEvent) { m_pEvent->Release(); m_pEvent = nullptr; }
    if (m_pPosition) { m_pPosition->Release(); m_pPosition = nullptr; }
    if (m_pGraph) {
        m_pGraph->Abort();
        m_pGraph->Release();
        m_pGraph = nullptr;
    }
}

// Release runs first so the previous track's graph is dropped. m_bLoaded stays 0 until RenderFile
// succeeds, so Update, Stop and Pause do nothing after a failed load. m_Name is set even on
// failure, so Play with the same name does not retry.
HRESULT CKMusic::Load(const std::string& name, bool loop) {
    Release();
    m_bLoaded = 0;
    m_Name = name;

    std::string path = std::string("Data") + "\\" + "Music" + "\\" + name;
    WCHAR wpath[260];
    wpath[0] = 0;
    // A path that does not fit the 260-character buffer makes the conversion fail, and an empty
    // path is passed on.
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wpath, 260) == 0) wpath[0] = 0;

    m_bLoop = loop ? 1 : 0;

    // CoCreateInstance needs COM to be initialized on the calling thread.
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&m_pGraph));
    if (FAILED(hr) || !m_pGraph) {
        m_pGraph = nullptr;
        if (SUCCEEDED(hr)) hr = E_FAIL;
        LogDXError(kModule, 81, hr);
        return hr;
    }
    hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
    if (FAILED(hr)) { m_pControl = nullptr; LogDXError(kModule, 82, hr); return hr; }
    hr = m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvent));
    if (FAILED(hr)) { m_pEvent = nullptr; LogDXError(kModule, 83, hr); return hr; }
    hr = m_pGraph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&m_pPosition));
    if (FAILED(hr)) { m_pPosition = nullptr; LogDXError(kModule, 84, hr); return hr; }
    hr = m_pGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pAudio));
    if (FAILED(hr)) { m_pAudio = nullptr; LogDXError(kModule, 85, hr); return hr; }

    // The player opens the file itself: a file that is there but cannot be
    // read is named here, with the reason, before the player refuses it.
    ProbeLooseFile(path);
    hr = m_pGraph->RenderFile(wpath, nullptr);
    if (FAILED(hr)) {
        LogDXError(kModule, 86, hr);
        return hr;
    }
    m_bLoaded = 1;
    // Applies the stored base volume to the new graph; the fade level is not included here.
    SetVolume(m_Volume);
    return hr;
}

// Asking for the current track does nothing. For another track while one is known, only a fade-out
// of the current one starts: the new name waits in m_PendingName until Update loads it. m_Name
// keeps the old track until then.
HRESULT CKMusic::Play(const std::string& name, bool loop) {
    if (name == m_Name) return S_OK;
    m_PendingName = name;
    if (!m_Name.empty()) {
        m_FadeLevel = 1.0f;
        m_bFadeOut = 1;
        Run();
        return S_OK;
    }
    // With no current track, the new one loads at once and fades in from silence.
    HRESULT hr = Load(name, loop);
    if (FAILED(hr)) {
        LogDXError(kModule, 44, hr);
        return hr;
    }
    m_FadeLevel = 0.0f;
    m_bFadeIn = 1;
    Run();
    return hr;
}

// Returns true when nothing is loaded, and false when the graph answers S_FALSE (still changing
// state). The stored volume is reapplied either way.
bool CKMusic::Run() {
    bool result = true;
    if (m_bLoaded && m_pControl) {
        HRESULT hr = m_pControl->Run();
        if (FAILED(hr)) {
            LogDXError(kModule, 98, hr);
            return true;
        }
        m_bPlaying = 1;
        m_bPaused = 0;
        result = (hr == S_OK);
    }
    SetVolume(m_Volume);
    return result;
}

HRESULT CKMusic::SetVolume(float v) {
    m_Volume = v;
    if (!m_pAudio) return S_OK;
    HRESULT hr = m_pAudio->put_Volume(VolumeToAttenuation(v));
    if (FAILED(hr)) LogDXError(kModule, 158, hr);
    return hr;
}

// Sets the output to the base volume times level without changing m_Volume or m_FadeLevel.
void CKMusic::ApplyFade(float level) {
    if (m_pAudio) m_pAudio->put_Volume(VolumeToAttenuation(m_Volume * level));
}

void CKMusic::Update() {
    float dt = std::min(g_FrameDelta, kMaxFrameDelta);
    // A negative or NaN frame time (the comparison fails for NaN) counts as zero.
    if (!(dt > 0.0f)) dt = 0.0f;
    // Pause stops the graph, so without this early return the loop restart below would start a
    // paused track again.
    if (m_bPaused) return;

    if (m_bFadeIn) {
        // Example: at 60 frames per second dt is about 0.0167, so the level rises about 0.046 per
        // frame and reaches 1 after 22 frames.
        m_FadeLevel += dt * kFadeRate;
        if (m_FadeLevel >= 1.0f) {
            m_FadeLevel = 1.0f;
            m_bFadeIn = 0;
        }
        if (m_pAudio) m_pAudio->put_Volume(VolumeToAttenuation(m_Volume * m_FadeLevel));
    } else if (m_bFadeOut) {
        m_FadeLevel -= dt * kFadeRate;
        if (m_FadeLevel <= 0.0f) {
            m_FadeLevel = 0.0f;
            // At the bottom of the fade-out the pending track is loaded with looping on and the
            // fade turns into a fade-in. The graph is not run here: the not-running check below
            // starts it.
            m_bFadeIn = 1;
            m_bFadeOut = 0;
            Load(m_PendingName, true);
        }
        if (m_pAudio) m_pAudio->put_Volume(VolumeToAttenuation(m_Volume * m_FadeLevel));
    }

    if (!m_bLoaded) return;

    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    // A zero timeout polls without waiting, so at most one event is handled per frame; the
    // parameters of every event fetched are freed.
    if (m_pEvent && SUCCEEDED(m_pEvent->GetEvent(&code, &param1, &param2, 0))) {
        // At end of stream the graph is stopped and rewound, so the state check below sees it
        // stopped and restarts it when looping.
        if (code == EC_COMPLETE) {
            HRESULT hr = m_pControl->Stop();
            if (FAILED(hr)) {
                LogDXError(kModule, 218, hr);
                m_pEvent->FreeEventParams(code, param1, param2);
                return;
            }
            hr = m_pPosition->put_CurrentPosition(0.0);
            if (FAILED(hr)) {
                LogDXError(kModule, 224, hr);
                m_pEvent->FreeEventParams(code, param1, param2);
                return;
            }
            m_bPlaying = 0;
        }
        m_pEvent->FreeEventParams(code, param1, param2);
    }

    OAFilterState state = State_Stopped;
    // Not running covers end of stream, a track just loaded after a fade-out, and one stopped with
    // Stop. So a looping track halted by Stop starts again here on the next Update; only Pause
    // keeps it still.
    HRESULT hr = m_pControl->GetState(1, &state);
    if (FAILED(hr)) {
        LogDXError(kModule, 234, hr);
        return;
    }
    if (state == State_Running) return;
    m_bPlaying = 0;
    if (m_bLoop) {
        hr = m_pPosition->put_CurrentPosition(0.0);
        if (FAILED(hr)) {
            LogDXError(kModule, 245, hr);
            return;
        }
        hr = m_pControl->Run();
        if (FAILED(hr)) {
            LogDXError(kModule, 251, hr);
            return;
        }
        m_bPlaying = 1;
    }
}

// Errors are logged, but the flags are cleared regardless, so the player always reports itself
// stopped afterwards.
void CKMusic::Stop() {
    if (!m_bLoaded) return;
    HRESULT hr = m_pControl->Stop();
    if (FAILED(hr)) LogDXError(kModule, 114, hr);
    hr = m_pPosition->put_CurrentPosition(0.0);
    if (FAILED(hr)) LogDXError(kModule, 119, hr);
    m_bPlaying = 0;
    m_bPaused = 0;
}

// Unlike Stop, this does not rewind. m_bPaused makes Update skip fades and restarts until Run
// clears it.
HRESULT CKMusic::Pause() {
    if (!m_bLoaded) return S_OK;
    HRESULT hr = m_pControl->Stop();
    if (FAILED(hr)) {
        LogDXError(kModule, 133, hr);
        return hr;
    }
    m_bPlaying = 0;
    m_bPaused = 1;
    return hr;
}
