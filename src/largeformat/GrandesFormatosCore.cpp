/*
 * Helpers for the large-format order window. They convert pixel sizes to millimetres and labels,
 * read image dimensions, and build reduced previews without decoding huge BMP or PNG files whole.
 * They also check a size against a format's limits, name files, adapt file-dialog filters, and
 * check the user's input. montarPedido ties the inputs together: it validates the customer's
 * choices and builds an unsaved TPedido with one item.
 */
#include "GrandesFormatosCore.h"

#include "ImageProbe.h"
#include "LvError.h"
#include "Orientation.h"
#include "PictureLoader.h"
#include "uDMClient.h"
#include "uTypes.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace GrandesFormatos {

int mmFromPixels(int pixels, int resolucao)
{
    // A resolution of zero or below gives 0 rather than dividing by it.
    if (resolucao <= 0)
        return 0;
    // std::nearbyint rounds in the default mode: to nearest, halves to the even neighbour.
    return int(std::nearbyint(double(pixels) / resolucao * 2.54 * 10));
}

QString cmLabel(int pixels, int resolucao)
{
    if (resolucao <= 0)
        return QStringLiteral("0,00");
    // Rounded to whole millimetres first, then shown in centimetres. For example, 3000 px at 300
    // dpi gives 254 mm, shown as "25,40".
    const double cm = std::nearbyint(double(pixels) / resolucao * 2.54 * 10) / 10;
    return QString::number(cm, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString tamanhoImpressaoLabel(int widthPx, int heightPx, int resolucao)
{
    // Height comes first, then width, as "H X W".
    return cmLabel(heightPx, resolucao) + QStringLiteral(" X ") + cmLabel(widthPx, resolucao);
}

bool lerTamanhoImagem(const QString &path, int &width, int &height)
{
    int32_t w = 0, h = 0;
    // The fast header reader runs first; either dimension at zero or below triggers the fallbacks.
    getImageSize(path, w, h);
    if (w <= 0 || h <= 0) {
        // The header reader knows the file by its extension; Qt's reader looks at the content.
        QImageReader reader(path);
        // Auto-transform is off, so the size is in the stored picture's own directions, not
        // rotated by its orientation tag.
        reader.setAutoTransform(false);
        QSize s = reader.size();
        if (!s.isValid() || s.isEmpty())
            s = PictureLoader::decode(path).size();
        w = s.width();
        h = s.height();
    }
    if (w <= 0 || h <= 0) {
        width = height = 0;
        return false;
    }
    width = w;
    height = h;
    return true;
}

namespace {
quint32 le32(const uchar *p)
{
    // Little-endian, as BMP headers store their fields.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const uchar *p)
{
    return quint16(p[0] | p[1] << 8);
}
} // namespace

QImage bmpReduzido(const QString &path, QSize box)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // 54 bytes covers the 14-byte file header plus the 40-byte info header that the offsets below
    // read.
    const QByteArray head = f.read(54);
    if (head.size() < 54 || !head.startsWith("BM"))
        return {};
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    const qint64 offset = le32(h + 10);
    const quint32 infoSize = le32(h + 14);
    const qint32 w = qint32(le32(h + 18));
    const qint32 hRaw = qint32(le32(h + 22));
    const int bpp = le16(h + 28);
    const quint32 compression = le32(h + 30);
    // In BMP a positive height means rows are stored bottom-up; a negative height means top-down.
    const bool bottomUp = hRaw > 0;
    const qint64 height = bottomUp ? hRaw : -qint64(hRaw);
    // Only uncompressed 24- or 32-bit pixels are accepted, or bit-field 32-bit; anything else
    // returns a null image so the caller tries other readers.
    if (infoSize < 40 || w <= 0 || height <= 0 || (bpp != 24 && bpp != 32)
        || !(compression == 0 || (compression == 3 && bpp == 32)))
        return {};
    // Rows are padded to a multiple of 4 bytes. For example, 1001 px at 24 bit is 3003 bytes,
    // padded to 3004.
    const qint64 stride = (qint64(w) * bpp / 8 + 3) / 4 * 4;
    if (offset + stride * height > f.size())
        return {};
    // The output fits the box, keeps the picture's aspect, is never larger than the source, and is
    // at least 1x1.
    const QSize out = QSize(w, int(height)).scaled(box.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio)
                          .boundedTo(QSize(w, int(height))).expandedTo(QSize(1, 1));
    QImage img(out, QImage::Format_RGB32);
    if (img.isNull())
        return {};
    QByteArray row(stride, Qt::Uninitialized);
    const int step = bpp / 8;
    for (int y = 0; y < out.height(); ++y) {
        // Nearest-row sampling at the centre of each output row's span. For example, height 1000
        // scaled to 10 rows reads rows 50, 150, …, 950. Only one source row is held in memory at a
        // time.
        const qint64 sy = (2 * qint64(y) + 1) * height / (2 * out.height()); // the row at its centre
        const qint64 fileRow = bottomUp ? height - 1 - sy : sy;
        if (!f.seek(offset + fileRow * stride) || f.read(row.data(), stride) != stride)
            return {};
        const auto *src = reinterpret_cast<const uchar *>(row.constData());
        auto *dst = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const qint64 sx = (2 * qint64(x) + 1) * w / (2 * out.width());
            const uchar *px = src + sx * step;
            // BMP stores each pixel as blue, green, red; the 32-bit fourth byte is ignored.
            dst[x] = qRgb(px[2], px[1], px[0]);
        }
    }
    return img;
}

namespace {

// An uncompressed 24- or 32-bit BMP whose rows run past the end of its file.
bool bmpIncompleto(const QString &path)
{
    // Same header reading as bmpReduzido, but any unreadable or unsupported file answers false,
    // meaning "not known damaged".
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(54);
    if (head.size() < 54 || !head.startsWith("BM"))
        return false;
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    const qint64 offset = le32(h + 10);
    const qint32 w = qint32(le32(h + 18));
    const qint32 hRaw = qint32(le32(h + 22));
    const int bpp = le16(h + 28);
    const quint32 compression = le32(h + 30);
    const qint64 height = hRaw > 0 ? hRaw : -qint64(hRaw);
    if (w <= 0 || height <= 0 || (bpp != 24 && bpp != 32) || !(compression == 0 || compression == 3))
        return false;
    const qint64 stride = (qint64(w) * bpp / 8 + 3) / 4 * 4;
    // True only when the pixel rows the header promises need more bytes than the file has.
    return offset + stride * height > f.size();
}

} // namespace

Previa previa(const QString &path, int width, int height, QSize limite)
{
    using PictureLoader::Problem;
    Previa out;
    const int tag = getImageOrientation(path);
    const QSize upright = Orientation::upright(QSize(width, height), tag);
    // The preview box is 20% of the upright size, capped by limite. For example, 6000x4000 gives
    // 1200x800, and a 400x400 limit reduces that to 400x400.
    QSize box(int(upright.width() * 0.2), int(upright.height() * 0.2));
    box = box.boundedTo(limite).expandedTo(QSize(1, 1));
    // What to decode, in the stored picture's directions.
    const QSize fitted = QSize(width, height).scaled(Orientation::upright(box, tag), Qt::KeepAspectRatio)
                             .expandedTo(QSize(1, 1));
    QImage img;
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != QLatin1String("jpg") && ext != QLatin1String("jpeg")) {
        // A truncated BMP is reported as damaged without trying any decoder.
        if (bmpIncompleto(path)) {
            out.problema = Problem::Damaged;
            return out;
        }
        // Pictures of several hundred megabytes: never decoded whole.
        img = bmpReduzido(path, fitted);
        if (img.isNull()) {
            QImageReader reader(path);
            reader.setAutoTransform(false);
            // Only readers that can scale while decoding are used here; otherwise loading falls
            // through to PictureLoader below.
            if (reader.supportsOption(QImageIOHandler::ScaledSize)) { // PNG: decoded row by row
                reader.setScaledSize(fitted);
                img = reader.read();
            }
        }
    }
    if (img.isNull()) {
        // JPEG files, and anything the paths above could not read, are loaded at the fitted size.
        // A failure returns the loader's problem with no image.
        PictureLoader::Picture p = PictureLoader::load(path, fitted);
        if (!p.ok()) {
            out.problema = p.problem;
            return out;
        }
        img = p.image;
    }
    // Rotated upright only after decoding, then smoothly shrunk into the preview box.
    out.imagem = Orientation::toUpright(img, tag).scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return out;
}

QImage miniatura(const QString &path, int width, int height, QSize limite)
{
    // The problem is dropped; a failure yields a null image.
    return previa(path, width, height, limite).imagem;
}

QString checkImageSize(const TTamanhos &tam, int mmWidth, int mmHeight)
{
    // Sides are compared short with short and long with long, so a picture works in either
    // orientation.
    const int s = std::min(mmWidth, mmHeight);
    const int l = std::max(mmWidth, mmHeight);

    if (tam.Tam_Vert() > 0 && tam.Tam_Hor() > 0) {
        const int a = std::min(tam.Tam_Vert(), tam.Tam_Hor());
        const int b = std::max(tam.Tam_Vert(), tam.Tam_Hor());
        // Each side may differ by up to 10 mm. For example, a 300x400 size accepts a 305x395
        // picture.
        if (std::abs(s - a) > 10 || std::abs(l - b) > 10)
            return QStringLiteral("Arquivo fora do tamanho especificado.");
    }

    const int m1 = tam.TamanhoMaximo1();
    const int m2 = tam.TamanhoMaximo2();
    if (m1 > 0 && m2 > 0) {
        const int L = std::max(m1, m2);
        const int S = std::min(m1, m2);
        // Both maxima are set: the picture fits if its long side is within the larger maximum and
        // its short side within the smaller one.
        if (L >= l && S >= s)
            return {};
        return QStringLiteral("A imagem não pode exceder o tamanho máximo de: %1x%2 / %2x%1 mm")
            .arg(L)
            .arg(S);
    }
    // Only one maximum is set: it limits just the short side, so a long strip passes.
    if (m1 > 0 || m2 > 0) {
        const int L = std::max(m1, m2);
        if (L >= s)
            return {};
        return QStringLiteral("O menor lado da imagem não pode exceder o tamanho máximo de: %1 mm")
            .arg(L);
    }
    return {};
}

QString productWarning(const TProdutoFinal &prod, int mmWidth, int mmHeight)
{
    // The warning needs a positive threshold and a non-blank message. It is given only when the
    // short side is strictly above the threshold.
    if (prod.Tam_Warning() > 0 && !prod.MSG_Warning().trimmed().isEmpty()
        && std::min(mmWidth, mmHeight) > prod.Tam_Warning())
        return prod.MSG_Warning();
    return {};
}

namespace {
QString semSeparadores(QString text)
{
    // Slashes become underscores, so each part stays inside a single file name.
    return text.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
}
} // namespace

QString nomeArquivo(const QString &material, const QString &produto, const QString &tamanho,
                    const QString &picturePath)
{
    // Only the picture's file name is used, not its folder. For example, "Lona", "Banner 1/2",
    // "90X120" and "C:/f/foto.jpg" give "Lona_Banner 1_2_90X120_foto.jpg".
    return semSeparadores(material) + QLatin1Char('_') + semSeparadores(produto) + QLatin1Char('_')
           + semSeparadores(tamanho) + QLatin1Char('_')
           + semSeparadores(QFileInfo(picturePath).fileName());
}

QString filtroDialogo(const QString &filtro)
{
    // Only the first bar splits the text. For example, "Imagens|*.jpg; *.png" becomes "Imagens
    // (*.jpg *.png)", and text without a bar is returned as it is.
    const qsizetype bar = filtro.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filtro;
    QStringList patterns = filtro.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &p : patterns)
        p = p.trimmed();
    patterns.removeAll(QString());
    return filtro.left(bar).trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
           + QLatin1Char(')');
}

QString confirmacaoEnvio(const QString &tamanhoLabel)
{
    // A carriage return separates the size sentence from the question.
    return QStringLiteral("O arquivo será impresso no tamanho ") + tamanhoLabel + QChar(13)
           + QStringLiteral("Deseja continuar?");
}

QString informacaoFaltando(const QString &nome, double quantidade)
{
    if (nome.trimmed().isEmpty())
        return QStringLiteral("Informe o nome do cliente.");
    // The quantity is rounded with halves to even first, so 0.5 still counts as missing and 1.5
    // counts as 2.
    if (std::nearbyint(quantidade) < 1)
        return QStringLiteral("Informe a quantidade de cópias (de 1 a 100).");
    return QString();
}

std::unique_ptr<TPedido> montarPedido(const Escolha &e, const QString &pathArq,
                                      const QString &nomeArq)
{
    // Invalid input throws before any order object is made.
    if (const QString falta = informacaoFaltando(e.nome, e.quantidade); !falta.isEmpty())
        throw ELumivista(falta);
    // -1 makes a new, empty order; nothing is stored until it is saved.
    auto pedido = std::make_unique<TPedido>(-1);
    pedido->setNome(e.nome);
    pedido->setFone(e.fone);
    pedido->setObservacao(e.observacao);
    pedido->setPathArq(pathArq);
    // The item takes the unsaved order number (-1) and item number 1. The height in mm goes in as
    // Altura and the width as Largura, the size id as Tam, and the material id as Acabamento.
    pedido->addItem(e.classe, e.tipoPedido, pathArq, nomeArq, pedido->IdPedido(),
                    int(pedido->Itens().size()) + 1, int(std::nearbyint(e.quantidade)),
                    e.idTamanho, e.idMaterial, e.mmHeight, e.mmWidth, 0, 0, 0, QString(),
                    StatusItem::Enviar, QString(), QString(), QString(), QString(),
                    e.idProdutoFinal);
    return pedido;
}

} // namespace GrandesFormatos
