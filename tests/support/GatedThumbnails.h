#pragma once

#include "ThumbnailQueue.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <QStringList>
#include <vector>

// A thumbnail source that reads nothing until the test lets it, one picture at a time, and
// remembers the order it was asked in. Each picture is a plain 30 x 20 thumbnail of a 3000 x 2000
// picture; `read` answers the file name's number ("7.jpg" and "7" give 7). With previews, every
// picture also has a quick preview (a 30 x 20 grey picture), let through by the same gate. Used
// where the order of the browser's reading is what a test looks at; no time passes by itself in
// it.
class GatedThumbnails : public TThumbnailSource
{
public:
    explicit GatedThumbnails(bool previews = false) : m_previews(previews) {}

    std::optional<TSlidePicture> quick(const QString &path, QSizeF, double) const override
    {
        if (!m_previews)
            return std::nullopt;
        pass(QStringLiteral("q%1").arg(number(path)));
        TSlidePicture p = picture();
        p.thumbnail.fill(Qt::gray);
        p.preview = true;
        return p;
    }
    TSlidePicture read(const QString &path, QSizeF, double) const override
    {
        {
            std::lock_guard lock(m_mutex);
            m_asked.push_back(number(path));
        }
        pass(QStringLiteral("d%1").arg(number(path)));
        return picture();
    }
    // Every step taken, in order: "q7" the quick step of 7, "d7" its reading.
    QStringList steps() const
    {
        std::lock_guard lock(m_mutex);
        return m_steps;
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
    // Waits until `n` steps have been taken (false as waitAsked).
    bool waitSteps(int n) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_steps.size() >= n; });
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
    static TSlidePicture picture()
    {
        TSlidePicture p;
        p.photoWidth = 3000;
        p.photoHeight = 2000;
        p.thumbnail = QImage(30, 20, QImage::Format_RGB32);
        p.thumbnail.fill(Qt::darkGreen);
        return p;
    }
    void pass(const QString &step) const
    {
        std::unique_lock lock(m_mutex);
        m_steps << step;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_permits > 0; });
        --m_permits;
    }

    bool m_previews;
    mutable QStringList m_steps;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable std::vector<int> m_asked;
    mutable int m_permits = 0;
};

// Another source's pictures with every reading held until the test lets it through; the quick
// step (a kept thumbnail, a preview) passes at once. Counts the readings and the quick pictures.
class GatedReads : public TThumbnailSource
{
public:
    explicit GatedReads(std::shared_ptr<const TThumbnailSource> inner) : m_inner(std::move(inner)) {}

    std::optional<TSlidePicture> quick(const QString &path, QSizeF area, double stroke) const override
    {
        auto p = m_inner->quick(path, area, stroke);
        std::lock_guard lock(m_mutex);
        (p ? (p->preview ? m_previews : m_kept) : m_none) += 1;
        return p;
    }
    TSlidePicture read(const QString &path, QSizeF area, double stroke) const override
    {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_permits > 0; });
            --m_permits;
            ++m_reads;
        }
        return m_inner->read(path, area, stroke);
    }
    void allow(int n)
    {
        std::lock_guard lock(m_mutex);
        m_permits += n;
        m_changed.notify_all();
    }
    int reads() const { std::lock_guard lock(m_mutex); return m_reads; }
    int previews() const { std::lock_guard lock(m_mutex); return m_previews; }
    int kept() const { std::lock_guard lock(m_mutex); return m_kept; }

    struct OpenAtEnd
    {
        std::shared_ptr<GatedReads> source;
        ~OpenAtEnd() { source->allow(1 << 20); }
    };

private:
    std::shared_ptr<const TThumbnailSource> m_inner;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int m_permits = 0, m_reads = 0, m_previews = 0, m_kept = 0, m_none = 0;
};
