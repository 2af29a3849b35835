// Background music: one track at a time from Data\Music, with a fade-out
// of the old track and a fade-in of the new one when the track changes,
// and looping by rewinding at the end of the stream.
#pragma once
#include <string>
#include "engine/audio/KVolumeCurve.h"
#include "platform/system/Win32.h"

struct IGraphBuilder;
struct IMediaControl;
struct IMediaEvent;
struct IMediaPosition;
struct IBasicAudio;

class CKMusic {
public:
    CKMusic();
    virtual ~CKMusic();

    HRESULT Load(const std::string& name, bool loop);
    HRESULT Play(const std::string& name, bool loop);
    bool Run();
    HRESULT SetVolume(float v);
    void ApplyFade(float level);
    void Update();
    void Stop();
    HRESULT Pause();
    void Release();

    const std::string& GetCurrentName() const { return m_Name; }
    const std::string& GetPendingName() const { return m_PendingName; }
    bool IsLoaded() const { return m_bLoaded != 0; }
    bool IsPlaying() const { return m_bPlaying != 0; }
    bool IsPaused() const { return m_bPaused != 0; }
    bool IsFadingIn() const { return m_bFadeIn != 0; }
    bool IsFadingOut() const { return m_bFadeOut != 0; }
    bool IsLooping() const { return m_bLoop != 0; }
    float GetFadeLevel() const { return m_FadeLevel; }
    float GetVolume() const { return m_Volume; }

private:
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaEvent* m_pEvent = nullptr;
    IMediaPosition* m_pPosition = nullptr;
    IBasicAudio* m_pAudio = nullptr;
    BYTE m_bLoop = 0;
    std::string m_Name;
    BYTE m_bLoaded = 0;
    // Constructed before the settings are read: 1.0 minus the default
    // MusicVolume.
    float m_Volume = 0.5f;
    BYTE m_bFadeOut = 0;
    BYTE m_bFadeIn = 0;
    float m_FadeLevel = 0.0f;
    std::string m_PendingName;
    BYTE m_bPlaying = 0;
    BYTE m_bPaused = 0;
};

extern CKMusic g_Music;
