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

// Ends a stage that the writing no longer waits for.
struct Stopped {};
// Ends an analysis from a guessed octave whose reports would have to be
// printed before the guess is known to be right.
struct GuessTooLong {};

// The reports of one track, held until the writing reaches it; the track's
// analysis and then its expansion write them.
struct Held {
    std::string text;
    int error_flag = 0;
    bool full = false;    // past the limit: the stage that wrote them waits for their printing
    bool guessed = false; // written by an analysis from a guessed octave
};

// Jobs are the prepared tracks, numbered in order. Analysers take every
// ANALYSERS-th job each. A job's analysed list is free again once the job is
// expanded, its timed track and its reports once it is written; a stage waits
// for a free one, so that the lists bound how far it runs ahead (a list costs
// only the records it holds).
constexpr size_t ANALYSERS = 2;
constexpr size_t WORK_LISTS = ANALYSERS + 1;
constexpr size_t TIMED_LISTS = 2;
constexpr size_t HELD = WORK_LISTS + TIMED_LISTS;
constexpr size_t NO_JOB = SIZE_MAX;

#ifdef VELMOC_TRACKS_ONE_AT_A_TIME
constexpr bool TRACK_THREADS = false;
#else
constexpr bool TRACK_THREADS = true;
#endif

// What the analysis of a job left for the jobs after it.
struct Analysed {
    bool done = false;    // its records are in its list, right
    bool guessed = false; // it started from a guess that it did not read
    OctaveCarry carry;
};

class Pipeline {
  public:
    Pipeline(const TrackStages& stages, Diagnostics& diag, std::vector<int> tracks)
        : stages_(stages), diag_(diag), tracks_(std::move(tracks)), analysed_(tracks_.size()),
          end_octave_(tracks_.size(), 0) {}
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    ~Pipeline() { stop(); }

    // Writes every track; without threads to be had, prepares each track just
    // before it is written.
    void run(int count);

  private:
    bool start();
    void stop();

    void analyseAll(size_t first);
    // Analyses `job` from its octave when the jobs before it are known, from
    // a guess otherwise; false when the run stopped or the job failed.
    bool analyse(size_t job);
    // The octave `job` starts from: the end of the job before; true when known.
    bool startOctave(size_t job, int32_t& octave) const;
    // Works out the end octaves known from the jobs analysed so far.
    void resolve();
    void finishAll();
    // Runs one stage of `job` reporting into the job's held reports; false
    // when the stage failed or the run stopped. A guess that cannot be held
    // throws GuessTooLong.
    bool runStage(size_t job, const std::function<void(Diagnostics&)>& stage);
    // After every report of a stage: past the limit, waits until the writing
    // has printed them.
    void holdReports(Held& held);
    void fail(size_t job);

    // The writing's side: prints the reports of `job` as they come and
    // returns its timed track once it is ready.
    TimedTrack& takeJob(size_t job);
    void release(size_t job);

    const TrackStages& stages_;
    Diagnostics& diag_;
    const std::vector<int> tracks_; // the prepared tracks, in order
    AnalysedTrack work_[WORK_LISTS];
    TimedTrack timed_[TIMED_LISTS];
    Held held_[HELD];

    std::mutex m_;
    std::condition_variable cv_;
    bool started_ = false;
    std::vector<Analysed> analysed_;
    std::vector<int32_t> end_octave_; // of each job up to `resolved_`
    size_t resolved_ = 0;             // jobs whose end octave is known
    size_t finished_ = 0;             // jobs expanded and timed
    size_t writing_ = 0;              // the job the writing is at
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    size_t failed_job_ = NO_JOB; // the first job a stage failed at
    std::vector<std::thread> threads_;
};

bool Pipeline::start() {
    try {
        for (size_t first = 0; first < ANALYSERS; ++first) {
            threads_.emplace_back([this, first] { analyseAll(first); });
        }
        threads_.emplace_back([this] { finishAll(); });
    } catch (const std::system_error&) {
        stop();
        return false;
    }
    {
        // Nothing is prepared before every thread is there, so that a run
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
    for (std::thread& t : threads_) {
        if (t.joinable()) {
            t.join();
        }
    }
    threads_.clear();
}

void Pipeline::fail(size_t job) {
    std::lock_guard<std::mutex> lock(m_);
    if (job < failed_job_) {
        failure_ = std::current_exception();
        failed_job_ = job;
    }
    cv_.notify_all();
}

bool Pipeline::startOctave(size_t job, int32_t& octave) const {
    if (job == 0) {
        octave = stages_.first_octave;
        return true;
    }
    octave = job <= resolved_ ? end_octave_[job - 1] : 0;
    return job <= resolved_;
}

void Pipeline::resolve() {
    while (resolved_ < tracks_.size() && analysed_[resolved_].done) {
        const Analysed& a = analysed_[resolved_];
        int32_t start = 0;
        startOctave(resolved_, start);
        // A guess that was never read left the octave where the track began,
        // unless an "o" set it.
        end_octave_[resolved_] = a.guessed && !a.carry.set ? start : a.carry.octave;
        ++resolved_;
    }
}

void Pipeline::analyseAll(size_t first) {
    for (size_t job = first; job < tracks_.size(); job += ANALYSERS) {
        {
            // The list of `job` was last used by job - WORK_LISTS, its
            // reports by job - HELD.
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [&] {
                return stop_ || failed_job_ < job ||
                       (started_ && finished_ + WORK_LISTS > job && writing_ + HELD > job);
            });
            if (stop_ || failed_job_ < job) {
                return;
            }
        }
        if (!analyse(job)) {
            return;
        }
    }
}

bool Pipeline::analyse(size_t job) {
    const int trk = tracks_[job];
    AnalysedTrack& work = work_[job % WORK_LISTS];
    Held& held = held_[job % HELD];
    int32_t octave = 0;
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        known = startOctave(job, octave);
        held.guessed = !known;
    }
    OctaveCarry carry;
    auto analyseFrom = [&](Diagnostics& diag) { carry = stages_.analyse(trk, work, octave, diag); };
    bool guess_too_long = false;
    try {
        if (!runStage(job, analyseFrom)) {
            return false;
        }
    } catch (const GuessTooLong&) {
        guess_too_long = true;
    }
    if (!known && (guess_too_long || carry.start_read)) {
        // The guess mattered: the job is analysed again once the octave is known.
        {
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [&] { return stop_ || failed_job_ < job || resolved_ >= job; });
            if (stop_ || failed_job_ < job) {
                return false;
            }
            startOctave(job, octave);
            held.guessed = false;
            held.text.clear();
            held.error_flag = 0;
        }
        known = true;
        if (!runStage(job, analyseFrom)) {
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(m_);
    held.guessed = false;
    analysed_[job] = Analysed{true, !known, carry};
    resolve();
    cv_.notify_all();
    return true;
}

void Pipeline::finishAll() {
    for (size_t job = 0; job < tracks_.size(); ++job) {
        {
            // The timed track of `job` was last written as job - TIMED_LISTS.
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [&] {
                return stop_ || failed_job_ <= job ||
                       (analysed_[job].done && writing_ + TIMED_LISTS > job);
            });
            if (stop_ || failed_job_ <= job) {
                return;
            }
        }
        const int trk = tracks_[job];
        AnalysedTrack& work = work_[job % WORK_LISTS];
        TimedTrack& timed = timed_[job % TIMED_LISTS];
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
    } catch (const GuessTooLong&) {
        throw;
    } catch (...) {
        fail(job);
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
        if (held.guessed) {
            throw GuessTooLong{};
        }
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
            return timed_[job % TIMED_LISTS];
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
    const bool threaded = TRACK_THREADS && start();
    size_t job = 0;
    int32_t octave = stages_.first_octave;
    for (int trk = 0; trk < count; ++trk) {
        if (job == tracks_.size() || tracks_[job] != trk) {
            stages_.write(trk, nullptr);
            continue;
        }
        if (threaded) {
            stages_.write(trk, &takeJob(job));
            release(job);
        } else {
            octave = stages_.analyse(trk, work_[0], octave, diag_).octave;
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
