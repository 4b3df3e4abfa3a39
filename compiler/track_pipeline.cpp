#include "compiler/track_pipeline.h"

#include <atomic>
#include <condition_variable>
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

// One prepared track on its way to the writing. Two alternate: one is
// prepared while the other is written.
struct Slot {
    TimedTrack track;
    std::string reports; // held until the writing reaches the track
    int error_flag = 0;
    bool ready = false; // prepared; the preparing thread has left the slot
    bool full = false;  // reports past the limit; the preparation waits for their printing
};

class Pipeline {
  public:
    Pipeline(const TrackStages& stages, Diagnostics& diag, std::vector<int> tracks)
        : stages_(stages), diag_(diag), tracks_(std::move(tracks)) {}
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    ~Pipeline() { stopPreparing(); }

    // Writes every track, preparing on a second thread when one can be had.
    void run(int count);

  private:
    void startPreparing() {
        preparing_ = std::thread([this] { prepareAll(); });
    }
    void stopPreparing() {
        if (!preparing_.joinable()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        preparing_.join();
    }

    // The second thread: the tracks in order, never more than one ahead of the writing.
    void prepareAll();
    void prepareJob(size_t job);
    // Called after every report of a preparation: past the limit, waits until the writing has
    // printed them.
    void holdReports(Slot& slot);

    // The writing's side: prints the reports of `job` as they come and returns once it is prepared.
    Slot& takeJob(size_t job);

    const TrackStages& stages_;
    Diagnostics& diag_;
    const std::vector<int> tracks_; // the prepared tracks, in order
    Slot slots_[2];

    std::mutex m_;
    std::condition_variable cv_;
    size_t writing_ = 0; // the job the writing is at (index into tracks_)
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    size_t failed_job_ = 0;
    std::thread preparing_;
};

void Pipeline::prepareAll() {
    for (size_t job = 0; job < tracks_.size(); ++job) {
        {
            // The slot of `job` was last used by job - 2, written before the
            // writing went on to job - 1.
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [&] { return stop_ || job <= writing_ + 1; });
            if (stop_) {
                return;
            }
        }
        try {
            prepareJob(job);
        } catch (const Stopped&) {
            return;
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_);
            failure_ = std::current_exception();
            failed_job_ = job;
            cv_.notify_all();
            return;
        }
    }
}

void Pipeline::prepareJob(size_t job) {
    Slot& slot = slots_[job % 2];
    Writer held(slot.reports);
    Diagnostics diag(held, diag_.message_flag, diag_.warning_flag);
    diag.error_texts = diag_.error_texts;
    diag.after_report = [this, &slot] { holdReports(slot); };
    stages_.prepare(tracks_[job], slot.track, diag);
    std::lock_guard<std::mutex> lock(m_);
    slot.error_flag = diag.error_flag;
    slot.ready = true;
    cv_.notify_all();
}

void Pipeline::holdReports(Slot& slot) {
    // Only the preparation changes the size of its reports while it runs.
    if (slot.reports.size() <= HELD_REPORTS_MAX && !stop_.load()) {
        return;
    }
    std::unique_lock<std::mutex> lock(m_);
    if (slot.reports.size() > HELD_REPORTS_MAX) {
        slot.full = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return stop_ || !slot.full; });
    }
    if (stop_) {
        throw Stopped{};
    }
}

Slot& Pipeline::takeJob(size_t job) {
    Slot& slot = slots_[job % 2];
    std::unique_lock<std::mutex> lock(m_);
    writing_ = job;
    cv_.notify_all();
    for (;;) {
        cv_.wait(lock, [&] {
            return slot.ready || slot.full || (failure_ != nullptr && failed_job_ == job);
        });
        // The preparation waits or has left the slot: its reports are ours.
        std::string reports;
        reports.swap(slot.reports);
        const bool ready = slot.ready;
        const bool failed = !ready && !slot.full;
        slot.full = false;
        lock.unlock();
        cv_.notify_all();
        diag_.out.put(reports);
        if (failed) {
            std::rethrow_exception(failure_);
        }
        if (ready) {
            return slot;
        }
        lock.lock();
    }
}

void Pipeline::run(int count) {
    try {
        startPreparing();
    } catch (const std::system_error&) {
        // Without a second thread each track is prepared just before it is written.
    }
    size_t job = 0;
    for (int trk = 0; trk < count; ++trk) {
        if (job == tracks_.size() || tracks_[job] != trk) {
            stages_.write(trk, nullptr);
            continue;
        }
        Slot* slot = &slots_[0];
        if (preparing_.joinable()) {
            slot = &takeJob(job);
        } else {
            stages_.prepare(trk, slot->track, diag_);
        }
        diag_.error_flag |= slot->error_flag;
        stages_.write(trk, &slot->track);
        {
            std::lock_guard<std::mutex> lock(m_);
            slot->ready = false;
            slot->error_flag = 0;
        }
        ++job;
    }
    stopPreparing();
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
