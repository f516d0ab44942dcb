#include "PictureLoader.h"

#include "ImageProbe.h"
#include "Orientation.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>
#include <memory>

namespace {

std::atomic<qint64> g_memoryLimit{qint64(1024) * 1024 * 1024};

using PictureLoader::Picture;
using PictureLoader::Problem;

Picture failed(Problem p)
{
    Picture r;
    r.problem = p;
    return r;
}

// ---- JPEG through libjpeg -----------------------------------------------------------------------

// libjpeg reports fatal errors through error_exit (here a jump back to the caller) and recoverable
// problems as warnings; the warnings that mean missing or corrupt picture data mark the picture
// damaged. Others (stray bytes between segments, odd JFIF versions) leave the picture whole.
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool damaged = false;
};

void onError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:          // "Premature end of JPEG file"
    case JWRN_HIT_MARKER:        // "premature end of data segment"
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
        reinterpret_cast<ErrorManager *>(cinfo->err)->damaged = true;
        break;
    default:
        break;
    }
}

// Everything the decode touches after setjmp lives here, so a jump back leaves nothing undefined.
struct JpegJob
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    const uchar *data = nullptr;
    size_t size = 0;
    QSize atLeast;
    qint64 limit = 0;
    bool costOnly = false;
    qint64 cost = 0;
    bool useQt = false; // a colour space libjpeg does not turn into RGB (CMYK, YCCK)
    Picture result;
};

// The memory a decode at the chosen output size takes: the output pixels and, for a file with
// more than one scan (progressive), the coefficients of the whole picture libjpeg keeps.
qint64 jpegCost(const jpeg_decompress_struct &c)
{
    qint64 cost = qint64(c.output_width) * c.output_height * 4;
    if (jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct *>(&c))) {
        for (int i = 0; i < c.num_components; ++i)
            cost += qint64(c.comp_info[i].width_in_blocks) * c.comp_info[i].height_in_blocks
                    * DCTSIZE2 * qint64(sizeof(JCOEF));
    }
    return cost;
}

// Huffman-coded data needs at least one bit for every 8 x 8 block of the picture (each block's DC
// difference has a code of one bit or more), so a file shorter than that cannot hold the picture
// its header states: refused before any work. Arithmetic coding has no such floor.
bool tooShortForItsSize(const jpeg_decompress_struct &c, size_t fileSize)
{
    if (c.arith_code)
        return false;
    const qint64 blocks = (qint64(c.image_width) + 7) / 8 * ((qint64(c.image_height) + 7) / 8);
    return qint64(fileSize) * 8 < blocks;
}

void runJpeg(JpegJob *job)
{
    jpeg_decompress_struct &c = job->cinfo;
    if (setjmp(job->err.jump)) {
        jpeg_destroy_decompress(&c);
        if (!job->costOnly)
            job->result = failed(Problem::Damaged);
        return;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(&c, TRUE);
    if (c.image_width == 0 || c.image_height == 0 || job->err.damaged
        || tooShortForItsSize(c, job->size)) {
        jpeg_destroy_decompress(&c);
        job->result = failed(Problem::Damaged);
        return;
    }
    if (c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK) {
        job->useQt = true;
        jpeg_destroy_decompress(&c);
        return;
    }
    c.out_color_space = JCS_EXT_BGRA; // Format_RGB32's byte order, opaque
    // The smallest scale n/8 whose output still covers the size asked for; never enlarged.
    c.scale_denom = 8;
    c.scale_num = 8;
    if (job->atLeast.isValid() && !job->atLeast.isEmpty()) {
        for (unsigned n = 1; n < 8; ++n) {
            const qint64 w = (qint64(c.image_width) * n + 7) / 8;
            const qint64 h = (qint64(c.image_height) * n + 7) / 8;
            if (w >= job->atLeast.width() && h >= job->atLeast.height()) {
                c.scale_num = n;
                break;
            }
        }
    }
    jpeg_calc_output_dimensions(&c);
    job->cost = jpegCost(c);
    if (job->costOnly) {
        jpeg_destroy_decompress(&c);
        return;
    }
    if (job->cost > job->limit) {
        jpeg_destroy_decompress(&c);
        job->result = failed(Problem::TooLarge);
        return;
    }
    job->result.image = QImage(int(c.output_width), int(c.output_height), QImage::Format_RGB32);
    if (job->result.image.isNull()) {
        jpeg_destroy_decompress(&c);
        job->result = failed(Problem::TooLarge);
        return;
    }
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height && !job->err.damaged) {
        JSAMPROW row = job->result.image.scanLine(int(c.output_scanline));
        jpeg_read_scanlines(&c, &row, 1);
    }
    if (job->err.damaged) {
        // A damaged picture stops here: the rest of it would be invented grey.
        jpeg_abort_decompress(&c);
    } else {
        jpeg_finish_decompress(&c);
    }
    jpeg_destroy_decompress(&c);
    if (job->err.damaged)
        job->result = failed(Problem::Damaged);
}

struct MappedFile
{
    QFile file;
    const uchar *data = nullptr;
    QByteArray whole;
    qint64 size = 0;

    Problem open(const QString &path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            return Problem::Missing;
        if (!info.isFile())
            return Problem::Unreadable;
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly))
            return Problem::Unreadable;
        size = file.size();
        if (size <= 0)
            return Problem::Empty;
        data = file.map(0, size);
        if (!data) {
            whole = file.readAll();
            if (whole.size() != size)
                return Problem::Unreadable;
            data = reinterpret_cast<const uchar *>(whole.constData());
        }
        return Problem::None;
    }
    bool isJpeg() const { return size >= 2 && data[0] == 0xFF && data[1] == 0xD8; }
};

// A decode of the mapped file's JPEG data at the smallest scale that covers `atLeast`.
std::unique_ptr<JpegJob> jpegJob(const MappedFile &f, QSize atLeast)
{
    auto job = std::make_unique<JpegJob>();
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = onError;
    job->err.pub.emit_message = onMessage;
    job->data = f.data;
    job->size = size_t(f.size);
    job->atLeast = atLeast;
    return job;
}

// ---- other formats through Qt -------------------------------------------------------------------

Picture loadWithQt(const QString &path, QSize atLeast, qint64 limit)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return failed(Problem::NotAPicture);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return failed(Problem::Damaged);
    if (qint64(full.width()) * full.height() * 4 > limit)
        return failed(Problem::TooLarge);
    reader.setAllocationLimit(int(std::min<qint64>(limit / (1024 * 1024) + 1, INT32_MAX)));
    if (atLeast.isValid() && !atLeast.isEmpty() && reader.format() == "jpeg"
        && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(full.scaled(atLeast, Qt::KeepAspectRatioByExpanding).boundedTo(full));
    QImage img = reader.read();
    if (img.isNull())
        return failed(Problem::Damaged);
    if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32)
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    Picture r;
    r.image = img;
    return r;
}

} // namespace

namespace PictureLoader {

QString problemText(Problem problem)
{
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::Missing:
        return QStringLiteral("O arquivo não foi encontrado.");
    case Problem::Unreadable:
        return QStringLiteral("Não foi possível ler o arquivo.");
    case Problem::Empty:
        return QStringLiteral("O arquivo está vazio (0 bytes).");
    case Problem::NotAPicture:
        return QStringLiteral("O arquivo não é uma imagem que o programa consiga abrir.");
    case Problem::Damaged:
        return QStringLiteral("A imagem está danificada ou incompleta (os dados da foto terminam antes do fim ou estão corrompidos).");
    case Problem::TooLarge:
        return QStringLiteral("A imagem é grande demais para ser aberta com a memória permitida.");
    }
    return {};
}

qint64 memoryLimit()
{
    return g_memoryLimit.load();
}

void setMemoryLimit(qint64 bytes)
{
    g_memoryLimit.store(std::max<qint64>(bytes, 1));
}

qint64 decodeCost(const QString &path, QSize atLeast)
{
    MappedFile f;
    if (f.open(path) != Problem::None)
        return 0;
    if (f.isJpeg()) {
        auto job = jpegJob(f, atLeast);
        job->costOnly = true;
        runJpeg(job.get());
        if (!job->useQt)
            return job->cost;
    }
    const QSize s = QImageReader(path).size();
    return s.isValid() ? qint64(s.width()) * s.height() * 4 : 0;
}

Picture load(const QString &path, QSize atLeast)
{
    const qint64 limit = memoryLimit();
    MappedFile f;
    if (const Problem p = f.open(path); p != Problem::None)
        return failed(p);
    if (f.isJpeg()) {
        auto job = jpegJob(f, atLeast);
        job->limit = limit;
        runJpeg(job.get());
        if (!job->useQt)
            return job->result;
    }
    return loadWithQt(path, atLeast, limit);
}

QImage decode(const QString &path, QSize atLeast)
{
    return load(path, atLeast).image;
}

Picture loadUprightThumbnail(const QString &path, QSize box)
{
    if (box.isEmpty())
        return failed(Problem::NotAPicture);
    const int tag = getImageOrientation(path);
    const QSize storedBox = Orientation::swapsSides(tag) ? box.transposed() : box;
    int32_t w = 0, h = 0;
    QSize need;
    if (getImageSize(path, w, h))
        need = QSize(w, h).scaled(storedBox, Qt::KeepAspectRatio);
    Picture p = load(path, need);
    if (!p.ok())
        return p;
    p.image = Orientation::toUpright(
        p.image.scaled(storedBox, Qt::KeepAspectRatio, Qt::SmoothTransformation), tag);
    return p;
}

QImage uprightThumbnail(const QString &path, QSize box)
{
    return loadUprightThumbnail(path, box).image;
}

} // namespace PictureLoader
