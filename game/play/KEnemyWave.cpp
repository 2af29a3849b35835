#include "game/play/KEnemyWave.h"

// Placeholder bodies: waves are being written.
std::map<int, WaveDef> g_WaveDefs;
std::vector<CKSpline*> g_WaveSplines;

CKEnemyWave::CKEnemyWave(int waveId) {}
CKEnemyWave::~CKEnemyWave() = default;
void CKEnemyWave::Update(float dt) {}
void CKEnemyWave::Start(int count, float interval, int shipType) {
    m_Count = count;
    m_Interval = interval;
    m_ShipType = shipType;
    m_Spawned = 0;
    m_Timer = 0.0f;
    m_Active = true;
}
void CKEnemyWave::LoadWaves(const std::string& name) {}
void CKEnemyWave::LoadWavesFromMemory(const char* text, size_t size) {}
void CKEnemyWave::ClearWaves() {}
