// The front end's conductor: owns the eleven screens, runs the start-up
// pictures, switches screens behind a fade to black, pauses a running level
// on Esc and decides what follows the end of a game.
#pragma once
#include <cstdint>
#include <string>

#include "engine/core/KGameEntity.h"

class CKInterface;
class CKMainMenu;
class CKCredits;
class CKOptions;
class CKLoadGame;
class CKAuthors;
class CKDifficultyLevel;
class CKSure;
class CKFade;
class CKSplash;
class CKLoading;
class CKVideo;

enum ScreenManagerState : int32_t {
    kStateStartNoPicture = 0,
    kStateBrandLogo = 1,
    kStatePublisherPicture = 2,
    kStateDeveloperPicture = 3,
    kStateIntroVideo = 4,
    kStateIntroVideoStarting = 5,
    kStateAfterIntro = 6,
    kStateRunning = 7,
    kStateFinalPicture = 8,
};

class CKGameInterface : public CKGameEntity {
public:
    CKGameInterface();
    ~CKGameInterface() override;
    CKGameInterface(const CKGameInterface&) = delete;
    CKGameInterface& operator=(const CKGameInterface&) = delete;

    // Everything: InitFirstPicture, then InitScreens.
    HRESULT Init() override;
    // Only what the start-up picture needs (the fade overlay and the
    // splash screen), so that it can be shown before the rest is loaded.
    HRESULT InitFirstPicture();
    // Queues the start-up picture for drawing without advancing any timer.
    void QueueFirstPicture();
    // The other nine screens, in their fixed order, and the main menu as the
    // current screen behind the start-up picture.
    HRESULT InitScreens();
    HRESULT Update(float dt) override;

    // Switches at once, without a fade.
    void ChangeInterface(const std::string& name, const std::string& param);
    void ShowMenu(bool running);
    void HideAll();

    // Inspection (the game's level stand-in, tests).
    int GetState() const { return m_State; }
    float GetStateTimer() const { return m_StateTimer; }
    CKInterface* GetCurrentScreen() const { return m_Current; }
    bool IsRunning() const { return m_Running; }
    bool IsGameOn() const { return m_GameOn; }
    bool IsLevelShown() const { return m_LevelShown; }
    bool IsSoundMuted() const { return m_SoundMuted; }
    float GetSavedSoundVolume() const { return m_SavedSoundVolume; }
    const std::string& GetReturnScreen() const { return m_ReturnScreen; }
    int GetIndicatorX() const { return m_IndicatorX; }
    int GetIndicatorY() const { return m_IndicatorY; }
    CKMainMenu* GetMainMenu() const { return m_MainMenu; }
    CKCredits* GetCredits() const { return m_Credits; }
    CKOptions* GetOptions() const { return m_Options; }
    CKLoadGame* GetLoadGame() const { return m_LoadGame; }
    CKAuthors* GetAuthors() const { return m_Authors; }
    CKDifficultyLevel* GetDifficulty() const { return m_Difficulty; }
    CKSure* GetSure() const { return m_Sure; }
    CKFade* GetFade() const { return m_Fade; }
    CKSplash* GetSplash() const { return m_Splash; }
    CKLoading* GetLoading() const { return m_Loading; }
    // The loading screen is up: it covers the whole screen, the level that
    // starts under it included.
    bool IsLoadingShown() const;
    CKVideo* GetVideo() const { return m_Video; }

private:
    void StartFade();
    void Reveal();
    void LockCurrent();
    void SetSplashPicture(const char* file);
    void PlayMusic(const char* name, bool loop);
    void StepPictures(bool skip);
    void HandleGameInterface();
    // The overlay has reached black ("fade_in"): what follows depends on the
    // state, one function each; the running state also settles what was
    // left pending for this moment (leaving the game, the pause menu, the
    // final picture, the exit or the next screen).
    void OnFadedIn();
    void FadedInToPicture();
    void FadedInToVideo();
    void FadedInToVideoStart();
    void FadedInAfterIntro();
    void FadedInRunning();
    void FinishLeavingGame();
    void ShowFinalPicture();
    // The overlay is clear again ("fade_out").
    void OnFadedOut();
    void HandleKeyboard();
    void HandleGameMode();
    void HandleChangeInterface();
    void HandleReturnInterface();
    bool TakeSkip() const;
    // The overlay is going to black or coming back from it.
    bool IsFading() const;

    // The player's sound volume is kept while the loading screen and the
    // level it starts run muted; muted 0.0 never replaces it.
    void KeepSoundVolume();
    void RestoreSoundVolume();
    void MuteSound();

    CKMainMenu* m_MainMenu = nullptr;
    CKCredits* m_Credits = nullptr;
    CKOptions* m_Options = nullptr;
    CKLoadGame* m_LoadGame = nullptr;
    CKAuthors* m_Authors = nullptr;
    CKDifficultyLevel* m_Difficulty = nullptr;
    CKSure* m_Sure = nullptr;
    CKFade* m_Fade = nullptr;
    CKSplash* m_Splash = nullptr;
    CKLoading* m_Loading = nullptr;
    CKVideo* m_Video = nullptr;
    std::string m_ReturnScreen = "main_menu";
    bool m_Running = false;
    bool m_GameOn = false;
    std::string m_PendingScreen;
    std::string m_PendingParam;
    bool m_LeaveGamePending = false;
    bool m_ExitPending = false;
    bool m_MenuPending = false;
    int32_t m_State = kStateDeveloperPicture;
    CKInterface* m_Current = nullptr;
    float m_StateTimer = -100.0f;
    bool m_LevelShown = false;
    bool m_FinalPending = false;
    int32_t m_IndicatorX = 0;
    int32_t m_IndicatorY = 0;
    float m_SavedSoundVolume;
    bool m_StartLevelPending = false;
    bool m_SoundMuted = false;
    // The sound was muted when the options screen was opened.
    bool m_MutedBeforeOptions = false;
    // Without an overlay a fade is over at once: the announcement it would
    // make is posted where the overlay would have updated.
    const char* m_MissingFadeEvent = nullptr;
};
