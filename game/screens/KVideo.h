// The intro film screen: plays a film from Data\Video into the "video"
// texture that its windows draw.
#pragma once
#include <string>

#include "engine/graphics/PAVIPlayer.h"
#include "engine/ui/KInterface.h"

class CKVideo : public CKInterface {
public:
    CKVideo();
    ~CKVideo() override;
    HRESULT Init() override;
    // The film advances only while the screen is visible.
    HRESULT Update(float dt) override;

    bool Play(const std::string& file, bool loop, bool noSound);
    void Stop();
    bool IsPlaying() const;

private:
    CPAVIPlayer m_Player;
};
