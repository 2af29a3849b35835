/* Preloaded into the game by tools/perf.sh; the game itself is not changed.
 *
 * Counts presented frames (SDL_GL_SwapWindow) and writes to the file named
 * by QM_PERF_OUT:
 *   first_frame <seconds>   wall time from QM_PERF_T0 (CLOCK_REALTIME,
 *                           taken by the script just before exec) to the
 *                           return of the first swap;
 * and, between SIGUSR1 (start) and SIGUSR2 (stop), one line
 *   window <frames> <wall s> <process cpu s> <main thread cpu s> <heap bytes>
 * measured at the swaps that follow each signal, so that the window holds
 * whole frames. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Window SDL_Window;
typedef void (*SwapFn)(SDL_Window*);

static volatile sig_atomic_t g_Want; /* 1 start asked, 2 stop asked */
static int g_Measuring;
static long g_Frames;
static double g_Wall0, g_Proc0, g_Main0;
static int g_FirstDone;

static double Clock(clockid_t id) {
    struct timespec ts;
    clock_gettime(id, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static void OnSignal(int sig) { g_Want = sig == SIGUSR1 ? 1 : 2; }

__attribute__((constructor)) static void Start(void) {
    signal(SIGUSR1, OnSignal);
    signal(SIGUSR2, OnSignal);
}

static void Write(const char* line) {
    const char* path = getenv("QM_PERF_OUT");
    FILE* f = path ? fopen(path, "a") : NULL;
    if (!f) return;
    fputs(line, f);
    fclose(f);
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static SwapFn real;
    if (!real) real = (SwapFn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    char line[256];
    if (!g_FirstDone) {
        g_FirstDone = 1;
        const char* t0 = getenv("QM_PERF_T0");
        snprintf(line, sizeof line, "first_frame %.4f\n", t0 ? Clock(CLOCK_REALTIME) - atof(t0) : -1.0);
        Write(line);
    }
    if (g_Measuring) g_Frames++;
    if (g_Want == 1 && !g_Measuring) {
        g_Want = 0;
        g_Measuring = 1;
        g_Frames = 0;
        g_Wall0 = Clock(CLOCK_MONOTONIC);
        g_Proc0 = Clock(CLOCK_PROCESS_CPUTIME_ID);
        g_Main0 = Clock(CLOCK_THREAD_CPUTIME_ID);
    } else if (g_Want == 2 && g_Measuring) {
        g_Want = 0;
        g_Measuring = 0;
        struct mallinfo2 mi = mallinfo2();
        snprintf(line, sizeof line, "window %ld %.4f %.4f %.4f %zu\n", g_Frames, Clock(CLOCK_MONOTONIC) - g_Wall0,
                 Clock(CLOCK_PROCESS_CPUTIME_ID) - g_Proc0, Clock(CLOCK_THREAD_CPUTIME_ID) - g_Main0,
                 mi.uordblks + mi.hblkhd);
        Write(line);
    }
}
