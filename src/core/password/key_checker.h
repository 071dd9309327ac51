// Checking a typed password against the stored key on a thread of its own.  The key file
// states its verifier's iteration count, which may be raised to any 64-bit count: a check
// may take seconds, or far longer, and OpenSSL's derivation cannot be interrupted.  The
// caller goes on meanwhile and is told the answer, or drops the check and never hears of it.
// Plain C++ with OpenSSL's libcrypto.
#pragma once

#include "core/password/secret.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace password {

// What a check found: whether the password matches, or the error that ended it (a failed
// derivation, no memory).
struct CheckAnswer {
    bool matches = false;
    std::exception_ptr error;
};

// One worker thread, started with the first check, runs the checks one at a time in the order
// they were started (matchesStoredKey).  Its own copies of the typed password and the stored key
// are wiped as each check ends.
class KeyChecker {
  public:
    using Ticket = std::uint64_t;
    // Gets a check's answer on the worker thread, with the checker's lock held: it must be
    // quick and must not call the checker (it hands the answer on to the caller's own thread).
    using Reply = std::function<void(Ticket, const CheckAnswer&)>;

    KeyChecker();
    // Drops every check.  An idle worker is joined; one still deriving, which cannot be
    // interrupted, is left to finish alone and end: until it has, workersAlive() says so.
    ~KeyChecker();
    KeyChecker(const KeyChecker&) = delete;
    KeyChecker& operator=(const KeyChecker&) = delete;

    // Starts checking typed against storedKey; reply gets the answer unless the check is
    // dropped first.  Raises what starting the worker thread raises.
    Ticket start(Secret typed, Secret storedKey, Reply reply);
    // Drops a check: once this returns, its reply is neither running nor ever called.  A check
    // that has not begun is removed; one deriving goes on to its end, and its answer is lost.
    void drop(Ticket ticket);

    // How many worker threads of the process, of every checker, have not ended yet, those left
    // to finish alone included.  While one lives, the process must end with std::_Exit rather
    // than exit() or a return from main: the exit handlers (OpenSSL's clean-up among them)
    // would free what the derivation still uses.
    static int workersAlive();

    // For tests: a function each worker runs before each check, which may hold it there until
    // the test lets it go, or raise what then ends the check as its error.  An empty one (the
    // default) does nothing.
    static void setBeforeEachCheck(std::function<void()> hook);

  private:
    struct Shared;
    static void work(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

}  // namespace password
