/*
 * Ends the process, skipping exit handlers unless a sanitizer macro is defined.
 */
#include "platform/process/process_end.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quillar {

void EndProcess(int status) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  std::exit(status);
#else
  // _exit drops unflushed stdio output, so flush first.
  std::fflush(nullptr);
  _exit(status);
#endif
}

}  // namespace quillar
