/*
 * The film screen loads "video.int" and resets its player. Play opens a file and starts it. Each
 * visible Update advances a playing film, then updates the interface.
 */
#include "game/screens/KVideo.h"

#include "engine/core/KLog.h"
#include "game/screens/KScreenFile.h"

CKVideo::CKVideo() = default;
CKVideo::~CKVideo() = default;

HRESULT CKVideo::Init() {
    screens::LoadScreenFile(this, "video.int");
    m_Player.Reset();
    return S_OK;
}

bool CKVideo::Play(const std::string& file, bool loop, bool noSound) {
    m_Player.Open(file, noSound);
    if (loop) m_Player.SetLoop(true);
    return m_Player.Play();
}

void CKVideo::Stop() { m_Player.Stop(); }

bool CKVideo::IsPlaying() const { return m_Player.IsPlaying(); }

HRESULT CKVideo::Update(float dt) {
    if (!IsVisible()) return S_OK;
    if (m_Player.IsPlaying()) m_Player.Update();
    HRESULT hr = CKInterface::Update(dt);
    // Failures are logged and passed on.
    if (FAILED(hr)) LogDXError(".\\KVideo", 61, hr);
    return hr;
}
