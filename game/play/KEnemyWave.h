// Enemy waves: one line of the level's schedule brought to life. A wave
// creates its ships one every interval, places them just outside the screen
// inside its spawn area and gives them the behaviour, path, acceleration and
// threshold of its definition in "waves.txt".
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/graphics/D3DX9Math.h"

class CKSpline;

struct WaveDef {
    int id = 0;
    int behaviour = 0;
    CKSpline* spline = nullptr;  // owned by g_WaveSplines; null for "none"
    float acceleration = 0.0f;
    float threshold = 0.0f;
    float x1 = 0.0f, y1 = 0.0f;  // spawn area corners
    float x2 = 0.0f, y2 = 0.0f;
    int fixedPosition = 0;       // other than 0: exactly (x1, y1)
};

extern std::map<int, WaveDef> g_WaveDefs;
// Every path named in "waves.txt", one per distinct file name.
extern std::vector<CKSpline*> g_WaveSplines;

class CKEnemyWave {
public:
    explicit CKEnemyWave(int waveId);
    virtual ~CKEnemyWave();

    void Update(float dt);
    void Start(int count, float interval, int shipType);
    bool IsDone() const { return m_Spawned >= m_Count; }

    // Deletes the paths, then reads "Data\<name>" into g_WaveDefs.
    static void LoadWaves(const std::string& name);
    static void LoadWavesFromMemory(const char* text, size_t size);
    static void ClearWaves();

    const WaveDef& GetDef() const { return m_Def; }
    int GetCount() const { return m_Count; }
    int GetSpawned() const { return m_Spawned; }
    float GetInterval() const { return m_Interval; }
    int GetShipType() const { return m_ShipType; }
    bool IsActive() const { return m_Active; }
    // Where the next ship of the given radius appears.
    D3DXVECTOR2 ChoosePosition(float radius) const;

private:
    WaveDef m_Def;
    int m_Count = 0;
    int m_Spawned = 0;
    float m_Interval = 0.0f;
    float m_Timer = 0.0f;
    int m_ShipType = 0;
    bool m_Active = false;
};
