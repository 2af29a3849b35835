/* Preloaded into the game (and into the peer) by tools/perf.sh; neither
 * program is changed.
 *
 * Counts presented frames (SDL_GL_SwapWindow, or SDL_RenderPresent for a
 * program that draws through SDL's renderer, whose own swap inside SDL
 * cannot be intercepted) and writes to the file named
 * by QM_PERF_OUT:
 *   first_frame <seconds>   wall time from QM_PERF_T0 (CLOCK_REALTIME,
 *                           taken by the script just before exec) to the
 *                           return of the first swap;
 *   first_visible <seconds> the same to the return of the first swap whose
 *                           picture is not all black (the back buffer is
 *                           read before each swap until one is found);
 * and, between SIGUSR1 (start) and SIGUSR2 (stop), one line
 *   window <frames> <wall s> <process cpu s> <main thread cpu s> <heap bytes>
 * measured at the swaps that follow each signal, so that the window holds
 * whole frames.
 *
 * With QM_PERF_FPS=N (N > 0) it also holds the program to at most N
 * presented frames a second: after each present it sleeps until the next
 * frame is due (a frame that came late starts the count again from its
 * own time, so no burst follows a slow frame). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Window SDL_Window;
typedef struct SDL_Renderer SDL_Renderer;
typedef void (*SwapFn)(SDL_Window*);
typedef void (*PresentFn)(SDL_Renderer*);
typedef int (*OutputSizeFn)(SDL_Renderer*, int*, int*);
typedef int (*RenderReadFn)(SDL_Renderer*, const void*, unsigned, void*, int);
typedef void* (*GetProcFn)(const char*);
typedef void (*GetSizeFn)(SDL_Window*, int*, int*);
typedef void (*GetIntFn)(unsigned, int*);
typedef void (*BindFn)(unsigned, unsigned);
typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);
typedef void (*PixelStoreFn)(unsigned, int);

static volatile sig_atomic_t g_Want; /* 1 start asked, 2 stop asked */
static int g_Measuring;
static long g_Frames;
static double g_Wall0, g_Proc0, g_Main0;
static int g_FirstDone;
static int g_VisibleDone;

static double Clock(clockid_t id) {
    struct timespec ts;
    clock_gettime(id, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

/* Sleeps after a present until 1/N s after the last frame's due time. */
static void Pace(void) {
    static double period = -1.0, due;
    if (period < 0.0) {
        const char* fps = getenv("QM_PERF_FPS");
        period = fps && atoi(fps) > 0 ? 1.0 / atoi(fps) : 0.0;
        due = Clock(CLOCK_MONOTONIC);
    }
    if (period == 0.0) return;
    const double now = Clock(CLOCK_MONOTONIC);
    due += period;
    if (due <= now) {
        due = now;
        return;
    }
    struct timespec ts;
    ts.tv_sec = (time_t)due;
    ts.tv_nsec = (long)((due - (double)ts.tv_sec) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL) == EINTR) {
    }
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

static void* Sym(const char* name) {
    static GetProcFn getProc;
    if (!getProc) getProc = (GetProcFn)dlsym(RTLD_DEFAULT, "SDL_GL_GetProcAddress");
    return getProc ? getProc(name) : NULL;
}

static int AnyLit(const unsigned char* px, size_t pixels, int r, int g, int b) {
    for (size_t i = 0; i < pixels; ++i)
        if (px[4 * i + r] > 8 || px[4 * i + g] > 8 || px[4 * i + b] > 8) return 1;
    return 0;
}

/* Whether the back buffer about to be shown has a pixel that is not black.
 * The window framebuffer is read with the caller's bindings put back. */
static int BackBufferShowsSomething(SDL_Window* window) {
    GetSizeFn getSize = (GetSizeFn)dlsym(RTLD_DEFAULT, "SDL_GL_GetDrawableSize");
    GetIntFn getInt = (GetIntFn)Sym("glGetIntegerv");
    BindFn bindFb = (BindFn)Sym("glBindFramebuffer");
    BindFn bindBuf = (BindFn)Sym("glBindBuffer");
    PixelStoreFn store = (PixelStoreFn)Sym("glPixelStorei");
    ReadPixelsFn read = (ReadPixelsFn)Sym("glReadPixels");
    if (!getSize || !getInt || !bindFb || !bindBuf || !store || !read) return 1;
    int w = 0, h = 0;
    getSize(window, &w, &h);
    if (w <= 0 || h <= 0) return 0;
    unsigned char* px = malloc((size_t)w * h * 4);
    if (!px) return 1;
    int readFb = 0, packBuf = 0, align = 4;
    getInt(0x8CAA /* GL_READ_FRAMEBUFFER_BINDING */, &readFb);
    getInt(0x88ED /* GL_PIXEL_PACK_BUFFER_BINDING */, &packBuf);
    getInt(0x0D05 /* GL_PACK_ALIGNMENT */, &align);
    bindFb(0x8CA8 /* GL_READ_FRAMEBUFFER */, 0);
    bindBuf(0x88EB /* GL_PIXEL_PACK_BUFFER */, 0);
    store(0x0D05, 1);
    read(0, 0, w, h, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, px);
    store(0x0D05, align);
    bindBuf(0x88EB, (unsigned)packBuf);
    bindFb(0x8CA8, (unsigned)readFb);
    int lit = AnyLit(px, (size_t)w * h, 0, 1, 2);
    free(px);
    return lit;
}

/* Whether the renderer's picture about to be shown has a pixel that is not
 * black (reading it makes the renderer draw what it has queued). */
static int RendererShowsSomething(SDL_Renderer* renderer) {
    OutputSizeFn size = (OutputSizeFn)dlsym(RTLD_DEFAULT, "SDL_GetRendererOutputSize");
    RenderReadFn read = (RenderReadFn)dlsym(RTLD_DEFAULT, "SDL_RenderReadPixels");
    int w = 0, h = 0;
    if (!size || !read || size(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return 1;
    unsigned char* px = malloc((size_t)w * h * 4);
    if (!px) return 1;
    int lit = read(renderer, NULL, 0x16362004u /* SDL_PIXELFORMAT_ARGB8888 */, px, w * 4) != 0 ||
              AnyLit(px, (size_t)w * h, 0, 1, 2);
    free(px);
    return lit;
}

/* The bookkeeping after each presented frame. */
static void Presented(int visible) {
    char line[256];
    if (visible) {
        g_VisibleDone = 1;
        const char* t0 = getenv("QM_PERF_T0");
        snprintf(line, sizeof line, "first_visible %.4f\n", t0 ? Clock(CLOCK_REALTIME) - atof(t0) : -1.0);
        Write(line);
    }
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

void SDL_GL_SwapWindow(SDL_Window* window) {
    static SwapFn real;
    if (!real) real = (SwapFn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    const int visible = !g_VisibleDone && BackBufferShowsSomething(window);
    real(window);
    Pace();
    Presented(visible);
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static PresentFn real;
    if (!real) real = (PresentFn)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    const int visible = !g_VisibleDone && RendererShowsSomething(renderer);
    real(renderer);
    Pace();
    Presented(visible);
}
