#include "sync_aside.h"

#include "console/console.h"
#include "folder_io.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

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

// What the thread makes: first, which a caller may wait for, then the closes of what it holds,
// then afterwards.
struct AsideJob {
    std::function<void()> first;
    std::vector<CFileDescriptor> closedAfter;
    std::function<void()> afterwards;
};

void runRest(AsideJob& job) {
    job.closedAfter.clear();
    if (job.afterwards) {
        job.afterwards();
    }
}

void runHere(AsideJob& job) {
    job.first();
    runRest(job);
}

// Two threads for the run, each made at its first job, so a commit pays no thread's making; each
// takes one job at a time. Two syncs of a commit run at once, one on each.
class CSyncWorker {
public:
    static CSyncWorker* instance(SyncThread which) {
        static CSyncWorker first;
        if (which == SyncThread::first) {
            return first.started ? &first : nullptr;
        }
        static CSyncWorker second;
        return second.started ? &second : nullptr;
    }

    // Waits for the job it holds to end, then takes this one; answers its number.
    std::uint64_t take(AsideJob job) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !busy; });
        held = std::move(job);
        busy = true;
        ++taken;
        changed.notify_all();
        return taken;
    }

    // Until the first part of that job is done.
    void waitForFirst(std::uint64_t job) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this, job] { return firstDone >= job; });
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
            AsideJob job = std::move(held);
            lock.unlock();
            job.first();
            lock.lock();
            firstDone = taken;
            changed.notify_all();
            lock.unlock();
            runRest(job);
            lock.lock();
            busy = false;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable_any changed;
    bool busy = false;
    std::uint64_t taken = 0;
    std::uint64_t firstDone = 0;
    AsideJob held;
    bool started = false;
    // Last, so it is stopped and joined before the rest goes.
    std::jthread thread;
};

} // namespace

void syncAside(CFileDescriptor folder, CFileDescriptor replaced, std::function<void()> afterwards) {
    // Once renamed, the new file is what every read finds: a folder that cannot be synced is no
    // reason to show the clerk the old one.
    AsideJob job;
    job.first = [descriptor = folder.get()] {
        static_cast<void>(descriptor >= 0 ? syncDescriptor(descriptor) : syncFolder());
    };
    job.closedAfter.push_back(std::move(folder));
    job.closedAfter.push_back(std::move(replaced));
    job.afterwards = std::move(afterwards);
    CSyncWorker* const worker = CSyncWorker::instance(SyncThread::first);
    if (worker == nullptr) {
        runHere(job);
        return;
    }
    const std::uint64_t number = worker->take(std::move(job));
    console::finishBeforeShowing([worker, number] { worker->waitForFirst(number); });
}

CSyncUnderWay::CSyncUnderWay(int descriptor, SyncThread which,
                             std::function<FileProblem()> onceSynced)
    : thread(which) {
    AsideJob sync;
    sync.first = [descriptor, this, onceSynced = std::move(onceSynced)] {
        outcome = fsync(descriptor) == 0 ? FileProblem{} : FileProblem::fromErrno(errno);
        if (!outcome && onceSynced) {
            outcome = onceSynced();
        }
    };
    CSyncWorker* const worker = CSyncWorker::instance(thread);
    if (worker == nullptr) {
        runHere(sync);
        waited = true;
        return;
    }
    job = worker->take(std::move(sync));
}

CSyncUnderWay::~CSyncUnderWay() {
    static_cast<void>(wait());
}

FileProblem CSyncUnderWay::wait() {
    if (!waited) {
        CSyncWorker::instance(thread)->waitForFirst(job);
        waited = true;
    }
    return outcome;
}

} // namespace store
