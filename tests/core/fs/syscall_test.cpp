// The system-call helpers: interrupted calls are retried, short reads and writes carried on.
#include "core/fs/syscall.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

using fs::sys::whole;

// An operation that answers with the results given, one per call, and records what it was
// asked.
struct Scripted {
    std::vector<ssize_t> results;  // -1: fails with the errno in errors
    std::vector<int> errors;
    std::vector<std::pair<std::size_t, off_t>> calls;  // bytes asked, offset

    ssize_t operator()(const char*, std::size_t count, off_t offset) {
        const std::size_t i = calls.size();
        calls.emplace_back(count, offset);
        if (results[i] < 0) {
            errno = errors[i];
        }
        return results[i];
    }
};

TEST(Whole, RetriesInterruptionsAndCarriesOnAfterShortCounts) {
    Scripted op{{-1, 3, -1, 2, 5}, {EINTR, 0, EINTR, 0, 0}, {}};
    const char data[10] = {};
    EXPECT_EQ(whole(std::ref(op), data, 10, 100), 10);
    const std::vector<std::pair<std::size_t, off_t>> asked = {
        {10, 100}, {10, 100}, {7, 103}, {7, 103}, {5, 105}};
    EXPECT_EQ(op.calls, asked);
}

TEST(Whole, StopsAtTheEndAndAtAnError) {
    Scripted ending{{4, 0}, {0, 0}, {}};
    char buffer[10];
    EXPECT_EQ(whole(std::ref(ending), buffer, 10), 4);
    Scripted failing{{4, -1}, {0, EIO}, {}};
    EXPECT_EQ(whole(std::ref(failing), buffer, 10), -1);
    EXPECT_EQ(errno, EIO);
}

std::atomic<int> signalsCaught{0};

// A read blocked on a pipe is interrupted by a signal whose handler does not restart it;
// readFull goes on and gets every byte, written in two pieces.
TEST(ReadFull, GoesOnAfterASignalAndShortReads) {
    struct sigaction interrupt {};
    interrupt.sa_handler = [](int) { ++signalsCaught; };
    sigemptyset(&interrupt.sa_mask);
    interrupt.sa_flags = 0;  // no SA_RESTART: the blocked read fails with EINTR
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR1, &interrupt, &before), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pthread_t reader = ::pthread_self();
    std::thread writer([&] {
        ::usleep(50'000);
        ::pthread_kill(reader, SIGUSR1);
        ::usleep(50'000);
        EXPECT_EQ(fs::sys::writeFull(ends[1], "ab", 2), 2);
        ::usleep(50'000);
        EXPECT_EQ(fs::sys::writeFull(ends[1], "cd", 2), 2);
    });
    char buffer[4] = {};
    const ssize_t n = fs::sys::readFull(ends[0], buffer, sizeof buffer);
    writer.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(signalsCaught.load(), 1);
}

}  // namespace
