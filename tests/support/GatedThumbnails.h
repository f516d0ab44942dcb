#pragma once

#include "ThumbnailQueue.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// A thumbnail source that reads nothing until the test lets it, one picture at a time, and
// remembers the order it was asked in. Each picture is a plain 30 x 20 thumbnail of a 3000 x 2000
// picture; `read` answers the file name's number ("7.jpg" and "7" give 7). Used where the order of
// the browser's decoding is what a test looks at; no time passes by itself in it.
class GatedThumbnails : public TThumbnailSource
{
public:
    TSlidePicture read(const QString &path, QSizeF, double) const override
    {
        std::unique_lock lock(m_mutex);
        m_asked.push_back(number(path));
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_permits > 0; });
        --m_permits;
        TSlidePicture p;
        p.photoWidth = 3000;
        p.photoHeight = 2000;
        p.thumbnail = QImage(30, 20, QImage::Format_RGB32);
        p.thumbnail.fill(Qt::darkGreen);
        return p;
    }
    void allow(int n)
    {
        std::lock_guard lock(m_mutex);
        m_permits += n;
        m_changed.notify_all();
    }
    // Waits until `n` pictures have been asked for; false when a worker has not come for that
    // long (a broken queue), so a failing test ends instead of hanging.
    bool waitAsked(size_t n) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_asked.size() >= n; });
    }
    std::vector<int> asked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    static int number(const QString &path)
    {
        const QString name = path.section(QLatin1Char('/'), -1);
        return name.section(QLatin1Char('.'), 0, 0).toInt();
    }

    // Lets every picture through when it goes out of scope: declared after the queue or browser
    // that uses the source, it opens the gate before their workers are waited for, whatever
    // assertion ended the test early.
    struct OpenAtEnd
    {
        std::shared_ptr<GatedThumbnails> source;
        ~OpenAtEnd() { source->allow(1 << 20); }
    };

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable std::vector<int> m_asked;
    mutable int m_permits = 0;
};
