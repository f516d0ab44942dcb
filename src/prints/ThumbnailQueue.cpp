/*
 * Schedules picture reads for the browser's tiles on a thread pool and hands each result back on
 * the queue's own thread. Per-index vectors hold each index's state and job, and two ordered sets
 * hold the indexes waiting for the quick step and for the second step; one mutex guards all of
 * them. Each worker task asks nextLocked() for an index, reads it through the current source
 * without holding the lock, and posts handOver() back. A generation counter, raised by stop(),
 * makes older workers leave and makes their late results be ignored.
 */
#include "ThumbnailQueue.h"

#include "ThumbnailCache.h"

#include <QMetaObject>
#include <QPointer>

std::optional<TSlidePicture> TThumbnailSource::quick(const QString &, QSizeF, double) const
{
    // The default offers no quick picture, so every index of such a source goes straight to read()
    // in the same worker turn.
    return std::nullopt;
}

TDecodedThumbnails::TDecodedThumbnails(std::shared_ptr<TThumbnailCache> cache) : m_cache(std::move(cache)) {}

std::optional<TSlidePicture> TDecodedThumbnails::quick(const QString &path, QSizeF area, double stroke) const
{
    if (m_cache)
        if (auto kept = m_cache->find(path, area))
            return kept;
    return TSlide::readPreview(path, area, stroke);
}

TSlidePicture TDecodedThumbnails::read(const QString &path, QSizeF area, double stroke) const
{
    // The stamp is taken before decoding. When there is no cache, or stampOf() gives nothing, the
    // picture is returned but not stored.
    const auto before = m_cache ? TThumbnailCache::stampOf(path) : std::nullopt;
    TSlidePicture picture = TSlide::readPicture(path, area, stroke);
    if (before)
        m_cache->store(path, area, *before, picture);
    return picture;
}

TThumbnailQueue::TThumbnailQueue(std::shared_ptr<const TThumbnailSource> source, int threads,
                                 double stroke, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_stroke(stroke), m_threads(std::max(1, threads))
{
    // A null source becomes the default decoder without a cache, so workers never check m_source.
    // The thread count was already raised to at least 1.
    if (!m_source)
        m_source = std::make_shared<TDecodedThumbnails>();
    m_pool.setMaxThreadCount(m_threads);
}

TThumbnailQueue::~TThumbnailQueue()
{
    stop();
}

void TThumbnailQueue::setSource(std::shared_ptr<const TThumbnailSource> source)
{
    std::lock_guard lock(m_mutex);
    m_source = source ? std::move(source) : std::make_shared<TDecodedThumbnails>();
}

bool TThumbnailQueue::addLocked(int index, const QString &path, QSizeF area)
{
    if (index < 0)
        return false;
    // The three per-index vectors always grow together. Adding index 5 to an empty queue leaves
    // 0..4 as None, and every index below m_state.size() is valid in all three vectors.
    if (size_t(index) >= m_state.size()) {
        m_state.resize(size_t(index) + 1, State::None);
        m_jobs.resize(size_t(index) + 1);
        m_previewShown.resize(size_t(index) + 1, false);
    }
    if (m_state[size_t(index)] != State::None)
        return false;
    m_state[size_t(index)] = State::Waiting;
    m_jobs[size_t(index)] = Job{path, area};
    (m_previewShown[size_t(index)] ? m_waiting : m_waitingQuick).insert(index);
    return true;
}

void TThumbnailQueue::add(int index, const QString &path, QSizeF area)
{
    add(std::vector<Request>{{index, path, area}});
}

void TThumbnailQueue::add(const std::vector<Request> &requests)
{
    bool added = false;
    {
        std::lock_guard lock(m_mutex);
        for (const Request &r : requests)
            added = addLocked(r.index, r.path, r.area) || added;
    }
    // Workers start only after the lock is released, because startWorkers() takes the same
    // non-recursive mutex.
    if (added)
        startWorkers();
}

void TThumbnailQueue::prefer(int index, const QString &path, QSizeF area)
{
    add(index, path, area);
    {
        std::lock_guard lock(m_mutex);
        // Only an index that is waiting now is put in front; one being read or already handed over
        // is not. A negative index becomes huge through the cast and fails this test. Preferring
        // the same index twice pushes it twice.
        if (size_t(index) < m_state.size() && m_state[size_t(index)] == State::Waiting)
            m_preferred.push_back(index);
    }
    startWorkers();
}

void TThumbnailQueue::setVisible(int first, int last)
{
    std::lock_guard lock(m_mutex);
    m_first = first;
    m_last = last;
}

void TThumbnailQueue::keepOnly(int first, int last)
{
    std::lock_guard lock(m_mutex);
    std::set<int> preferred(m_preferred.begin(), m_preferred.end());
    for (std::set<int> *waiting : {&m_waitingQuick, &m_waiting}) {
        for (auto it = waiting->begin(); it != waiting->end();) {
            // A dropped index returns to None so that add() can queue it again. Its m_previewShown
            // flag stays, so after a re-add it goes straight to the second step.
            if ((*it < first || *it > last) && !preferred.count(*it)) {
                m_state[size_t(*it)] = State::None;
                it = waiting->erase(it);
            } else {
                ++it;
            }
        }
    }
}

TThumbnailQueue::Next TThumbnailQueue::nextLocked() const
{
    for (int i : m_preferred) {
        if (m_waitingQuick.count(i))
            return {i, true, true};
        if (m_waiting.count(i))
            return {i, false, true};
    }
    // Example with 10..20 on screen, quick steps waiting for {3, 12, 25}, a second step waiting
    // for {15}, and no previews in between: the order is 12, then 15 (still on screen), then 25
    // (below), then 3 (above).
    if (m_last >= m_first) {
        // On screen, from the top: every quick step, then every second one.
        for (const std::set<int> *waiting : {&m_waitingQuick, &m_waiting}) {
            auto it = waiting->lower_bound(m_first);
            if (it != waiting->end() && *it <= m_last)
                return {*it, waiting == &m_waitingQuick, false};
        }
        for (const std::set<int> *waiting : {&m_waitingQuick, &m_waiting}) {
            // Below the screen, nearest first.
            auto it = waiting->lower_bound(m_last + 1);
            if (it != waiting->end())
                return {*it, waiting == &m_waitingQuick, false};
            // Above it, nearest first.
            it = waiting->lower_bound(m_first);
            // lower_bound(m_first) is the first index at or after the screen, so the one before it
            // is the nearest above. When it is begin(), nothing lies above.
            if (it != waiting->begin())
                return {*std::prev(it), waiting == &m_waitingQuick, false};
        }
    }
    // Reached only when nothing is on screen (m_last < m_first). With a valid range, every waiting
    // index lies on, below or above the screen and was returned already.
    if (!m_waitingQuick.empty())
        return {*m_waitingQuick.begin(), true, false};
    if (!m_waiting.empty())
        return {*m_waiting.begin(), false, false};
    return {};
}

int TThumbnailQueue::peekNext() const
{
    std::lock_guard lock(m_mutex);
    return nextLocked().index;
}

void TThumbnailQueue::startWorkers()
{
    std::unique_lock lock(m_mutex);
    // Starts workers, up to m_threads, while more indexes wait than there are workers not reading.
    // Example with 4 threads, 1 worker reading and 3 waiting: 3 > 0, 3 > 1 and 3 > 2 start three
    // more, and the fourth worker reaches the limit.
    while (m_workers < m_threads && int(m_waitingQuick.size() + m_waiting.size()) > m_workers - m_reading) {
        ++m_workers;
        // The generation is captured so that this task leaves at its next turn once stop() raises
        // m_generation.
        const int generation = m_generation;
        lock.unlock();
        m_pool.start([this, generation] {
            for (;;) {
                Next next;
                Job job;
                std::shared_ptr<const TThumbnailSource> source;
                {
                    std::lock_guard l(m_mutex);
                    if (generation != m_generation || (next = nextLocked()).index < 0) {
                        --m_workers;
                        break;
                    }
                    (next.quick ? m_waitingQuick : m_waiting).erase(next.index);
                    // Preferred entries that no longer wait are popped only from the front. Deeper
                    // ones stay until they reach the front, and nextLocked() skips them meanwhile.
                    while (!m_preferred.empty() && !m_waitingQuick.count(m_preferred.front()) &&
                           !m_waiting.count(m_preferred.front()))
                        m_preferred.pop_front();
                    m_state[size_t(next.index)] = State::Reading;
                    ++m_reading;
                    job = m_jobs[size_t(next.index)];
                    source = m_source;
                }
                const int index = next.index;
                std::optional<TSlidePicture> picture;
                if (next.quick) {
                    picture = source->quick(job.path, job.area, m_stroke);
                    // A preview is handed over at once. A quick picture that is not a preview is
                    // final: it skips read() below and is handed over as the result.
                    if (picture && picture->preview) {
                        const TSlidePicture preview = *picture;
                        picture.reset();
                        bool later = false;
                        {
                            std::lock_guard l(m_mutex);
                            if (generation != m_generation) {
                                later = true; // stopped: the loop ends at its next turn
                            } else {
                                m_previewShown[size_t(index)] = true;
                                if (!next.preferred) {
                                    // The second step waits its turn like any other.
                                    later = true;
                                    m_state[size_t(index)] = State::Waiting;
                                    m_waiting.insert(index);
                                    // This worker no longer reads the index; a worker that later
                                    // takes it from m_waiting counts it again. A preferred index
                                    // keeps its count and reads its final picture in this same
                                    // turn.
                                    --m_reading;
                                }
                            }
                        }
                        QMetaObject::invokeMethod(
                            this, [this, index, generation, preview] { handOver(index, generation, preview, false); },
                            Qt::QueuedConnection);
                        if (later)
                            continue;
                    }
                }
                if (!picture)
                    picture = source->read(job.path, job.area, m_stroke);
                QMetaObject::invokeMethod(
                    this, [this, index, generation, p = *picture] { handOver(index, generation, p, true); },
                    Qt::QueuedConnection);
            }
        });
        lock.lock();
    }
}

void TThumbnailQueue::handOver(int index, int generation, const TSlidePicture &picture, bool final)
{
    bool nowIdle = false;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation)
            return;
        if (final) {
            --m_reading;
            m_state[size_t(index)] = State::Handed;
            nowIdle = m_waitingQuick.empty() && m_waiting.empty() && m_reading == 0;
        }
    }
    // The callback and the signal run after the lock is released, so they may call back into the
    // queue.
    if (m_deliver)
        m_deliver(index, picture);
    if (nowIdle)
        emit idle();
}

void TThumbnailQueue::stop()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        for (const std::set<int> *waiting : {&m_waitingQuick, &m_waiting})
            for (int i : *waiting)
                m_state[size_t(i)] = State::None;
        m_waitingQuick.clear();
        m_waiting.clear();
        m_preferred.clear();
    }
    m_pool.waitForDone();
    std::lock_guard lock(m_mutex);
    // What was being read is dropped with its result: it may be asked for again.
    for (State &s : m_state)
        if (s == State::Reading)
            s = State::None;
    // Reads dropped by the generation check never decrement m_reading in handOver(), so the
    // counters are reset here. Handed indexes keep that state and are never queued again.
    m_reading = 0;
    m_workers = 0;
}

int TThumbnailQueue::waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_waitingQuick.size() + m_waiting.size());
}

bool TThumbnailQueue::busy() const
{
    std::lock_guard lock(m_mutex);
    return !m_waitingQuick.empty() || !m_waiting.empty() || m_reading > 0;
}
