#pragma once

#include <QImage>
#include <QSize>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

// Loads the thumbnails of many picture files on worker threads and hands each finished picture to
// the user-interface thread, so a window with hundreds of cards opens at once and fills in while
// the user goes on working. Made and destroyed on the user-interface thread.
//
// deliver(index, image) runs on the user-interface thread, once per file, in no fixed order:
// the upright thumbnail fitting `box`, or a null image when the file is missing or is not a
// picture. Destroying the batch (or cancel()) stops it: no further deliver, and files not yet
// started are skipped.
class ThumbnailBatch
{
public:
    using Deliver = std::function<void(int index, const QImage &image)>;

    // `pool`: where the pictures are decoded; none means the thumbnails' own pool.
    ThumbnailBatch(const QStringList &files, QSize box, Deliver deliver, QThreadPool *pool = nullptr);
    ~ThumbnailBatch();
    ThumbnailBatch(const ThumbnailBatch &) = delete;
    ThumbnailBatch &operator=(const ThumbnailBatch &) = delete;

    void cancel();
    int delivered() const;
    int size() const { return m_count; }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    int m_count = 0;
};
