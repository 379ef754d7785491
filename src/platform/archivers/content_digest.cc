#include "platform/archivers/content_digest.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "platform/archivers/file_stamp.h"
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
      FileIdentityOf(before) != identity) {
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
  if (total != identity.size || ::fstat(fd.get(), &after) != 0 ||
      FileIdentityOf(after) != identity) {
    return std::nullopt;
  }
  return Final(context.get());
}

StreamedSha256::StreamedSha256(const Sha256Hasher& hasher, int fd, const struct stat& read_from,
                               const ReadStart& started)
    : fd_(fd), read_from_(read_from), started_(started) {
  // A digest that cannot be made is none: the record's identity then reads the file itself,
  // and says so there if libcrypto fails again.
  try {
    context_ = NewContext(hasher.Algorithm()).release();
  } catch (const Failure&) {
    context_ = nullptr;
  }
}

StreamedSha256::~StreamedSha256() { EVP_MD_CTX_free(context_); }

void StreamedSha256::Hash(std::string_view bytes) {
  if (context_ == nullptr) return;
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) {
    Fail();
    return;
  }
  hashed_ += bytes.size();
}

void StreamedSha256::Read(std::uint64_t offset, std::string_view bytes) {
  if (context_ == nullptr || bytes.empty()) return;
  const std::uint64_t end = offset + bytes.size();
  // Past the size it had: the file grew while it was read, and is not the file of the stamp.
  if (end > static_cast<std::uint64_t>(read_from_.st_size)) {
    Fail();
    return;
  }
  if (offset > hashed_) {
    // A reader that goes on in order has passed over what lies before (a member it does not
    // read, headers it read while it looked here and there): that is read now. One that
    // looks here and there comes back for it: this piece waits for it, or is read again at
    // the end.
    if (!reads_in_order_) {
      Keep(offset, bytes);
      return;
    }
    if (!ReadUpTo(offset)) return;
  }
  if (end > hashed_) {
    Hash(bytes.substr(static_cast<std::size_t>(hashed_ - offset)));
    HashKeptPieces();
  }
}

void StreamedSha256::Keep(std::uint64_t offset, std::string_view bytes) {
  const std::uint64_t end = offset + bytes.size();
  const auto next = ahead_.upper_bound(offset);
  try {
    if (next != ahead_.begin()) {
      const auto before = std::prev(next);
      std::string& kept = before->second;
      const std::uint64_t kept_end = before->first + kept.size();
      if (kept_end >= end) return;  // kept already
      // A piece that goes on from a kept one (a directory read entry by entry) joins it.
      if (kept_end == offset || before->first == offset) {
        const std::size_t more = static_cast<std::size_t>(end - kept_end);
        if (ahead_bytes_ + more > kMostAheadBytes) return;
        kept.append(bytes.substr(bytes.size() - more));
        ahead_bytes_ += more;
        return;
      }
    }
    if (ahead_bytes_ + bytes.size() + kPieceCost > kMostAheadBytes) return;
    ahead_.emplace_hint(next, offset, std::string(bytes));
    ahead_bytes_ += bytes.size() + kPieceCost;
  } catch (const std::bad_alloc&) {
    // Not kept: read again at the end.
  }
}

void StreamedSha256::Fail() {
  EVP_MD_CTX_free(context_);
  context_ = nullptr;
}

bool StreamedSha256::ReadUpTo(std::uint64_t until) {
  HashKeptPieces();
  while (context_ != nullptr && hashed_ < until) {
    if (!buffer_) buffer_.reset(new (std::nothrow) char[kReadPiece]);
    if (!buffer_) {
      Fail();
      break;
    }
    // Up to the next piece kept.
    const std::uint64_t to = ahead_.empty() ? until : std::min(until, ahead_.begin()->first);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(to - hashed_, kReadPiece));
    const ssize_t got = ::pread(fd_, buffer_.get(), want, static_cast<off_t>(hashed_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      Fail();  // cut short, or unreadable
      break;
    }
    Hash(std::string_view(buffer_.get(), static_cast<std::size_t>(got)));
    HashKeptPieces();
  }
  return context_ != nullptr;
}

void StreamedSha256::HashKeptPieces() {
  while (!ahead_.empty() && ahead_.begin()->first <= hashed_) {
    const auto piece = ahead_.begin();
    const std::uint64_t end = piece->first + piece->second.size();
    if (end > hashed_) {
      Hash(
          std::string_view(piece->second).substr(static_cast<std::size_t>(hashed_ - piece->first)));
    }
    ahead_bytes_ -= piece->second.size() + kPieceCost;
    ahead_.erase(piece);
  }
}

std::optional<Sha256> StreamedSha256::Finish() {
  if (context_ == nullptr || !StampSettled(read_from_, started_) ||
      !ReadUpTo(static_cast<std::uint64_t>(read_from_.st_size))) {
    return std::nullopt;
  }

  // A file written while it was read tells no bytes of the stamp taken.
  struct stat now {};
  if (context_ == nullptr || ::fstat(fd_, &now) != 0 || !SameFileStamp(now, read_from_)) {
    return std::nullopt;
  }
  std::optional<Sha256> digest;
  try {
    digest = Final(context_);
  } catch (const Failure&) {
    digest.reset();
  }
  Fail();
  return digest;
}

}  // namespace quillar
