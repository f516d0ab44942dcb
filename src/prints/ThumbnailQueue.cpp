#include "ThumbnailQueue.h"

#include <QMetaObject>
#include <QPointer>

TSlidePicture TDecodedThumbnails::read(const QString &path, QSizeF area, double stroke) const
{
    return TSlide::readPicture(path, area, stroke);
}

TThumbnailQueue::TThumbnailQueue(std::shared_ptr<const TThumbnailSource> source, int threads,
                                 double stroke, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_stroke(stroke), m_threads(std::max(1, threads))
{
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

void TThumbnailQueue::add(int index, const QString &path, QSizeF area)
{
    if (index < 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (size_t(index) >= m_state.size()) {
            m_state.resize(size_t(index) + 1, State::None);
            m_jobs.resize(size_t(index) + 1);
        }
        if (m_state[size_t(index)] != State::None)
            return;
        m_state[size_t(index)] = State::Waiting;
        m_jobs[size_t(index)] = Job{path, area};
        m_waiting.insert(index);
    }
    startWorkers();
}

void TThumbnailQueue::prefer(int index, const QString &path, QSizeF area)
{
    add(index, path, area);
    {
        std::lock_guard lock(m_mutex);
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

int TThumbnailQueue::nextLocked() const
{
    for (int i : m_preferred)
        if (m_waiting.count(i))
            return i;
    if (m_waiting.empty())
        return -1;
    if (m_last >= m_first) {
        // On screen, from the top.
        auto it = m_waiting.lower_bound(m_first);
        if (it != m_waiting.end() && *it <= m_last)
            return *it;
        // Below the screen, nearest first.
        it = m_waiting.lower_bound(m_last + 1);
        if (it != m_waiting.end())
            return *it;
        // Above it, nearest first.
        it = m_waiting.lower_bound(m_first);
        if (it != m_waiting.begin())
            return *std::prev(it);
    }
    return *m_waiting.begin();
}

int TThumbnailQueue::peekNext() const
{
    std::lock_guard lock(m_mutex);
    return nextLocked();
}

void TThumbnailQueue::startWorkers()
{
    std::unique_lock lock(m_mutex);
    while (m_workers < m_threads && int(m_waiting.size()) > m_workers - m_reading) {
        ++m_workers;
        const int generation = m_generation;
        lock.unlock();
        m_pool.start([this, generation] {
            for (;;) {
                int index = -1;
                Job job;
                std::shared_ptr<const TThumbnailSource> source;
                {
                    std::lock_guard l(m_mutex);
                    if (generation != m_generation || (index = nextLocked()) < 0) {
                        --m_workers;
                        break;
                    }
                    m_waiting.erase(index);
                    while (!m_preferred.empty() && !m_waiting.count(m_preferred.front()))
                        m_preferred.pop_front();
                    m_state[size_t(index)] = State::Reading;
                    ++m_reading;
                    job = m_jobs[size_t(index)];
                    source = m_source;
                }
                const TSlidePicture picture = source->read(job.path, job.area, m_stroke);
                QMetaObject::invokeMethod(
                    this, [this, index, generation, picture] { handOver(index, generation, picture); },
                    Qt::QueuedConnection);
            }
        });
        lock.lock();
    }
}

void TThumbnailQueue::handOver(int index, int generation, const TSlidePicture &picture)
{
    bool nowIdle = false;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation)
            return;
        --m_reading;
        m_state[size_t(index)] = State::Handed;
        nowIdle = m_waiting.empty() && m_reading == 0;
    }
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
        for (int i : m_waiting)
            m_state[size_t(i)] = State::None;
        m_waiting.clear();
        m_preferred.clear();
    }
    m_pool.waitForDone();
    std::lock_guard lock(m_mutex);
    // What was being read is dropped with its result: it may be asked for again.
    for (State &s : m_state)
        if (s == State::Reading)
            s = State::None;
    m_reading = 0;
    m_workers = 0;
}

int TThumbnailQueue::waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}

bool TThumbnailQueue::busy() const
{
    std::lock_guard lock(m_mutex);
    return !m_waiting.empty() || m_reading > 0;
}
