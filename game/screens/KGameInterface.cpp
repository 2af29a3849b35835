/*
 * Owns every menu screen, the fade overlay and the start-up splash, and runs the screen flow as
 * one state machine: start-up pictures, intro video, final picture and the running menus. Each
 * Update steps the screens of the current state, then the overlay, then reads the command
 * channels. A change of screen has two steps: the request is recorded, the current screen locked
 * and a fade to black started; fade_in then switches screens and starts the reveal, and fade_out
 * unlocks the new screen. The player's sound volume is kept across the muting for loading and
 * levels.
 */
#include "game/screens/KGameInterface.h"

#include <cstdio>

#include "engine/audio/KAudio.h"
#include "engine/audio/KMusic.h"
#include "engine/core/KApp.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KTextBox.h"
#include "engine/ui/KWindow.h"
#include "game/play/KWorld.h"
#include "game/screens/KAuthors.h"
#include "game/screens/KCredits.h"
#include "game/screens/KDifficultyLevel.h"
#include "game/screens/KFade.h"
#include "game/screens/KLoadGame.h"
#include "game/screens/KLoading.h"
#include "game/screens/KMainMenu.h"
#include "game/screens/KOptions.h"
#include "game/screens/KScreenFile.h"
#include "game/screens/KSplash.h"
#include "game/screens/KSure.h"
#include "game/screens/KVideo.h"

namespace {
const char* const kMenuMusic = "harbolenta.mp3";
const char* const kModule = ".\\KGameInterface";

// Creates a screen, runs its Init and reports a failure with its line.
template <typename Screen>
HRESULT CreateScreen(Screen*& slot, int line) {
    // The screen is stored in the slot before Init, so one whose Init failed is still deleted by
    // the destructor.
    slot = new Screen();
    HRESULT hr = slot->Init();
    if (FAILED(hr)) LogDXError(kModule, line, hr);
    return hr;
}

template <typename Screen>
void DeleteScreen(Screen*& slot) {
    delete slot;
    slot = nullptr;
}

bool HasRecords(const char* channel) {
    std::vector<CommandRecord>* list = g_CommandManager.GetCommands(channel);
    return list && !list->empty();
}

void Post(const char* channel, const char* name, const std::string& param) {
    g_CommandManager.PostCommand(channel, name, param, 0);
}
}  // namespace

CKGameInterface::CKGameInterface() : m_SavedSoundVolume(g_Config.SoundVolume) {}

CKGameInterface::~CKGameInterface() {
    // A run that ends while the sound is muted still writes the player's
    // volume into the settings.
    if (m_SoundMuted) {
        g_Config.SoundVolume = m_SavedSoundVolume;
        m_SoundMuted = false;
    }
    // Deleting an empty slot does nothing, so screens that were never made pass through the same
    // calls.
    DeleteScreen(m_MainMenu);
    DeleteScreen(m_Credits);
    DeleteScreen(m_Options);
    DeleteScreen(m_LoadGame);
    DeleteScreen(m_Authors);
    DeleteScreen(m_Difficulty);
    DeleteScreen(m_Sure);
    DeleteScreen(m_Fade);
    DeleteScreen(m_Splash);
    DeleteScreen(m_Loading);
    DeleteScreen(m_Video);
    m_Current = nullptr;
}

HRESULT CKGameInterface::Init() {
    // A failure in the first picture stops before any menu screen is made.
    HRESULT hr = InitFirstPicture();
    if (FAILED(hr)) return hr;
    return InitScreens();
}

HRESULT CKGameInterface::InitFirstPicture() {
    // The settings have been read by now: the player's volume is the
    // configured one until a screen changes it.
    m_SavedSoundVolume = g_Config.SoundVolume;
    HRESULT hr;
    if (FAILED(hr = CreateScreen(m_Fade, 110))) return hr;
    // The overlay starts opaque, so this FadeOut reveals the first picture from black.
    m_Fade->SetVisible(true);
    m_Fade->FadeOut();
    if (FAILED(hr = CreateScreen(m_Splash, 115))) return hr;
    m_Splash->SetVisible(true);

    // The logo is shown only when its file is found; otherwise the sequence starts at the
    // publisher picture.
    if (m_State == kStateBrandLogo) {
        CKFileSearcher searcher("kelvo\\textures\\logo.jpg");
        if (SUCCEEDED(searcher.FindFirst()))
            SetSplashPicture("logo.jpg");
        else
            m_State = kStatePublisherPicture;
    }
    if (m_State == kStatePublisherPicture)
        SetSplashPicture("publisher.tga");
    else if (m_State == kStateDeveloperPicture)
        SetSplashPicture("developer.tga");

    g_Config.MotionBlur = 0.0f;
    return S_OK;
}

void CKGameInterface::QueueFirstPicture() {
    // Time stands still: the reveal starts with the first frame of the loop.
    if (m_Splash) m_Splash->Update(0.0f);
    if (m_Fade) m_Fade->Update(0.0f);
}

HRESULT CKGameInterface::InitScreens() {
    HRESULT hr;
    // The main menu is made current before the others are created. ShowMenu(false) at the end
    // hides every screen again, then shows the main menu or, with a score that qualifies, the
    // credits.
    if (FAILED(hr = CreateScreen(m_MainMenu, 66))) return hr;
    m_MainMenu->SetVisible(true);
    m_Current = m_MainMenu;
    if (FAILED(hr = CreateScreen(m_Credits, 71))) return hr;
    if (FAILED(hr = CreateScreen(m_Options, 74))) return hr;
    if (FAILED(hr = CreateScreen(m_LoadGame, 77))) return hr;
    if (FAILED(hr = CreateScreen(m_Authors, 80))) return hr;
    if (FAILED(hr = CreateScreen(m_Loading, 83))) return hr;
    if (FAILED(hr = CreateScreen(m_Video, 86))) return hr;
    if (FAILED(hr = CreateScreen(m_Difficulty, 89))) return hr;
    if (FAILED(hr = CreateScreen(m_Sure, 99))) return hr;
    ShowMenu(false);
    return S_OK;
}

// ------------------------------------------------------------------ helpers

void CKGameInterface::StartFade() {
    // Without an overlay the black is recorded as an event that Update posts, so the flow still
    // moves on.
    if (m_Fade) {
        m_Fade->SetVisible(true);
        m_Fade->FadeIn();
    } else {
        m_MissingFadeEvent = "fade_in";
    }
}

void CKGameInterface::Reveal() {
    if (m_Fade)
        m_Fade->FadeOut();
    else
        m_MissingFadeEvent = "fade_out";
}

void CKGameInterface::LockCurrent() {
    if (m_Current) m_Current->SetLocked(true);
}

void CKGameInterface::SetSplashPicture(const char* file) {
    if (!m_Splash) return;
    if (CKWindow* window = m_Splash->GetWindow("splash")) window->SetTexture(file, 0);
}

void CKGameInterface::PlayMusic(const char* name, bool loop) {
    g_Music.Play(name, loop);
    g_Music.Run();
}

// While muted, the config holds 0, which must not replace the player's volume.
void CKGameInterface::KeepSoundVolume() {
    if (!m_SoundMuted) m_SavedSoundVolume = g_Config.SoundVolume;
}

void CKGameInterface::RestoreSoundVolume() {
    g_Config.SoundVolume = m_SavedSoundVolume;
    m_SoundMuted = false;
    g_Audio.SetSoundVolume();
}

void CKGameInterface::MuteSound() {
    // At 0.8 the first mute saves 0.8 and sets 0; a second mute, or a mute while the volume is 0,
    // keeps the 0.8 saved before.
    if (!m_SoundMuted && g_Config.SoundVolume != 0.0f) m_SavedSoundVolume = g_Config.SoundVolume;
    m_SoundMuted = true;
    g_Config.SoundVolume = 0.0f;
    g_Audio.SetSoundVolume();
}

bool CKGameInterface::TakeSkip() const {
    // Any interface or keyboard command, or a mouse release, counts as a skip, but never while the
    // overlay fades, so presses during a fade are ignored.
    if (m_Fade && (m_Fade->IsFadingIn() || m_Fade->IsFadingOut())) return false;
    if (HasRecords("interface")) return true;
    if (HasRecords("keyboard")) return true;
    if (std::vector<CommandRecord>* mouse = g_CommandManager.GetCommands("mouse")) {
        for (const CommandRecord& record : *mouse)
            if (record.name == "up") return true;
    }
    return false;
}

// ------------------------------------------------------------------- update

HRESULT CKGameInterface::Update(float dt) {
    const bool skip = TakeSkip();

    // Each state steps only the screens it shows; the overlay and the command handlers follow in
    // every state.
    switch (m_State) {
    case kStateStartNoPicture:
    case kStateBrandLogo:
    case kStatePublisherPicture:
    case kStateDeveloperPicture:
    case kStateIntroVideoStarting:
        if (m_Splash) m_Splash->Update(dt);
        m_StateTimer += dt;
        StepPictures(skip);
        break;
    case kStateAfterIntro:
        if (m_Video) m_Video->Update(dt);
        m_StateTimer += dt;
        StepPictures(skip);
        break;
    case kStateIntroVideo:
        if (m_Video) m_Video->Update(dt);
        m_StateTimer += dt;
        // The negative timer set by OnFadedOut is clamped, so the ten seconds count from the end
        // of the reveal.
        if (m_StateTimer < 0.0f) m_StateTimer = 0.0f;
        // The intro ends on a skip, or after ten seconds once the video has stopped; the menu
        // music starts under the fade to black.
        if (skip || (m_StateTimer > 10.0f && !(m_Video && m_Video->IsPlaying()))) {
            m_State = kStateAfterIntro;
            PlayMusic(kMenuMusic, true);
            StartFade();
            if (m_Video) m_Video->Stop();
        }
        break;
    case kStateFinalPicture:
        if (m_Splash) m_Splash->Update(dt);
        m_StateTimer += dt;
        if (m_StateTimer < 0.0f) m_StateTimer = 0.0f;
        // Leaving the final picture turns the game off and marks the leave pending; FadedInRunning
        // finishes it at the next black of the running state.
        if (m_StateTimer > 10.0f || skip) {
            m_State = kStateRunning;
            PlayMusic(kMenuMusic, true);
            LockCurrent();
            m_LeaveGamePending = true;
            m_LevelShown = false;
            if (m_LoadGame) m_LoadGame->RefreshSlots();
            Post("change_game_mode", "game_on", "0");
            Post("change_game_mode", "in_game", "0");
        }
        break;
    case kStateRunning:
        if (m_GameOn && m_Running) {
            // The level screen draws the game.
        } else if (m_GameOn) {
            // While a level is paused, only the pause dialog and the options can be open.
            if (m_Sure) m_Sure->Update(dt);
            if (m_Options) m_Options->Update(dt);
        } else {
            CKInterface* screens[] = {m_MainMenu, m_Credits,    m_Options, m_LoadGame,
                                      m_Authors,  m_Difficulty, m_Sure,    m_Loading};
            for (CKInterface* screen : screens)
                if (screen) screen->Update(dt);
        }
        break;
    default:
        break;
    }

    if (m_Fade) {
        m_Fade->Update(dt);
    } else if (m_MissingFadeEvent) {
        Post("game_interface", m_MissingFadeEvent, "");
        m_MissingFadeEvent = nullptr;
    }

    // The handlers run in this order every frame, so fade events are acted on before requests that
    // could start another fade.
    HandleGameInterface();
    HandleKeyboard();
    HandleGameMode();
    HandleChangeInterface();
    HandleReturnInterface();
    return S_OK;
}

void CKGameInterface::StepPictures(bool skip) {
    // In the publisher state at 4.2 s the state moves to the developer picture, the fade starts
    // and the timer drops to -100. Nothing advances again until OnFadedOut resets the timer to 0
    // after the new picture is revealed.
    if (m_StateTimer > 1.0f && m_StateTimer <= 4.0f) {
        // Between 1 and 4 seconds the picture stays, whatever is pressed.
        if (m_State == kStateStartNoPicture) {
            m_State = kStatePublisherPicture;
            StartFade();
            m_StateTimer = -100.0f;
        }
        return;
    }
    if (!(m_StateTimer > 4.0f || skip)) return;
    switch (m_State) {
    case kStateBrandLogo:
        m_State = kStatePublisherPicture;
        StartFade();
        m_StateTimer = -100.0f;
        break;
    case kStatePublisherPicture:
        m_State = kStateDeveloperPicture;
        StartFade();
        m_StateTimer = -100.0f;
        break;
    case kStateDeveloperPicture:
        // The timer is not set to -100 here: the after-intro state is left by its own fade_in, not
        // by the timer.
        m_State = kStateAfterIntro;
        StartFade();
        break;
    default:
        break;
    }
}

void CKGameInterface::HandleGameInterface() {
    std::vector<CommandRecord>* list = g_CommandManager.GetCommands("game_interface");
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string name = (*list)[i].name;
        const std::string param = (*list)[i].param;
        if (name == "indicators") {
            int x = m_IndicatorX, y = m_IndicatorY;
            // The indicators keep their old place when the parameter is not a valid position.
            if (screens::ParsePosition(param, &x, &y)) {
                m_IndicatorX = x;
                m_IndicatorY = y;
            }
        } else if (name == "start_load_game") {
            m_StartLevelPending = true;
        } else if (name == "fade_in") {
            OnFadedIn();
        } else if (name == "fade_out") {
            OnFadedOut();
        }
    }
}

void CKGameInterface::OnFadedIn() {
    // What the black screen leads to, by state; nothing in the others. A
    // switch rather than a table of member pointers indexed by the state: a
    // state outside the list falls to the default and can never index past
    // anything.
    switch (m_State) {
    case kStateBrandLogo:
    case kStatePublisherPicture:
    case kStateDeveloperPicture:
        FadedInToPicture();
        break;
    case kStateIntroVideo:
        FadedInToVideo();
        break;
    case kStateIntroVideoStarting:
        FadedInToVideoStart();
        break;
    case kStateAfterIntro:
        FadedInAfterIntro();
        break;
    case kStateRunning:
        FadedInRunning();
        break;
    default:  // kStateStartNoPicture, kStateFinalPicture
        break;
    }
}

void CKGameInterface::FadedInToPicture() {
    // The start-up pictures of the brand logo, publisher and developer states.
    static constexpr const char* kPictures[] = {"logo.jpg", "publisher.tga", "developer.tga"};
    // The index needs the brand logo, publisher and developer states to be consecutive and in that
    // order; the publisher state, for example, picks publisher.tga.
    SetSplashPicture(kPictures[m_State - kStateBrandLogo]);
    Reveal();
}

void CKGameInterface::FadedInToVideo() {
    Reveal();
    g_Music.Run();
}

void CKGameInterface::FadedInToVideoStart() {
    if (m_Video) {
        m_Video->SetVisible(true);
        m_Video->Play("intro.avi", false, true);
    }
    // The state changes before Reveal, so the fade_out that follows sets the video state's timer.
    m_State = kStateIntroVideo;
    Reveal();
    RestoreSoundVolume();
    PlayMusic("epicwin.mp3", false);
    g_Config.MotionBlur = 0.0f;
}

void CKGameInterface::FadedInAfterIntro() {
    // The start-up pictures are not shown again.
    g_Graphics.GiveUpPicturesAfterFrame();
    m_State = kStateRunning;
    Reveal();
    // The menu behind the start-up picture takes input once it is clear.
    LockCurrent();
    RestoreSoundVolume();
}

void CKGameInterface::FadedInRunning() {
    // The screen is black and another part of the game comes: what it
    // draws is decoded with what the last part drew given up, not beside it.
    g_Graphics.GiveUpPicturesAfterFrame();
    // The order matters: the game is left first, a pending level menu is shown next, and only then
    // is the next screen chosen.
    if (m_LeaveGamePending) FinishLeavingGame();
    if (m_MenuPending) {
        // A started or loaded game is turned on at this black; ShowMenu then opens the pause
        // dialog if the game is not running.
        m_GameOn = true;
        ShowMenu(m_Running);
    }
    if (m_FinalPending) {
        ShowFinalPicture();
    } else if (m_ExitPending) {
        // The run ends on a black screen.
        Post("exit", "", "");
    } else {
        Reveal();
        // m_PendingScreen may be empty, as after a level start; ChangeInterface then hides every
        // screen and shows none.
        ChangeInterface(m_PendingScreen, m_PendingParam);
    }
}

void CKGameInterface::FinishLeavingGame() {
    m_LeaveGamePending = false;
    // HandleGameMode reads these posts and refreshes the menus through ShowMenu.
    Post("change_game_mode", "game_on", "0");
    Post("change_game_mode", "in_game", "0");
    Reveal();
    // The game is over: the player hears the menus at the volume they chose.
    if (m_SoundMuted) RestoreSoundVolume();
}

void CKGameInterface::ShowFinalPicture() {
    m_FinalPending = false;
    m_State = kStateFinalPicture;
    SetSplashPicture("final.tga");
    if (m_Splash) {
        if (CKWindow* text = m_Splash->GetWindow("text")) {
            text->SetVisible(true);
            // A text window that is not a text box is shown without the string.
            if (auto* box = dynamic_cast<CKTextBox*>(text)) box->SetText(GetString("final"));
        }
    }
    g_Music.Play("WINTERCHIME.mp3", false);
    Reveal();
    g_Music.Run();
    m_LevelShown = false;
}

void CKGameInterface::OnFadedOut() {
    // A hidden overlay skips its update until StartFade shows it again.
    if (m_Fade) m_Fade->SetVisible(false);
    // The screen revealed was held locked while it faded in.
    if (m_State == kStateRunning && m_Current && m_Current->IsVisible()) m_Current->SetLocked(false);
    // The picture states restart their one-to-four-second hold from 0; the video and final states
    // go to -300, which their own updates clamp to 0 on the next frame.
    if (m_State >= kStateStartNoPicture && m_State <= kStateDeveloperPicture)
        m_StateTimer = 0.0f;
    else if (m_State == kStateIntroVideo || m_State == kStateFinalPicture)
        m_StateTimer = -300.0f;
    if (m_MenuPending) {
        m_MenuPending = false;
        m_LevelShown = true;
    }
    // A level starts only once the loading screen is clear: in_game and in_game2 are posted now,
    // and the pending screen is dropped so that no later black reopens it.
    if (m_StartLevelPending) {
        Post("change_game_mode", "in_game", "1");
        Post("change_game_mode", "in_game2", "1");
        m_StartLevelPending = false;
        m_PendingScreen.clear();
    }
}

bool CKGameInterface::IsLoadingShown() const {
    return m_State == kStateRunning && !m_GameOn && m_Loading && m_Loading->IsVisible();
}

bool CKGameInterface::IsFading() const {
    if (m_Fade) return m_Fade->IsFadingIn() || m_Fade->IsFadingOut();
    // Without an overlay, a fade counts as running until its event has been posted.
    return m_MissingFadeEvent != nullptr;
}

void CKGameInterface::HandleKeyboard() {
    std::vector<CommandRecord>* list = g_CommandManager.GetCommands("keyboard");
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        // Only the release of Esc, and only while a game is on, toggles the pause.
        if ((*list)[i].name != "esc" || (*list)[i].param != "up" || !m_GameOn) continue;
        // A fade runs on the game's clock, which the pause stops: a pause
        // now would freeze the picture part-way behind the dialog, and one
        // while the game is being left would carry the stopped clock into
        // the menus. The fade finishes first.
        if (IsFading() || m_LeaveGamePending) continue;
        // The pause stops the game's clock and shows the dialog; a second Esc restarts the clock
        // and hides every menu.
        if (m_Running) {
            m_Running = false;
            g_TimeScale = 0.0f;
            ShowMenu(false);
        } else {
            m_Running = true;
            g_TimeScale = 1.0f;
            ShowMenu(true);
        }
    }
}

void CKGameInterface::HandleGameMode() {
    std::vector<CommandRecord>* list = g_CommandManager.GetCommands("change_game_mode");
    if (!list) return;
    // ShowMenu runs once after all the records, with the last state that was set; game_on always
    // refreshes, in_game only once the level is shown.
    bool refresh = false;
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string name = (*list)[i].name;
        const std::string param = (*list)[i].param;
        if (name == "game_on") {
            m_GameOn = param == "1";
            refresh = true;
        } else if (name == "in_game") {
            m_Running = param == "1";
            g_CommandManager.PostCommand("space_camera", "first_frame", "", 1);
            if (m_LevelShown) refresh = true;
        } else if (name == "new_game") {
            LockCurrent();
            Post("change_game_mode", "game_on", "1");
            Post("change_game_mode", "in_game", "1");
        } else if (name == "start_game" || name == "game_loaded") {
            // A start or a load fades to black and marks the menu pending; FadedInRunning sets up
            // the level's screens at that black.
            g_FrameDelta = 0.0f;
            StartFade();
            m_MenuPending = true;
        } else if (name == "end_game") {
            StartFade();
            LockCurrent();
            m_LeaveGamePending = true;
            m_LevelShown = false;
            if (m_LoadGame) m_LoadGame->RefreshSlots();
        } else if (name == "exit_game") {
            StartFade();
            LockCurrent();
            m_ExitPending = true;
        }
    }
    if (refresh) ShowMenu(m_Running);
}

void CKGameInterface::HandleChangeInterface() {
    std::vector<CommandRecord>* list = g_CommandManager.GetCommands("change_interface");
    if (!list || list->empty()) return;
    // Only the first request of the frame is taken; any others are not read.
    const CommandRecord record = list->front();
    if (record.name == "final") {
        m_FinalPending = true;
        StartFade();
        LockCurrent();
        return;
    }
    m_PendingScreen = record.name;
    m_PendingParam = record.param;
    // During a game the options open at once, with no fade and no lock.
    if (m_GameOn && record.name == "options") {
        ChangeInterface(m_PendingScreen, m_PendingParam);
    } else {
        StartFade();
        LockCurrent();
    }
}

void CKGameInterface::HandleReturnInterface() {
    std::vector<CommandRecord>* list = g_CommandManager.GetCommands("return_interface");
    if (!list || list->empty()) return;
    const CommandRecord record = list->front();
    // The target is the screen that ChangeInterface last recorded as the one to return to, not a
    // name taken from the command.
    m_PendingScreen = m_ReturnScreen;
    m_PendingParam = record.param;
    // Going back from the options to the pause dialog during a game is immediate, matching how the
    // options opened.
    if (m_GameOn && m_ReturnScreen == "sure") {
        ChangeInterface(m_PendingScreen, m_PendingParam);
    } else {
        StartFade();
        LockCurrent();
        // The value chosen on the options screen is the player's volume.
        if (m_Current && m_Current == m_Options) KeepSoundVolume();
    }
}

// --------------------------------------------------------- screen switching

void CKGameInterface::ChangeInterface(const std::string& name, const std::string& param) {
    // An unknown name hides every screen and leaves m_Current and the return screen as they were.
    CKInterface* screen = nullptr;
    if (name == "main_menu") {
        g_Config.MotionBlur = 0.0f;
        RestoreSoundVolume();
        screen = m_MainMenu;
        m_ReturnScreen = "main_menu";
        PlayMusic(kMenuMusic, true);
    } else if (name == "credits") {
        screen = m_Credits;
        m_ReturnScreen = "credits";
        KeepSoundVolume();
    } else if (name == "options") {
        screen = m_Options;
        // During a level the sound is muted; the options show and play the
        // player's own volume.
        m_MutedBeforeOptions = m_SoundMuted;
        if (m_SoundMuted)
            RestoreSoundVolume();
        else
            KeepSoundVolume();
    } else if (name == "load_game") {
        KeepSoundVolume();
        screen = m_LoadGame;
    } else if (name == "authors") {
        KeepSoundVolume();
        screen = m_Authors;
    } else if (name == "loading") {
        screen = m_Loading;
        MuteSound();
        if (m_Loading) {
            if (auto* box = dynamic_cast<CKTextBox*>(m_Loading->GetWindow("text"))) {
                char key[32];
                // Level 0 looks up the string clevel1: the keys count from 1.
                std::snprintf(key, sizeof(key), "clevel%d", g_CurrentLevel + 1);
                box->SetText(GetString(key));
            }
        }
        m_LevelShown = false;
        m_GameOn = false;
        m_Running = false;
        // The level starts when the loading screen's reveal ends, in OnFadedOut.
        m_StartLevelPending = true;
    } else if (name == "select_level") {
        KeepSoundVolume();
        screen = m_Difficulty;
    } else if (name == "sure") {
        KeepSoundVolume();
        // Back from the options during a paused level: the level's sound is
        // as the pause found it, muted again, with the volume chosen kept
        // for when it is restored.
        if (m_GameOn && m_MutedBeforeOptions) MuteSound();
        m_MutedBeforeOptions = false;
        screen = m_Sure;
        m_ReturnScreen = "sure";
    }

    HideAll();
    if (!screen) return;
    m_Current = screen;
    screen->SetVisible(true);
    // A screen shown behind the overlay takes no key or mouse until the
    // overlay is clear: what is pressed meanwhile was meant for no screen.
    if (IsFading()) screen->SetLocked(true);
    int x = 0, y = 0;
    screen->GetMousePosition(&x, &y);
    // A parameter without two pieces leaves the cursor where it was.
    if (screens::ParsePosition(param, &x, &y)) screen->SetMousePosition(x, y);
}

void CKGameInterface::ShowMenu(bool running) {
    // Picks what is shown: nothing while running, the pause dialog when a game is on, and
    // otherwise the credits or the main menu.
    m_Running = running;
    HideAll();
    // A running game shows no menu at all.
    if (running) return;
    if (m_GameOn) {
        ChangeInterface("sure", "0,0");
        return;
    }
    const std::string position = m_Sure ? screens::MousePositionText(m_Sure) : std::string("0,0");
    // Only a score just made opens a name entry; a table whose lowest row
    // is 0 must not start one for the score of no game.
    if (m_Credits && g_Score > 0 && g_Score > m_Credits->GetLowestScore()) {
        ChangeInterface("credits", position);
        // Clearing the score keeps a later ShowMenu from adding the same score twice. A score of
        // 1500 over a lowest row of 100 opens the credits with an empty row to name.
        m_Credits->AddRecord("", g_Score);
        g_Score = 0;
    } else {
        ChangeInterface("main_menu", position);
    }
}

void CKGameInterface::HideAll() {
    // The overlay, splash and video are not touched; only the eight menu screens are hidden.
    CKInterface* screens[] = {m_MainMenu, m_Credits, m_Options, m_LoadGame,
                              m_Authors,  m_Difficulty, m_Sure, m_Loading};
    for (CKInterface* screen : screens)
        if (screen) screen->SetVisible(false);
}
