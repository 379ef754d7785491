#pragma once

#include <zip.h>

namespace quillar {

/// The calls of libzip this program makes. The library is loaded when the first ZIP archive
/// is read, not before the program starts: with what it needs, it takes a millisecond or
/// more to load and bind, which a run over ARJ archives alone never needs.
struct LibzipCalls {
  decltype(&::zip_compression_method_supported) compression_method_supported;
  decltype(&::zip_discard) discard;
  decltype(&::zip_error_code_zip) error_code_zip;
  decltype(&::zip_error_fini) error_fini;
  decltype(&::zip_error_init) error_init;
  decltype(&::zip_error_init_with_code) error_init_with_code;
  decltype(&::zip_error_strerror) error_strerror;
  decltype(&::zip_fclose) fclose;
  decltype(&::zip_file_get_external_attributes) file_get_external_attributes;
  decltype(&::zip_file_strerror) file_strerror;
  decltype(&::zip_fopen_index) fopen_index;
  decltype(&::zip_fread) fread;
  decltype(&::zip_get_num_entries) get_num_entries;
  decltype(&::zip_open) open;
  decltype(&::zip_open_from_source) open_from_source;
  decltype(&::zip_source_buffer_create) source_buffer_create;
  decltype(&::zip_source_free) source_free;
  decltype(&::zip_stat_index) stat_index;
  decltype(&::zip_stat_init) stat_init;
  decltype(&::zip_strerror) strerror;
};

/// The calls, libzip loaded at the first use. Throws `Failure` when the library or one of its
/// calls cannot be found.
const LibzipCalls& Libzip();

}  // namespace quillar
