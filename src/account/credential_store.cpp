/*
 * Stores one secret string per client home, in a private file, in the desktop keyring, or in
 * memory for a single run. makeCredentialStore picks the backend: if the keyring answers it is
 * wrapped together with the file store, otherwise the file store is used alone. The wrapper moves
 * a secret left in the file into the keyring when it is built, and from then on reads only the
 * keyring. The keyring code is compiled only when KOP_HAVE_LIBSECRET is defined.
 */
#include "account/credential_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <spdlog/spdlog.h>

#ifdef KOP_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace kop::account {
namespace {

// Saves by writing a temporary file beside the real one and renaming it into place, so a failure
// before the rename leaves the previous secret as it was.
class FileCredentialStore final : public platform::CredentialStore {
 public:
  explicit FileCredentialStore(std::filesystem::path file) : file_(std::move(file)) {}

  bool save(const std::string& secret) override {
    std::error_code ec;
    // The error code is not examined: if the folder is still missing, the open below fails and
    // logs it.
    std::filesystem::create_directories(file_.parent_path(), ec);
    const auto temp = file_.string() + ".tmp";
    // Created 0600 from the start, so the secret is never readable by others, not even for a moment.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
      spdlog::warn("credential file {}: {}", temp, std::strerror(errno));
      return false;
    }
    // The mode given to open applies only to a newly created file. A temporary file left by an
    // interrupted save keeps its old mode, so it is set again before any secret bytes are written.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    std::size_t written = 0;
    while (ok && written < secret.size()) {
      // write may take fewer bytes than asked, so the loop continues from what was accepted. An
      // interrupted call is repeated; any other error, or zero bytes, ends the save.
      auto n = ::write(fd, secret.data() + written, secret.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        ok = false;
      else
        written += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so that after a crash the final name should not point
    // at contents that never reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even when an earlier
    // step failed.
    ok = (::close(fd) == 0) && ok;
    // On one file system rename replaces the target in a single step, so a reader finds either the
    // old secret or the new one, not a partial file.
    if (ok) ok = ::rename(temp.c_str(), file_.c_str()) == 0;
    if (!ok) {
      spdlog::warn("credential file {} could not be written: {}", file_.string(), std::strerror(errno));
      ::unlink(temp.c_str());
    }
    return ok;
  }

  std::optional<std::string> load() const override {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) return std::nullopt;
    // Any group or other permission bit is enough to refuse the file: 0600 is read, 0640 is not.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      // Someone widened the mode: the secret may have been read, so it is not used.
      spdlog::warn("credential file {} is readable by others; ignoring it", file_.string());
      return std::nullopt;
    }
    std::ifstream in(file_, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
  }

  bool erase() override {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
    // Removing a file that does not exist sets no error, so erasing twice succeeds both times.
    return !ec;
  }

  std::string kind() const override { return "file"; }

 private:
  std::filesystem::path file_;
};

// Uses the keyring for all reads and writes, and touches the file store only to empty it. Owns
// both stores, and both must be non-null.
class KeyringOverFile final : public platform::CredentialStore {
 public:
  KeyringOverFile(std::unique_ptr<platform::CredentialStore> keyring, std::unique_ptr<platform::CredentialStore> file)
      : keyring_(std::move(keyring)), file_(std::move(file)) {
    if (auto left = file_->load()) {
      // A secret already in the keyring wins, and the file's copy is dropped without being
      // compared. If the keyring is empty and refuses the save, the file is kept, so the move can
      // be tried again the next time this is built.
      if (keyring_->load() || keyring_->save(*left)) file_->erase();
    }
  }
  bool save(const std::string& secret) override {
    // On failure the file is left alone and nothing is written to it instead; the caller learns of
    // it through the result.
    if (!keyring_->save(secret)) return false;
    file_->erase();
    return true;
  }
  std::optional<std::string> load() const override { return keyring_->load(); }
  bool erase() override {
    // Run before the return expression so that a keyring failure does not skip the file: both are
    // attempted, and success needs both.
    const bool inKeyring = keyring_->erase();
    return file_->erase() && inKeyring;
  }
  std::string kind() const override { return keyring_->kind(); }

 private:
  std::unique_ptr<platform::CredentialStore> keyring_, file_;
};

#ifdef KOP_HAVE_LIBSECRET
// Static, so the same schema pointer stays valid for every call. The attribute list ends at the
// entry with a null name.
const SecretSchema* schema() {
  static const SecretSchema s = {"net.kopratu.Credential",
                                 SECRET_SCHEMA_NONE,
                                 {{"home", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// The attributes are passed as variable arguments, name then value, and the final nullptr ends the
// list; leaving it out would make libsecret read past the arguments.
class KeyringCredentialStore final : public platform::CredentialStore {
 public:
  explicit KeyringCredentialStore(std::string home) : home_(std::move(home)) {}

  bool save(const std::string& secret) override {
    GError* error = nullptr;
    bool ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Kopratu sign-in", secret.c_str(),
                                         nullptr, &error, "home", home_.c_str(), nullptr);
    // report() comes first because it also frees the error; with the operands swapped, a failed
    // store would skip it, leaking the error and losing the log line.
    return report(error, "store") && ok;
  }
  std::optional<std::string> load() const override {
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "home", home_.c_str(), nullptr);
    // A null value without an error means there is no entry for this home, which is not logged.
    if (!report(error, "lookup") || !value) return std::nullopt;
    // Copied first, because secret_password_free releases the buffer.
    std::string out(value);
    secret_password_free(value);
    return out;
  }
  bool erase() override {
    GError* error = nullptr;
    // The call's own result is ignored: it is false when nothing matched, and erasing an absent
    // entry counts as success here.
    secret_password_clear_sync(schema(), nullptr, &error, "home", home_.c_str(), nullptr);
    return report(error, "clear");
  }
  std::string kind() const override { return "keyring"; }

  // Whether a Secret Service answers at all.
  bool probe() const {
    // Finding no entry still proves that the service answered; only an error counts as failure. It
    // is freed without a log line, as the caller falls back quietly.
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "home", home_.c_str(), nullptr);
    if (value) secret_password_free(value);
    if (error) {
      g_error_free(error);
      return false;
    }
    return true;
  }

 private:
  // Takes over the error and frees it, so callers must not use it afterwards. True means there was
  // no error.
  static bool report(GError* error, const char* what) {
    if (!error) return true;
    spdlog::warn("keyring {} failed: {}", what, error->message);
    g_error_free(error);
    return false;
  }
  std::string home_;
};
#endif

}  // namespace

CredentialBackend parseCredentialBackend(const std::string& text) {
  if (text == "keyring") return CredentialBackend::Keyring;
  if (text == "file") return CredentialBackend::File;
  return CredentialBackend::Auto;
}

std::unique_ptr<platform::CredentialStore> makeFileCredentialStore(const std::filesystem::path& homeDir) {
  return std::make_unique<FileCredentialStore>(homeDir / "credential");
}

std::unique_ptr<platform::CredentialStore> makeKeyringCredentialStore(const std::filesystem::path& homeDir) {
#ifdef KOP_HAVE_LIBSECRET
  // Without a session bus there is no Secret Service; asking would only wait for a time-out.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) return nullptr;
  std::error_code ec;
  // The path becomes the entry's key, so it is normalised: "home/../home" and "home" should find
  // the same secret. If that fails, the path is used as given.
  auto home = std::filesystem::weakly_canonical(homeDir, ec);
  auto store = std::make_unique<KeyringCredentialStore>((ec ? homeDir : home).string());
  if (!store->probe()) return nullptr;
  return store;
#else
  (void)homeDir;
  return nullptr;
#endif
}

std::unique_ptr<platform::CredentialStore> keyringOverFile(std::unique_ptr<platform::CredentialStore> keyring,
                                                           std::unique_ptr<platform::CredentialStore> file) {
  return std::make_unique<KeyringOverFile>(std::move(keyring), std::move(file));
}

// Each call returns a separate, empty store, so a secret saved in one is not seen by another.
std::unique_ptr<platform::CredentialStore> makeRunCredentialStore() {
  class RunStore final : public platform::CredentialStore {
   public:
    bool save(const std::string& secret) override {
      secret_ = secret;
      return true;
    }
    std::optional<std::string> load() const override { return secret_; }
    bool erase() override {
      secret_.reset();
      return true;
    }
    std::string kind() const override { return "run"; }

   private:
    std::optional<std::string> secret_;
  };
  return std::make_unique<RunStore>();
}

std::unique_ptr<platform::CredentialStore> makeCredentialStore(const std::filesystem::path& homeDir,
                                                               CredentialBackend backend) {
  // File skips the keyring entirely, so a secret already held there is neither read nor erased.
  if (backend != CredentialBackend::File) {
    if (auto keyring = makeKeyringCredentialStore(homeDir))
      return keyringOverFile(std::move(keyring), makeFileCredentialStore(homeDir));
    if (backend == CredentialBackend::Keyring)
      spdlog::warn("no Secret Service answers; the saved credential goes to a private file instead");
  }
  return makeFileCredentialStore(homeDir);
}

}  // namespace kop::account
