#pragma once

#include "uSlide.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// Where a tile's picture comes from. The browser asks this one place for every tile, so another
// source (a preview embedded in the file, a disk cache) can stand in front of decoding without the
// browser knowing. Called on worker threads, several at a time.
class TThumbnailSource
{
public:
    virtual ~TThumbnailSource() = default;
    // The picture of `path` for a tile whose image area is `area` with a stroke `stroke`.
    virtual TSlidePicture read(const QString &path, QSizeF area, double stroke) const = 0;
};

// The source the browser uses unless told otherwise: the file decoded (TSlide::readPicture).
class TDecodedThumbnails : public TThumbnailSource
{
public:
    TSlidePicture read(const QString &path, QSizeF area, double stroke) const override;
};

// The browser's decode queue. Pictures wait by their index in the browser's list; worker threads
// take the most urgent one each time they are free, so the order always follows what the customer
// is looking at now:
//   1. pictures asked for first (a tile ticked or about to be used), in the order asked;
//   2. the pictures on screen, from the top;
//   3. the ones below the screen, nearest first, then the ones above it, nearest first.
// Finished pictures are handed over on the thread that owns the queue (the interface thread);
// nothing is handed over after stop().
class TThumbnailQueue : public QObject
{
    Q_OBJECT
public:
    using Deliver = std::function<void(int index, const TSlidePicture &picture)>;

    TThumbnailQueue(std::shared_ptr<const TThumbnailSource> source, int threads, double stroke,
                    QObject *parent = nullptr);
    ~TThumbnailQueue() override;

    void setSource(std::shared_ptr<const TThumbnailSource> source);
    // Called with each finished picture, on the queue's thread.
    void setDeliver(Deliver deliver) { m_deliver = std::move(deliver); }

    // A picture to read; nothing when it waits, is being read or was handed over already.
    void add(int index, const QString &path, QSizeF area);
    // The same, and taken before everything not asked for this way.
    void prefer(int index, const QString &path, QSizeF area);
    // The indexes on screen, first to last (last < first: nothing on screen).
    void setVisible(int first, int last);
    // Drops every waiting picture and waits for the ones being read; their results are dropped
    // too, so they may be added again.
    void stop();

    int waiting() const;
    bool busy() const; // waiting or being read
    // The index a free worker would take now, -1 when none waits (tests).
    int peekNext() const;

signals:
    // Nothing waits and nothing is being read.
    void idle();

private:
    struct Job
    {
        QString path;
        QSizeF area;
    };
    enum class State { None, Waiting, Reading, Handed };
    int nextLocked() const;
    void startWorkers();
    void handOver(int index, int generation, const TSlidePicture &picture);

    std::shared_ptr<const TThumbnailSource> m_source;
    double m_stroke;
    Deliver m_deliver;
    QThreadPool m_pool;
    int m_threads;

    mutable std::mutex m_mutex;
    std::vector<State> m_state;
    std::vector<Job> m_jobs;
    std::set<int> m_waiting;
    std::deque<int> m_preferred;
    int m_first = 0, m_last = -1;
    int m_reading = 0;
    int m_workers = 0;
    int m_generation = 0;
};
