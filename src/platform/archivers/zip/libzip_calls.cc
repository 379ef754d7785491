#include "platform/archivers/zip/libzip_calls.h"

#include <dlfcn.h>

#include <string>

#include "platform/interfaces/failure.h"

#ifndef QUILLAR_LIBZIP_SONAME
#define QUILLAR_LIBZIP_SONAME "libzip.so.4"
#endif

namespace quillar {
namespace {

struct Loaded {
  LibzipCalls calls{};
  std::string error;  // empty when every call was found
};

template <typename Call>
bool Find(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

Loaded Load() {
  Loaded loaded;
  // Bound as its calls are first made, as at a program's start; it stays loaded for the rest
  // of the run.
  void* library = dlopen(QUILLAR_LIBZIP_SONAME, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    loaded.error = error != nullptr ? error : "not found";
    return loaded;
  }
  LibzipCalls& calls = loaded.calls;
  bool all = true;
#define QUILLAR_LIBZIP_FIND(name) all = all && Find(library, "zip_" #name, calls.name);
  QUILLAR_LIBZIP_CALLS(QUILLAR_LIBZIP_FIND)
#undef QUILLAR_LIBZIP_FIND
  if (!all) {
    const char* error = dlerror();
    loaded.error = error != nullptr ? error : "a call is missing";
  }
  return loaded;
}

}  // namespace

const LibzipCalls& Libzip() {
  // Loaded at the first call, once: a run that meets no ZIP archive never loads it.
  static const Loaded loaded = Load();
  // Without it no ZIP archive can be tested: the run ends, no archive is filed as bad.
  if (!loaded.error.empty()) {
    throw Failure("cannot load " QUILLAR_LIBZIP_SONAME ": " + loaded.error,
                  FailureKind::kExhausted);
  }
  return loaded.calls;
}

}  // namespace quillar
