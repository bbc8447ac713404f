#pragma once
// The saved credential of one client home: the desktop keyring (libsecret, when the build has it and a
// Secret Service answers on the session bus), otherwise the file "<home>/credential" readable by the user
// only (mode 0600). Several clients in one process keep apart: the keyring entry is keyed by the home folder.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/credentials.h"

namespace kop::account {

enum class CredentialBackend { Auto, Keyring, File };

// "auto", "keyring", "file"; anything else reads as Auto.
CredentialBackend parseCredentialBackend(const std::string& text);

// A file store; the folder is created if missing.
std::unique_ptr<platform::CredentialStore> makeFileCredentialStore(const std::filesystem::path& homeDir);
// The keyring store, or null when the build has no libsecret or no Secret Service answers.
std::unique_ptr<platform::CredentialStore> makeKeyringCredentialStore(const std::filesystem::path& homeDir);
// The keyring in front of the file store of the same home: a secret left in the file (saved while no keyring
// answered) moves into the keyring, and erasing clears both, so a sign-out leaves no copy behind.
std::unique_ptr<platform::CredentialStore> keyringOverFile(std::unique_ptr<platform::CredentialStore> keyring,
                                                           std::unique_ptr<platform::CredentialStore> file);
// Kept in memory until the client ends: the store of clients on the embedded cloud, whose accounts end with
// the run too (a secret saved there must not replace the one kept for the real service).
std::unique_ptr<platform::CredentialStore> makeRunCredentialStore();
// Auto: the keyring when it answers, else the file. Keyring: the keyring, else the file (and a warning).
std::unique_ptr<platform::CredentialStore> makeCredentialStore(const std::filesystem::path& homeDir,
                                                               CredentialBackend backend);

}  // namespace kop::account
