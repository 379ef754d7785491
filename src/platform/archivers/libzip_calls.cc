#include "platform/archivers/libzip_calls.h"

#include <dlfcn.h>

#include <string>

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
  // Bound as its calls are first made, as at a program's start; it stays loaded for the rest
  // of the run.
  void* library = dlopen(QUILLAR_LIBZIP_SONAME, RTLD_LAZY | RTLD_LOCAL);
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

}  // namespace

const LibzipCalls& Libzip() {
  // Loaded at the first call, once: a run that meets no ZIP archive never loads it.
  static const Loaded loaded = Load();
  if (!loaded.error.empty()) {
    throw Failure("cannot load " QUILLAR_LIBZIP_SONAME ": " + loaded.error);
  }
  return loaded.calls;
}

}  // namespace quillar
