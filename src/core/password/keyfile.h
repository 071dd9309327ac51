// The key file "key.mkf" in the program folder: reading the stored key at start-up and
// writing a new verifier when the password is set or changed.  What the key file's bytes
// mean is key_line.h's; the verifier is verifier.h's.  Plain C++ with OpenSSL's libcrypto.
#pragma once

#include "core/fs/locking.h"
#include "core/password/key_line.h"
#include "core/password/secret.h"
#include "core/password/verifier.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace password {

// What the key file says about the start-up password.
enum class KeyState {
    NoPassword,  // no key file, or one that says no password is set
    Stored,      // the first line holds a verifier, or the password itself
    Unreadable,  // a key file is there but cannot be read: nothing may open or replace it
    Damaged,     // a key file no password can open: see classifyKeyFileStart
};

struct StoredKey {
    KeyState state = KeyState::NoPassword;
    Secret line;          // Stored: the stored key (KeyLine::line)
    std::string message;  // Unreadable, Damaged: the error to show, naming the file
};

// Makes the program folder the current directory and, when the key file is a regular file
// there, replaces its contents with a verifier of the password under a fresh salt, and makes
// it owner-only (0600) when it is the user's own.  Returns the line written, or nothing when
// there is no key file (missingKeyFileMessage says so).  The write is fs::AtomicWriter's,
// which says what a failed one leaves.  Raises fs::FileError, or core::Failure when no salt
// could be drawn.
std::optional<Secret> writeKeyFile(const std::filesystem::path& programFolder,
                                   std::string_view password,
                                   std::uint64_t iterations = kIterations);

// The stored key, as the main window reads it at start-up and the entry window when it is
// made: makes the program folder
// the current directory, reads the first kKeyFileReadLimit bytes of the key file there and
// classifies them (classifyKeyFileStart).  Never raises: a key file that is not a regular
// file (a folder, a FIFO, a link to nothing), that cannot be read or that no password can
// open, or an empty program folder (none could be chosen), comes back as Unreadable or
// Damaged with its message, which says that the main window stays locked.  A key file that
// another copy of the program holds locked is waited for up to lockWait (os/locking.h).
StoredKey ReadKeyFile(const std::filesystem::path& programFolder,
                      std::chrono::milliseconds lockWait = fs::kLockWait);

// The message for setting or changing a password where there is no key file to keep it in.
std::string missingKeyFileMessage(const std::filesystem::path& programFolder);

}  // namespace password
