#include "compiler/track_pipeline.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace velmoc {

namespace {

// Reports held past this many bytes are printed while their track is still
// being prepared: a track may report a million times.
constexpr size_t HELD_REPORTS_MAX = size_t{1} << 20;

// Ends a preparation that the writing no longer waits for.
struct Stopped {};

// The reports of one track, held until the writing reaches it; the track's
// analysis and then its expansion write them.
struct Held {
    std::string text;
    int error_flag = 0;
    bool full = false; // past the limit: the stage that wrote them waits for their printing
};

// Jobs are the prepared tracks, numbered in order. A job's analysed list is
// free again once the job is expanded, its timed track and its reports once
// it is written: with the stages one job apart, two lists of each kind and
// three sets of reports are enough.
constexpr size_t LISTS = 2;
constexpr size_t HELD = 3;
constexpr size_t NO_JOB = SIZE_MAX;

class Pipeline {
  public:
    Pipeline(const TrackStages& stages, Diagnostics& diag, std::vector<int> tracks)
        : stages_(stages), diag_(diag), tracks_(std::move(tracks)) {}
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    ~Pipeline() { stop(); }

    // Writes every track; without threads to be had, prepares each track just
    // before it is written.
    void run(int count);

  private:
    bool start();
    void stop();

    void analyseAll();
    void finishAll();
    // Runs one stage of `job` reporting into the job's held reports; false
    // when the stage failed or the run stopped.
    bool runStage(size_t job, const std::function<void(Diagnostics&)>& stage);
    // After every report of a stage: past the limit, waits until the writing
    // has printed them.
    void holdReports(Held& held);

    // The writing's side: prints the reports of `job` as they come and
    // returns its timed track once it is ready.
    TimedTrack& takeJob(size_t job);
    void release(size_t job);

    const TrackStages& stages_;
    Diagnostics& diag_;
    const std::vector<int> tracks_; // the prepared tracks, in order
    CmdList work_[LISTS];
    TimedTrack timed_[LISTS];
    Held held_[HELD];

    std::mutex m_;
    std::condition_variable cv_;
    bool started_ = false;
    size_t analysed_ = 0; // jobs analysed
    size_t finished_ = 0; // jobs expanded and timed
    size_t writing_ = 0;  // the job the writing is at
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    size_t failed_job_ = NO_JOB; // the first job a stage failed at
    std::thread analysing_;
    std::thread finishing_;
};

bool Pipeline::start() {
    try {
        analysing_ = std::thread([this] { analyseAll(); });
        finishing_ = std::thread([this] { finishAll(); });
    } catch (const std::system_error&) {
        stop();
        return false;
    }
    {
        // Nothing is prepared before both threads are there, so that a run
        // without them starts from the first track.
        std::lock_guard<std::mutex> lock(m_);
        started_ = true;
    }
    cv_.notify_all();
    return true;
}

void Pipeline::stop() {
    stop_ = true;
    { std::lock_guard<std::mutex> lock(m_); }
    cv_.notify_all();
    for (std::thread* t : {&analysing_, &finishing_}) {
        if (t->joinable()) {
            t->join();
        }
    }
}

void Pipeline::analyseAll() {
    for (size_t job = 0; job < tracks_.size(); ++job) {
        {
            // The list of `job` was last expanded as job - 2, its reports
            // last written as job - 3.
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [&] {
                return stop_ || (started_ && finished_ + 1 >= job && writing_ + 2 >= job);
            });
            if (stop_) {
                return;
            }
        }
        const int trk = tracks_[job];
        CmdList& work = work_[job % LISTS];
        if (!runStage(job, [&](Diagnostics& diag) { stages_.analyse(trk, work, diag); })) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_);
        analysed_ = job + 1;
        cv_.notify_all();
    }
}

void Pipeline::finishAll() {
    for (size_t job = 0; job < tracks_.size(); ++job) {
        {
            // The timed track of `job` was last written as job - 2.
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [&] {
                return stop_ || failed_job_ <= job || (analysed_ > job && writing_ + 1 >= job);
            });
            if (stop_ || failed_job_ <= job) {
                return;
            }
        }
        const int trk = tracks_[job];
        CmdList& work = work_[job % LISTS];
        TimedTrack& timed = timed_[job % LISTS];
        if (!runStage(job, [&](Diagnostics& diag) { stages_.finish(trk, work, timed, diag); })) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_);
        finished_ = job + 1;
        cv_.notify_all();
    }
}

bool Pipeline::runStage(size_t job, const std::function<void(Diagnostics&)>& stage) {
    Held& held = held_[job % HELD];
    Writer out(held.text);
    Diagnostics diag(out, diag_.message_flag, diag_.warning_flag);
    diag.error_texts = diag_.error_texts;
    diag.after_report = [this, &held] { holdReports(held); };
    try {
        stage(diag);
    } catch (const Stopped&) {
        return false;
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_);
        if (job < failed_job_) {
            failure_ = std::current_exception();
            failed_job_ = job;
        }
        cv_.notify_all();
        return false;
    }
    std::lock_guard<std::mutex> lock(m_);
    held.error_flag |= diag.error_flag;
    return true;
}

void Pipeline::holdReports(Held& held) {
    // Only the stage running changes the size of its reports.
    if (held.text.size() <= HELD_REPORTS_MAX && !stop_) {
        return;
    }
    std::unique_lock<std::mutex> lock(m_);
    if (held.text.size() > HELD_REPORTS_MAX) {
        held.full = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return stop_ || !held.full; });
    }
    if (stop_) {
        throw Stopped{};
    }
}

TimedTrack& Pipeline::takeJob(size_t job) {
    Held& held = held_[job % HELD];
    std::unique_lock<std::mutex> lock(m_);
    writing_ = job;
    cv_.notify_all();
    for (;;) {
        cv_.wait(lock, [&] { return finished_ > job || held.full || failed_job_ == job; });
        // The stage that wrote them waits, or the job is done: the reports are ours.
        std::string reports;
        reports.swap(held.text);
        const bool ready = finished_ > job;
        const bool failed = !ready && !held.full;
        held.full = false;
        lock.unlock();
        cv_.notify_all();
        diag_.out.put(reports);
        if (failed) {
            std::rethrow_exception(failure_);
        }
        lock.lock();
        if (ready) {
            diag_.error_flag |= held.error_flag;
            return timed_[job % LISTS];
        }
    }
}

void Pipeline::release(size_t job) {
    std::lock_guard<std::mutex> lock(m_);
    Held& held = held_[job % HELD];
    held.text.clear();
    held.error_flag = 0;
    held.full = false;
}

void Pipeline::run(int count) {
    const bool threaded = start();
    size_t job = 0;
    for (int trk = 0; trk < count; ++trk) {
        if (job == tracks_.size() || tracks_[job] != trk) {
            stages_.write(trk, nullptr);
            continue;
        }
        if (threaded) {
            stages_.write(trk, &takeJob(job));
            release(job);
        } else {
            stages_.analyse(trk, work_[0], diag_);
            stages_.finish(trk, work_[0], timed_[0], diag_);
            stages_.write(trk, &timed_[0]);
        }
        ++job;
    }
    stop();
}

} // namespace

void compileTracks(int count, const TrackStages& stages, Diagnostics& diag) {
    std::vector<int> tracks;
    for (int trk = 0; trk < count; ++trk) {
        if (stages.prepared(trk)) {
            tracks.push_back(trk);
        }
    }
    Pipeline pipeline(stages, diag, std::move(tracks));
    pipeline.run(count);
}

} // namespace velmoc
