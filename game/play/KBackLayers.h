// A layer set: the scrolling background of one stretch of a level. Each
// layer is drawn by two tile windows of the background screen that scroll
// left at the layer's own speed and wrap around endlessly.
#pragma once
#include <map>
#include <string>
#include <vector>

class CKInterface;
class CKWindow;

// The speed of the transition wall, in pixels per second, in front of a set
// none of whose layers scrolls left.
constexpr float kMinWallSpeed = 64.0f;

struct LayerDef {
    std::string windowName;
    float speed = 0.0f;  // pixels per second
};

extern std::map<int, std::vector<LayerDef>> g_LayerDefs;

struct BackLayerTile {
    CKWindow* a = nullptr;  // the windows belong to the screen
    CKWindow* b = nullptr;
    float speed = 0.0f;
    float offset = 0.0f;
};

class CKBackLayers {
public:
    CKBackLayers(int setId, CKInterface* screen);
    virtual ~CKBackLayers();

    static void LoadLayers(const std::string& name);
    static void LoadLayersFromMemory(const char* text, size_t size);

    void SetVisible(bool visible);
    void SetOffset(int x);
    void Update(float dt);

    bool IsVisible() const { return m_Visible; }
    void SetStartFraction(float f) { m_StartFraction = f; }
    float GetStartFraction() const { return m_StartFraction; }
    void SetStarted(bool started) { m_Started = started; }
    bool IsStarted() const { return m_Started; }
    float GetMaxSpeed() const { return m_MaxSpeed; }
    // The speed of the transition wall that brings this set in: its highest
    // layer speed, or kMinWallSpeed when no layer scrolls left (the wall
    // must still cross the screen and the set arrive behind it).
    float GetWallSpeed() const;
    int GetSetId() const { return m_SetId; }
    CKInterface* GetScreen() const { return m_Screen; }
    const std::vector<BackLayerTile>& GetTiles() const { return m_Tiles; }

private:
    CKInterface* m_Screen = nullptr;
    int m_SetId = 0;
    std::vector<BackLayerTile> m_Tiles;
    bool m_Visible = false;
    float m_StartFraction = 0.0f;
    bool m_Started = false;
    float m_MaxSpeed = 0.0f;
};
