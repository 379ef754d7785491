#include "platform/archivers/content_digest.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/dos/file_times.h"
#include "platform/interfaces/failure.h"
#include "platform/process/fd.h"
#include "platform/process/signals_blocked.h"

namespace quillar {
namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

Context NewContext(const EVP_MD* algorithm) {
  Context context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex2(context.get(), algorithm, nullptr) != 1) {
    throw Failure("cannot compute a SHA-256: libcrypto failed");
  }
  return context;
}

void Update(EVP_MD_CTX* context, const void* bytes, std::size_t size) {
  if (EVP_DigestUpdate(context, bytes, size) != 1) {
    throw Failure("cannot compute a SHA-256: libcrypto failed");
  }
}

Sha256 Final(EVP_MD_CTX* context) {
  Sha256 digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != digest.size()) {
    throw Failure("cannot compute a SHA-256: libcrypto failed");
  }
  return digest;
}

bool SameIdentity(const struct stat& st, const FileIdentity& identity) {
  return static_cast<std::uint64_t>(st.st_dev) == identity.device &&
         static_cast<std::uint64_t>(st.st_ino) == identity.inode &&
         static_cast<std::uint64_t>(st.st_size) == identity.size &&
         Nanoseconds(st.st_mtim) == identity.modified_ns;
}

}  // namespace

Sha256Hasher::~Sha256Hasher() {
  if (prefetch_.joinable()) prefetch_.join();
  EVP_MD_free(algorithm_);
}

// libcrypto's configuration file is not read: it chooses providers for keys and protocols,
// and reading it took longer than hashing a run's first archives.
void Sha256Hasher::LookUp() const {
  std::call_once(looked_up_, [this] {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    algorithm_ = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  });
}

const EVP_MD* Sha256Hasher::Algorithm() const {
  LookUp();
  if (algorithm_ == nullptr) throw Failure("cannot compute a SHA-256: libcrypto has none");
  return algorithm_;
}

// The lookup takes about half a millisecond, most of it libcrypto's start: a run that wants
// digests asks for them well before its first record.
void Sha256Hasher::Prefetch() {
  if (prefetch_.joinable()) return;
  // The thread takes no stop signal: the main thread alone decides what a signal ends.
  const SignalsBlocked blocked;
  try {
    prefetch_ = std::thread([this] { LookUp(); });
  } catch (const std::exception&) {
    // No thread: the first digest looks it up.
  }
}

Sha256 Sha256Of(std::string_view bytes) { return Sha256Hasher().Of(bytes); }

Sha256 Sha256Hasher::Of(std::string_view bytes) const {
  const Context context = NewContext(Algorithm());
  Update(context.get(), bytes.data(), bytes.size());
  return Final(context.get());
}

std::optional<Sha256> Sha256Hasher::OfFile(const std::filesystem::path& path,
                                           const FileIdentity& identity) const {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat before {};
  if (!fd.valid() || ::fstat(fd.get(), &before) != 0 || !S_ISREG(before.st_mode) ||
      !SameIdentity(before, identity)) {
    return std::nullopt;
  }
  const Context context = NewContext(Algorithm());
  std::vector<char> buffer(std::size_t{1} << 20);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    Update(context.get(), buffer.data(), static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
  }
  // A file written while it was read tells no bytes of the identity taken.
  struct stat after {};
  if (total != identity.size || ::fstat(fd.get(), &after) != 0 || !SameIdentity(after, identity)) {
    return std::nullopt;
  }
  return Final(context.get());
}

}  // namespace quillar
