#include "platform/archivers/libzip_calls.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <future>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/failure.h"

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
  // Bound at once, on the loading thread; it stays loaded for the rest of the run.
  void* library = dlopen(QUILLAR_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    loaded.error = error != nullptr ? error : "not found";
    return loaded;
  }
  LibzipCalls& c = loaded.calls;
  const bool all =
      Find(library, "zip_compression_method_supported", c.compression_method_supported) &&
      Find(library, "zip_discard", c.discard) &&
      Find(library, "zip_error_code_zip", c.error_code_zip) &&
      Find(library, "zip_error_fini", c.error_fini) &&
      Find(library, "zip_error_init", c.error_init) &&
      Find(library, "zip_error_init_with_code", c.error_init_with_code) &&
      Find(library, "zip_error_strerror", c.error_strerror) &&
      Find(library, "zip_fclose", c.fclose) &&
      Find(library, "zip_file_get_external_attributes", c.file_get_external_attributes) &&
      Find(library, "zip_file_strerror", c.file_strerror) &&
      Find(library, "zip_fopen_index", c.fopen_index) && Find(library, "zip_fread", c.fread) &&
      Find(library, "zip_get_num_entries", c.get_num_entries) &&
      Find(library, "zip_open", c.open) &&
      Find(library, "zip_open_from_source", c.open_from_source) &&
      Find(library, "zip_source_buffer_create", c.source_buffer_create) &&
      Find(library, "zip_source_free", c.source_free) &&
      Find(library, "zip_stat_index", c.stat_index) &&
      Find(library, "zip_stat_init", c.stat_init) && Find(library, "zip_strerror", c.strerror);
  if (!all) {
    const char* error = dlerror();
    loaded.error = error != nullptr ? error : "a call is missing";
  }
  return loaded;
}

std::once_flag started;
std::shared_future<Loaded> loading;
std::atomic<const LibzipCalls*> ready{nullptr};

void Start() {
  std::call_once(started, [] {
    // The loading thread takes no stop signal: the main thread alone decides what one ends.
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    try {
      loading = std::async(std::launch::async, Load).share();
    } catch (const std::system_error&) {
      // No thread to be had: loaded here and now.
      std::promise<Loaded> here;
      here.set_value(Load());
      loading = here.get_future().share();
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  });
}

}  // namespace

void PreloadLibzip() { Start(); }

const LibzipCalls& Libzip() {
  if (const LibzipCalls* calls = ready.load(std::memory_order_acquire)) return *calls;
  Start();
  const Loaded& loaded = loading.get();
  if (!loaded.error.empty()) {
    throw Failure("cannot load " QUILLAR_LIBZIP_SONAME ": " + loaded.error);
  }
  ready.store(&loaded.calls, std::memory_order_release);
  return loaded.calls;
}

}  // namespace quillar
