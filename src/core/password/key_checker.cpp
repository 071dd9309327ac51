/*
 * Runs password checks on one background thread, away from the caller. start queues a job and
 * wakes the worker, which takes jobs from the front, derives with the lock released and replies
 * with it held. Checker and worker each hold a reference to the shared state, so a worker detached
 * in mid-derivation still has its mutex and queue after the checker is gone.
 */
#include "core/password/key_checker.h"

#include "core/crypto/libcrypto.h"
#include "core/password/key_line.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace password {
namespace {

std::atomic<int> liveWorkers{0};

std::mutex hookMutex;
std::function<void()> beforeEachCheck;  // guarded by hookMutex

void runHook() {
    // The copy lets the hook run with the lock released, so one that blocks does not hold up
    // setBeforeEachCheck or another checker's worker.
    std::function<void()> hook;
    {
        const std::lock_guard lock(hookMutex);
        hook = beforeEachCheck;
    }
    if (hook) {
        hook();
    }
}

}  // namespace

struct KeyChecker::Shared {
    struct Job {
        Ticket ticket = 0;
        Secret typed;
        Secret storedKey;
        Reply reply;
    };

    std::mutex mutex;
    std::condition_variable wake;
    // All guarded by mutex.
    std::deque<Job> waiting;
    Ticket lastTicket = 0;
    Ticket running = 0;  // the check deriving now; 0: none
    Reply runningReply;  // its reply; empty once dropped
    bool stopping = false;
};

// The worker thread: runs the checks until its checker goes.
void KeyChecker::work(std::shared_ptr<Shared> shared) {
    for (;;) {
        Shared::Job job;
        {
            std::unique_lock lock(shared->mutex);
            // The predicate is tested before sleeping, so a job queued before the worker got here
            // is found even though its notification has passed.
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->waiting.empty(); });
            if (shared->stopping) {
                break;
            }
            job = std::move(shared->waiting.front());
            shared->waiting.pop_front();
            shared->running = job.ticket;
            shared->runningReply = std::move(job.reply);
        }
        CheckAnswer answer;
        // An exception leaving a thread's function would call std::terminate, so whatever is
        // thrown here travels in the answer.
        try {
            runHook();
            answer.matches = matchesStoredKey(job.typed, job.storedKey);
        } catch (...) {
            answer.error = std::current_exception();
        }
        job.typed.clear();  // wipes the copies
        job.storedKey.clear();
        // Held through the reply, so a drop from another thread waits until the reply has
        // returned.
        const std::lock_guard lock(shared->mutex);
        if (shared->runningReply) {
            shared->runningReply(job.ticket, answer);
        }
        shared->runningReply = nullptr;
        shared->running = 0;
    }
    shared.reset();
    // OpenSSL's per-thread state goes now rather than in a destructor after this function.
    if (const crypto::LibCrypto* crypto = crypto::loadedLibCrypto()) {
        crypto->OPENSSL_thread_stop();
    }
    // Lowered last, so that the worker still counts as alive during OpenSSL's per-thread clean-up.
    --liveWorkers;
}

KeyChecker::KeyChecker() : shared_(std::make_shared<Shared>()) {}

KeyChecker::~KeyChecker() {
    bool deriving = false;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->waiting.clear();
        shared_->runningReply = nullptr;
        deriving = shared_->running != 0;
    }
    shared_->wake.notify_all();
    if (!worker_.joinable()) {
        return;
    }
    if (deriving) {
        worker_.detach();  // it ends by itself once its derivation is done
    } else {
        worker_.join();  // waiting, or between two checks: it ends at once
    }
}

KeyChecker::Ticket KeyChecker::start(Secret typed, Secret storedKey, Reply reply) {
    Ticket ticket = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        ticket = ++shared_->lastTicket;
        shared_->waiting.push_back(
            {ticket, std::move(typed), std::move(storedKey), std::move(reply)});
    }
    if (!worker_.joinable()) {
        // Counted before the thread exists, since a quick worker could otherwise lower the count
        // first; a failed start takes it back.
        ++liveWorkers;
        try {
            worker_ = std::thread(work, shared_);
        } catch (...) {
            --liveWorkers;
            // Otherwise the job would stay queued, and the worker of a later start would run it
            // and reply.
            drop(ticket);
            throw;
        }
    }
    shared_->wake.notify_one();
    return ticket;
}

void KeyChecker::drop(Ticket ticket) {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->running == ticket) {
        shared_->runningReply = nullptr;
    }
    std::erase_if(shared_->waiting, [&](const Shared::Job& job) { return job.ticket == ticket; });
}

int KeyChecker::workersAlive() {
    return liveWorkers.load();
}

void KeyChecker::setBeforeEachCheck(std::function<void()> hook) {
    const std::lock_guard lock(hookMutex);
    beforeEachCheck = std::move(hook);
}

}  // namespace password
