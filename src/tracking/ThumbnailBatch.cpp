#include "ThumbnailBatch.h"

#include "PictureLoader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QThread>
#include <QThreadPool>

// The part the worker jobs share with the batch. The receiver lives on the user-interface
// thread; jobs post their results to it, and it is deleted there (deleteLater) once the last job
// and the batch have let it go, so a queued result never reaches a destroyed object.
struct ThumbnailBatch::Shared
{
    std::atomic_bool cancelled{false};
    QObject *receiver = nullptr;
    Deliver deliver; // touched on the user-interface thread only
    int delivered = 0;

    ~Shared()
    {
        if (receiver)
            receiver->deleteLater();
    }
};

namespace {

// Thumbnails have a pool of their own, so that hundreds of pictures waiting to be decoded never
// hold up the server calls and other work of the global pool. It belongs to the application
// object, which waits for its jobs when it goes.
QThreadPool *thumbnailPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return p;
    }();
    return pool;
}

} // namespace

ThumbnailBatch::ThumbnailBatch(const QStringList &files, QSize box, Deliver deliver, QThreadPool *pool)
    : m_shared(std::make_shared<Shared>()), m_count(int(files.size()))
{
    m_shared->receiver = new QObject;
    m_shared->deliver = std::move(deliver);
    if (!pool)
        pool = thumbnailPool();
    for (int i = 0; i < m_count; ++i) {
        pool->start([shared = m_shared, file = files[i], box, i] {
            if (shared->cancelled)
                return;
            QImage image;
            if (QFileInfo(file).isFile())
                image = PictureLoader::uprightThumbnail(file, box);
            if (shared->cancelled)
                return;
            QObject *receiver = shared->receiver;
            QMetaObject::invokeMethod(
                receiver,
                [shared, i, image = std::move(image)] {
                    if (shared->cancelled || !shared->deliver)
                        return;
                    ++shared->delivered;
                    shared->deliver(i, image);
                },
                Qt::QueuedConnection);
        });
    }
}

ThumbnailBatch::~ThumbnailBatch()
{
    cancel();
}

void ThumbnailBatch::cancel()
{
    m_shared->cancelled = true;
    m_shared->deliver = nullptr;
}

int ThumbnailBatch::delivered() const
{
    return m_shared->delivered;
}
