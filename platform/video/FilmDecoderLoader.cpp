// Loads the film decoder plugin the first time a film is opened, so that
// FFmpeg and its libraries stay out of the process until then. The plugin
// is looked for beside the executable (where an installed game keeps it),
// then at the place the build wrote it (the game and the tests run from the
// build tree). When it cannot be loaded, films fail to open with
// VFW_E_CANNOT_LOAD_SOURCE_FILTER, whose description then says why, and are
// not shown, as a missing film is not.
#include <dlfcn.h>
#include <unistd.h>
#include <cstdio>
#include "platform/audio/DShow.h"
#include "platform/system/DXErr.h"
#include "platform/video/FilmDecoder.h"

#ifndef QM_FILM_PLUGIN_PATH
#error "QM_FILM_PLUGIN_PATH names the plugin as the build made it"
#endif

namespace {

// The description is completed with the reason once a load has failed.
char g_Reason[1024] = "The source filter for this file could not be loaded.";
DXErrorInfo g_LoaderErrors[] = {
    {VFW_E_CANNOT_LOAD_SOURCE_FILTER, "VFW_E_CANNOT_LOAD_SOURCE_FILTER", g_Reason},
};
const DXErrorRegistrar g_LoaderErrorRegistrar(g_LoaderErrors);

std::vector<std::string> g_Paths;  // set by tests; empty: the usual places
bool g_Tried = false;
const FilmDecoderApi* g_Decoder = nullptr;

std::string ExecutableDir() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, (size_t)n);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::vector<std::string> Candidates() {
    if (!g_Paths.empty()) return g_Paths;
    std::string built = QM_FILM_PLUGIN_PATH;
    size_t slash = built.rfind('/');
    std::string beside = ExecutableDir() + "/" + (slash == std::string::npos ? built : built.substr(slash + 1));
    return {beside, built};
}

// The decoder from the first candidate that loads and has one; the reasons
// the others failed go into the error description.
const FilmDecoderApi* Load() {
    std::string reasons;
    for (const std::string& path : Candidates()) {
        void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!plugin) {
            const char* why = dlerror();
            reasons += std::string(reasons.empty() ? "" : "; ") + (why ? why : path.c_str());
            continue;
        }
        auto entry = reinterpret_cast<FilmDecoderEntryFn>(dlsym(plugin, kFilmDecoderEntry));
        if (const FilmDecoderApi* decoder = entry ? entry() : nullptr) return decoder;
        reasons += std::string(reasons.empty() ? "" : "; ") + path + ": no film decoder in it";
        dlclose(plugin);
    }
    std::snprintf(g_Reason, sizeof g_Reason, "The source filter for this file could not be loaded: %s.",
                  reasons.c_str());
    return nullptr;
}

}  // namespace

const FilmDecoderApi* PlatformFilmDecoder() {
    if (!g_Tried) {
        g_Tried = true;
        g_Decoder = Load();
    }
    return g_Decoder;
}

void PlatformSetFilmDecoderPaths(const std::vector<std::string>& paths) {
    g_Paths = paths;
    g_Tried = false;
    g_Decoder = nullptr;
}
