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

// What the thread makes, in order: first, which a caller may wait for and which answers whether
// it went well; only then next, which a caller may wait for too; then the closes of what it holds,
// then afterwards.
struct AsideJob {
    std::function<bool()> first;
    std::function<void()> next;
    std::vector<CFileDescriptor> closedAfter;
    std::function<void()> afterwards;
};

void runNext(AsideJob& job, bool firstWentWell) {
    if (firstWentWell && job.next) {
        job.next();
    }
}

void runRest(AsideJob& job) {
    job.closedAfter.clear();
    if (job.afterwards) {
        job.afterwards();
    }
}

void runHere(AsideJob& job) {
    runNext(job, job.first());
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

    // Until its next part is done, or known not to be made.
    void waitForNext(std::uint64_t job) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this, job] { return nextDone >= job; });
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
            const bool wentWell = job.first();
            lock.lock();
            firstDone = taken;
            changed.notify_all();
            lock.unlock();
            runNext(job, wentWell);
            lock.lock();
            nextDone = taken;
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
    std::uint64_t nextDone = 0;
    AsideJob held;
    bool started = false;
    // Last, so it is stopped and joined before the rest goes.
    std::jthread thread;
};

// Hands the job to the thread, or makes it here where no thread can be had: answers its number
// on the thread, or 0 once it is made here.
std::uint64_t handOver(AsideJob job, SyncThread which) {
    CSyncWorker* const worker = CSyncWorker::instance(which);
    if (worker == nullptr) {
        runHere(job);
        return 0;
    }
    return worker->take(std::move(job));
}

void waitForFirstOf(std::uint64_t job, SyncThread which) {
    if (job != 0) {
        CSyncWorker::instance(which)->waitForFirst(job);
    }
}

} // namespace

CSyncUnderWay::CSyncUnderWay(int descriptor, SyncThread which) : thread(which) {
    AsideJob sync;
    sync.first = [descriptor, this] {
        outcome = fsync(descriptor) == 0 ? FileProblem{} : FileProblem::fromErrno(errno);
        return true;
    };
    job = handOver(std::move(sync), thread);
}

CSyncUnderWay::~CSyncUnderWay() {
    waitForFirstOf(job, thread);
}

FileProblem CSyncUnderWay::wait() const {
    waitForFirstOf(job, thread);
    return outcome;
}

CPlacingUnderWay::CPlacingUnderWay(std::function<FileProblem()> place, CFileDescriptor folder,
                                   CFileDescriptor replaced, std::function<void()> afterwards) {
    AsideJob placing;
    placing.first = [this, place = std::move(place)] {
        outcome = place();
        return !outcome;
    };
    placing.next = [descriptor = folder.get()] {
        static_cast<void>(descriptor >= 0 ? syncDescriptor(descriptor) : syncFolder());
    };
    placing.closedAfter.push_back(std::move(folder));
    placing.closedAfter.push_back(std::move(replaced));
    placing.afterwards = std::move(afterwards);
    job = handOver(std::move(placing), SyncThread::first);
}

CPlacingUnderWay::~CPlacingUnderWay() {
    waitForFirstOf(job, SyncThread::first);
}

FileProblem CPlacingUnderWay::wait() const {
    waitForFirstOf(job, SyncThread::first);
    return outcome;
}

void CPlacingUnderWay::holdScreenForFolderSync() const {
    if (job != 0) {
        console::finishBeforeShowing(
            [number = job] { CSyncWorker::instance(SyncThread::first)->waitForNext(number); });
    }
}

} // namespace store
