#include "sync_aside.h"

#include "console/console.h"
#include "folder_io.h"

#include <condition_variable>
#include <csignal>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

namespace store {

namespace {

// Every signal is the desk's main thread's to take, as its waits are what a signal cuts short.
class CSignalsBlocked {
public:
    CSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
    }
    ~CSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    CSignalsBlocked(const CSignalsBlocked&) = delete;
    CSignalsBlocked& operator=(const CSignalsBlocked&) = delete;

private:
    sigset_t before{};
};

void finish(CFileDescriptor& folder, CFileDescriptor& replaced) {
    replaced = {};
    // Once renamed, the new file is what every read finds: a folder that cannot be synced is no
    // reason to show the clerk the old one.
    static_cast<void>(folder.isOpen() ? syncDescriptor(folder.get()) : syncFolder());
    folder = {};
}

// One thread for the run, made at the first commit, so a commit pays no thread's making: it
// takes one end of a commit at a time.
class CSyncWorker {
public:
    static CSyncWorker* instance() {
        static CSyncWorker worker;
        return worker.started ? &worker : nullptr;
    }

    // Waits for the end it holds, then takes this one.
    void take(CFileDescriptor folder, CFileDescriptor replaced) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !busy; });
        heldFolder = std::move(folder);
        heldReplaced = std::move(replaced);
        busy = true;
        changed.notify_all();
    }

    void waitUntilDone() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !busy; });
    }

private:
    CSyncWorker() {
        try {
            const CSignalsBlocked blocked;
            thread = std::jthread([this](const std::stop_token& stop) { run(stop); });
            started = true;
        } catch (const std::exception&) {
            started = false;
        }
    }

    void run(const std::stop_token& stop) {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, stop, [this] { return busy; });
            if (!busy) {
                return;
            }
            lock.unlock();
            finish(heldFolder, heldReplaced);
            lock.lock();
            busy = false;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable_any changed;
    bool busy = false;
    CFileDescriptor heldFolder;
    CFileDescriptor heldReplaced;
    bool started = false;
    // Last, so it is stopped and joined before the rest goes.
    std::jthread thread;
};

} // namespace

void syncAside(CFileDescriptor folder, CFileDescriptor replaced) {
    CSyncWorker* const worker = CSyncWorker::instance();
    if (worker == nullptr) {
        finish(folder, replaced);
        return;
    }
    worker->take(std::move(folder), std::move(replaced));
    console::finishBeforeShowing([worker] { worker->waitUntilDone(); });
}

} // namespace store
