#pragma once

#include <zip.h>

namespace quillar {

// The calls by their names less "zip_", listed once for the table below and its loading.
#define QUILLAR_LIBZIP_CALLS(CALL)   \
  CALL(compression_method_supported) \
  CALL(discard)                      \
  CALL(error_code_zip)               \
  CALL(error_fini)                   \
  CALL(error_init)                   \
  CALL(error_init_with_code)         \
  CALL(error_set)                    \
  CALL(error_strerror)               \
  CALL(error_to_data)                \
  CALL(fclose)                       \
  CALL(file_get_external_attributes) \
  CALL(file_strerror)                \
  CALL(fopen_index)                  \
  CALL(fread)                        \
  CALL(get_num_entries)              \
  CALL(open)                         \
  CALL(open_from_source)             \
  CALL(source_buffer_create)         \
  CALL(source_free)                  \
  CALL(source_function_create)       \
  CALL(stat_index)                   \
  CALL(stat_init)                    \
  CALL(strerror)

/// The calls of libzip this program makes. The library is loaded when the first ZIP archive
/// is read, not before the program starts: with what it needs, it takes a millisecond or
/// more to load and bind, which a run over ARJ archives alone never needs.
struct LibzipCalls {
#define QUILLAR_LIBZIP_FIELD(name) decltype(&::zip_##name) name = nullptr;
  QUILLAR_LIBZIP_CALLS(QUILLAR_LIBZIP_FIELD)
#undef QUILLAR_LIBZIP_FIELD
};

/// The calls, libzip loaded at the first use. Throws `Failure` when the library or one of its
/// calls cannot be found.
const LibzipCalls& Libzip();

}  // namespace quillar
