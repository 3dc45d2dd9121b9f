/*
 * Runs queued jobs on a pool of worker threads and sends their outcomes back through a message
 * queue. Add takes jobs from any thread under lock_ and wakes one waiting worker. Each worker
 * loops in Work until Stop sets quit_ and the job list is empty. Results go to the queue given at
 * construction, or to the process-wide MsgSys when none was given.
 */
#include "framework/runtime/loop/fun_sys.h"

#include <thread>
#include <utility>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/msg_sys.h"

namespace Talvik {

void SThreadFunThread::Run() {
    pool_->Work();
}

FunSys::~FunSys() {
    Stop();
}

MsgSys* FunSys::Queue() {
    return queue_ != nullptr ? queue_ : SSingleton<MsgSys>::Instance();
}

void FunSys::Start() {
    if (!workers_.empty())
        return;
    // Example: 4 reported cores give 8 workers; when the count is unknown (0), 1 core is assumed
    // and 2 workers start.
    unsigned int cores = std::thread::hardware_concurrency();
    if (cores == 0)
        cores = 1;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Reset before any worker starts, so a pool stopped earlier does not make the new workers
        // leave at once.
        quit_ = false;
    }
    for (unsigned int i = 0; i < 2 * cores; ++i) {
        workers_.push_back(std::make_unique<SThreadFunThread>(this));
        workers_.back()->StartThread(true, 0);
    }
}

void FunSys::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock before notifying, so a worker cannot test its wait condition and miss
        // the change.
        quit_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_)
        worker->StopThread();
    workers_.clear();
}

int FunSys::NewId() {
    // The counter starts at 0, so the very first call draws 0, takes the second draw and returns
    // 1; the next call returns 2.
    const uint32_t id = counter_.fetch_add(1, std::memory_order_relaxed);
    if (id != 0)
        return static_cast<int>(id);
    // The counter wrapped: 0 is never an id.
    return static_cast<int>(counter_.fetch_add(1, std::memory_order_relaxed));
}

int FunSys::Add(ThreadFun fun, int argument, void* object) {
    if (fun == nullptr) {
        SSingleton<PrintSys>::Instance()->SASSERT("FunSys::Add 参数错误:fun==NULL");
    }
    const int id = NewId();
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_.push_back(Job{id, fun, argument, object});
    }
    changed_.notify_one();
    return id;
}

void FunSys::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [this] { return !jobs_.empty() || quit_; });
            // Waiting work wins over quitting: every job queued before the end runs.
            if (jobs_.empty())
                return;
            job = jobs_.front();
            jobs_.pop_front();
        }
        // Run outside the lock, so a long job does not block Add or the other workers.
        job.fun(job.id, job.argument, job.object);
    }
}

void FunSys::PostResult(int funId, int callerId, Data userData, const char* reply, int length) {
    // Goes through Queue(), so a pool built without a queue reports to the process's MsgSys.
    Queue()->AddThreadFunResultMsg(funId, callerId, std::move(userData), reply, length);
}

void FunSys::PostError(int funId, int callerId, Data userData, int error) {
    Queue()->AddThreadFunErrorMsg(funId, callerId, std::move(userData), error);
}

}  // namespace Talvik
