/* Preloaded into the game by the end-to-end test: every presented frame
 * (SDL_GL_SwapWindow) is written to the file named by QM_SWAP_LOG as one
 * line: the seconds since the library was loaded and the colours of nine
 * sample points of the back buffer just before the swap. The game itself
 * is not changed and reads no environment. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Window SDL_Window;
typedef void (*SwapFn)(SDL_Window*);
typedef void* (*ProcFn)(const char*);
typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);
typedef void (*GetSizeFn)(SDL_Window*, int*, int*);

static FILE* g_Log;
static double g_Start;
static ReadPixelsFn g_ReadPixels;
static GetSizeFn g_GetSize;

static double Now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

__attribute__((constructor)) static void Start(void) {
    g_Start = Now();
    const char* path = getenv("QM_SWAP_LOG");
    if (path) g_Log = fopen(path, "w");
}

__attribute__((destructor)) static void Stop(void) {
    if (g_Log) fclose(g_Log);
    g_Log = NULL;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static SwapFn real;
    if (!real) real = (SwapFn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (g_Log) {
        if (!g_ReadPixels) {
            ProcFn proc = (ProcFn)dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress");
            if (proc) g_ReadPixels = (ReadPixelsFn)proc("glReadPixels");
            g_GetSize = (GetSizeFn)dlsym(RTLD_NEXT, "SDL_GL_GetDrawableSize");
        }
        fprintf(g_Log, "%.6f", Now() - g_Start);
        int w = 0, h = 0;
        if (g_GetSize) g_GetSize(window, &w, &h);
        for (int j = 1; j <= 3 && g_ReadPixels && w > 0 && h > 0; ++j) {
            for (int i = 1; i <= 3; ++i) {
                uint8_t rgba[4] = {0, 0, 0, 0};
                /* GL_RGBA, GL_UNSIGNED_BYTE; rows counted from the bottom. */
                g_ReadPixels(w * i / 4, h - h * j / 4, 1, 1, 0x1908, 0x1401, rgba);
                fprintf(g_Log, " %u,%u,%u", rgba[0], rgba[1], rgba[2]);
            }
        }
        fputc('\n', g_Log);
        fflush(g_Log);
    }
    if (real) real(window);
}
