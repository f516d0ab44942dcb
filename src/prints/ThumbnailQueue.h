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
#include <optional>
#include <set>
#include <vector>

class TThumbnailCache;

// Where a tile's picture comes from. The browser asks this one place for every tile, so another
// source (a preview embedded in the file, a disk cache) can stand in front of decoding without the
// browser knowing. Called on worker threads, several at a time.
class TThumbnailSource
{
public:
    virtual ~TThumbnailSource() = default;
    // A picture to show at once, costing next to nothing: a preview (TSlidePicture::preview, read
    // for good later) or a final picture (a cached thumbnail). Nothing when there is none.
    virtual std::optional<TSlidePicture> quick(const QString &path, QSizeF area, double stroke) const;
    // The picture of `path` for a tile whose image area is `area` with a stroke `stroke`.
    virtual TSlidePicture read(const QString &path, QSizeF area, double stroke) const = 0;
};

// The source the browser uses unless told otherwise: a thumbnail kept in the disk cache when
// there is one for the file as it is now, else the file's embedded preview first; then the file
// decoded (TSlide::readPicture) and the result kept in the cache.
class TDecodedThumbnails : public TThumbnailSource
{
public:
    explicit TDecodedThumbnails(std::shared_ptr<TThumbnailCache> cache = nullptr);
    std::optional<TSlidePicture> quick(const QString &path, QSizeF area, double stroke) const override;
    TSlidePicture read(const QString &path, QSizeF area, double stroke) const override;

private:
    std::shared_ptr<TThumbnailCache> m_cache;
};

// The browser's decode queue. Pictures wait by their index in the browser's list; worker threads
// take the most urgent one each time they are free, so the order always follows what the customer
// is looking at now. Each picture is read in two steps: first the source's quick picture (a
// preview shown at once), later the picture read for good; a quick picture that is final (a cached
// thumbnail) ends it, and a source without one goes straight to the second step.
//   1. pictures asked for first (a tile ticked or about to be used), in the order asked, both
//      steps at once;
//   2. the pictures on screen, from the top: first the quick step of each, then the second;
//   3. the ones below the screen, nearest first, then the ones above it, nearest first: again
//      every quick step before any second step.
// keepOnly() drops what waits outside a range of the list (a tile that scrolled away). Finished
// pictures are handed over on the thread that owns the queue (the interface thread); nothing is
// handed over after stop().
class TThumbnailQueue : public QObject
{
    Q_OBJECT
public:
    using Deliver = std::function<void(int index, const TSlidePicture &picture)>;

    TThumbnailQueue(std::shared_ptr<const TThumbnailSource> source, int threads, double stroke,
                    QObject *parent = nullptr);
    ~TThumbnailQueue() override;

    void setSource(std::shared_ptr<const TThumbnailSource> source);
    // Called with each picture (previews too), on the queue's thread.
    void setDeliver(Deliver deliver) { m_deliver = std::move(deliver); }

    // A picture to read; nothing when it waits, is being read or was handed over already.
    void add(int index, const QString &path, QSizeF area);
    struct Request
    {
        int index;
        QString path;
        QSizeF area;
    };
    // The same for several at once: no worker starts before all of them wait.
    void add(const std::vector<Request> &requests);
    // The same, and taken before everything not asked for this way.
    void prefer(int index, const QString &path, QSizeF area);
    // The indexes on screen, first to last (last < first: nothing on screen).
    void setVisible(int first, int last);
    // Drops every waiting picture outside first..last that was not asked for with prefer(); a
    // dropped picture may be added again (its preview, when it showed one, is not read again).
    void keepOnly(int first, int last);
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
    struct Next
    {
        int index = -1;
        bool quick = false;     // the quick step
        bool preferred = false; // asked for with prefer(): both steps now
    };
    enum class State { None, Waiting, Reading, Handed };
    Next nextLocked() const;
    bool addLocked(int index, const QString &path, QSizeF area);
    void startWorkers();
    void handOver(int index, int generation, const TSlidePicture &picture, bool final);

    std::shared_ptr<const TThumbnailSource> m_source;
    double m_stroke;
    Deliver m_deliver;
    QThreadPool m_pool;
    int m_threads;

    mutable std::mutex m_mutex;
    std::vector<State> m_state;
    std::vector<Job> m_jobs;
    std::vector<bool> m_previewShown;
    std::set<int> m_waitingQuick; // the quick step not taken yet
    std::set<int> m_waiting;      // the quick step taken (a preview shown), the second waits
    std::deque<int> m_preferred;
    int m_first = 0, m_last = -1;
    int m_reading = 0;
    int m_workers = 0;
    int m_generation = 0;
};
