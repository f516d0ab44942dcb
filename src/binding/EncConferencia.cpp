/*
 * Checks one page picture against the page it is meant for, and draws that check. A
 * TConferenciaLamina is built from the page's measures, then prepared either from a file (size
 * probe, upright thumbnail, EXIF resolution) or from values already known. The FPronto flag, set
 * only at the end of preparing, gates the resolution, text and layout answers. The size, fit and
 * resolution answers all convert pixels to millimetres at the page's resolution and round with
 * arredondarPar. pintar draws through areaImagem, quadroPagina and recorte, which share one layout
 * of the thumbnail in the base area.
 */
#include "EncConferencia.h"

#include "ExifData.h"
#include "ImageProbe.h"
#include "Orientation.h"
#include "PictureLoader.h"

#include <QFileInfo>
#include <QLocale>
#include <QPainter>

#include <cfenv>
#include <cmath>

long long arredondarPar(double v)
{
    // The default rounding mode rounds halves to the even neighbour.
    const int modo = std::fegetround();
    // std::nearbyint follows the current rounding mode, so the mode is forced for this call and
    // the caller's mode is put back afterwards: 2.5 gives 2, 3.5 gives 4.
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(modo);
    return static_cast<long long>(r);
}

QString textoDecimalCurto(double v)
{
    // The Brazilian locale gives the decimal comma; without group separators 1234.5 reads "1234,5"
    // rather than "1.234,5".
    QLocale br(QLocale::Portuguese, QLocale::Brazil);
    br.setNumberOptions(QLocale::OmitGroupSeparator);
    // The value is rounded in hundredths first, so 1.125 becomes 112.5, then 112, and is written
    // "1,12". The shortest form drops trailing zeros, so 1.5 stays "1,5".
    const double centesimos = double(arredondarPar(v * 100.0));
    return br.toString(centesimos / 100.0, 'g', QLocale::FloatingPointShortest);
}

// A resolution of 0 becomes 300 because every pixel-to-millimetre conversion divides by it.
TConferenciaLamina::TConferenciaLamina(int altura, int largura, int resolucao, int margem)
    : FAltura(altura), FLargura(largura), FResolucao(resolucao == 0 ? 300 : resolucao),
      FMargem(margem)
{
}

bool TConferenciaLamina::preparar(const QString &arquivo)
{
    // Cleared first, so a failed call leaves the check not ready even after an earlier success.
    FPronto = false;
    FProblema = PictureLoader::Problem::None;
    int32_t w = 0, h = 0;
    // The header probe avoids a full decode; only when it fails is the picture decoded in full,
    // and a failure of that decode is kept for problema().
    if (!getImageSize(arquivo, w, h)) {
        const PictureLoader::Picture cheia = PictureLoader::load(arquivo);
        if (!cheia.ok()) {
            FProblema = cheia.problem;
            return false;
        }
        w = cheia.image.width();
        h = cheia.image.height();
    }
    // A thumbnail at 20 % of the stored size, shown upright.
    const int orientacao = getImageOrientation(arquivo);
    // Each stored side is taken at 20 %, at least 1 pixel: 4000 x 3000 asks for an 800 x 600 box,
    // which is passed through Orientation::upright with the EXIF orientation.
    const QSize caixa = Orientation::upright(QSize(std::max(1, int(w * 0.2)), std::max(1, int(h * 0.2))), orientacao);
    const PictureLoader::Picture mini = PictureLoader::loadUprightThumbnail(arquivo, caixa);
    if (!mini.ok()) {
        FProblema = mini.problem;
        return false;
    }
    ExifData exif;
    QString resExif;
    if (exif.load(arquivo))
        resExif = exif.resolutionText();
    // The stored pixel size is passed on; a missing EXIF resolution stays empty and is written
    // "não informada".
    preparar(QFileInfo(arquivo).fileName(), uint32_t(w), uint32_t(h), mini.image, resExif);
    return true;
}

void TConferenciaLamina::preparar(const QString &nomeArquivo, uint32_t larguraArquivo,
                                  uint32_t alturaArquivo, const QImage &miniatura,
                                  const QString &resolucaoExif)
{
    FLarguraArquivo = larguraArquivo;
    FAlturaArquivo = alturaArquivo;
    FMiniatura = miniatura;
    // Pixels over dots per inch give inches, and times 2.54 give centimetres: 3600 pixels at 300
    // dpi are 12 inches, 30.48 cm.
    const double h = double(alturaArquivo) / FResolucao * 2.54;
    const double w = double(larguraArquivo) / FResolucao * 2.54;
    FTextoArquivo = nomeArquivo + QStringLiteral(" (") + textoDecimalCurto(h) +
                    QStringLiteral("cm X ") + textoDecimalCurto(w) +
                    QStringLiteral("cm) Resolução: ") +
                    (resolucaoExif.isEmpty() ? QStringLiteral("não informada") : resolucaoExif);
    FPronto = true;
}

QString TConferenciaLamina::textoTamanho() const
{
    return textoDecimalCurto(FAltura / 10.0) + QStringLiteral("cm X ") +
           textoDecimalCurto(FLargura / 10.0) + QStringLiteral("cm") +
           QStringLiteral("  resolução: ") + QString::number(FResolucao) + QStringLiteral(" dpi.");
}

QString TConferenciaLamina::textoMargem() const
{
    if (FMargem <= 0)
        return QString();
    return QStringLiteral("Margem de Segurança: ") + QString::number(FMargem) +
           QStringLiteral("mm    ");
}

int TConferenciaLamina::alturaArquivoMm() const
{
    // This is the same conversion in millimetres: 3600 pixels at 300 dpi give 304.8, rounded to
    // 305.
    return int(arredondarPar(double(FAlturaArquivo) / FResolucao * 2.54 * 10.0));
}

int TConferenciaLamina::larguraArquivoMm() const
{
    return int(arredondarPar(double(FLarguraArquivo) / FResolucao * 2.54 * 10.0));
}

bool TConferenciaLamina::cabe() const
{
    // The bounds are rounded too: a 300 mm page accepts 285 to 315 mm, so a 305 mm file fits. Both
    // sides must lie within their own bounds.
    const long long hMax = arredondarPar(FAltura * 1.05);
    const long long hMin = arredondarPar(FAltura * 0.95);
    const long long wMax = arredondarPar(FLargura * 1.05);
    const long long wMin = arredondarPar(FLargura * 0.95);
    const int h = alturaArquivoMm();
    const int w = larguraArquivoMm();
    return !(h < hMin || h > hMax || w < wMin || w > wMax);
}

int TConferenciaLamina::resolucaoNaLamina() const
{
    // Guards the divisions below. An unprepared check answers 0, so resolucaoSuficiente is then
    // false.
    if (!FPronto || FAltura <= 0 || FLargura <= 0)
        return 0;
    // Page millimetres over 25.4 give inches. 3500 pixels across a 300 mm (11.81 in) page give
    // about 296 dpi, and the poorer of the two sides decides.
    const double porLargura = double(FLarguraArquivo) / (FLargura / 25.4);
    const double porAltura = double(FAlturaArquivo) / (FAltura / 25.4);
    return int(arredondarPar(std::min(porLargura, porAltura)));
}

bool TConferenciaLamina::resolucaoSuficiente() const
{
    return resolucaoNaLamina() >= FResolucao;
}

QString TConferenciaLamina::textoResolucao() const
{
    if (!FPronto)
        return QString();
    QString t = QStringLiteral("Resolução na lâmina: ") + QString::number(resolucaoNaLamina()) + QStringLiteral(" dpi");
    if (!resolucaoSuficiente())
        t += QStringLiteral(" - abaixo dos ") + QString::number(FResolucao)
             + QStringLiteral(" dpi da lâmina: a impressão pode sair sem nitidez.");
    return t;
}

QRectF TConferenciaLamina::areaImagem(const QSizeF &base) const
{
    // A null thumbnail or an empty base yields an empty area, which stops quadroPagina, recorte
    // and pintar.
    if (!FPronto || FMiniatura.isNull() || base.isEmpty())
        return QRectF();
    double w = base.width();
    // The thumbnail is fitted to the width keeping its ratio, then to the height if too tall: 800
    // x 600 in a 400 x 400 base gets 400 x 300 at y 50.
    double h = FMiniatura.height() * w / FMiniatura.width();
    if (h > base.height()) {
        h = base.height();
        w = FMiniatura.width() * h / FMiniatura.height();
    }
    return QRectF((base.width() - w) / 2.0, (base.height() - h) / 2.0, w, h);
}

QRectF TConferenciaLamina::quadroPagina(const QSizeF &base) const
{
    const QRectF area = areaImagem(base);
    if (area.isEmpty() || FAltura <= 0 || FLargura <= 0)
        return QRectF();
    double w, h;
    // A landscape page takes the area's width, any other page the area's height: a 300 x 600 mm
    // page over that 400 x 300 area becomes 400 x 200, centred at y 100.
    if (FAltura < FLargura) {
        w = area.width();
        h = w * FAltura / FLargura;
    } else {
        h = area.height();
        w = h * FLargura / FAltura;
    }
    return QRectF((base.width() - w) / 2.0, (base.height() - h) / 2.0, w, h);
}

QRectF TConferenciaLamina::recorte(const QRectF &area, const QRectF &quadro) const
{
    if (area.isEmpty())
        return QRectF();
    const double tw = FMiniatura.width();
    const double th = FMiniatura.height();
    // Each frame edge's offset from the area is scaled by thumbnail pixels per base unit: with an
    // 800 x 600 thumbnail in (0, 50, 400, 300) and the frame (0, 100, 400, 200), the source runs
    // from 0, 100 to 800, 500.
    const double l = tw * (quadro.x() - area.x()) / area.width();
    const double t = th * (quadro.y() - area.y()) / area.height();
    const double r = tw * (quadro.x() + quadro.width() - area.x()) / area.width();
    const double b = th * (quadro.y() + quadro.height() - area.y()) / area.height();
    return QRectF(QPointF(l, t), QPointF(r, b));
}

void TConferenciaLamina::pintar(QPainter &p, const QSizeF &base) const
{
    if (!FPronto)
        return;
    const QRectF area = areaImagem(base);
    const QRectF quadro = quadroPagina(base);
    if (area.isEmpty())
        return;
    // Saved and restored so the opacity, pen, brush and hint set here do not leak to the caller's
    // painter.
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture under a red veil.
    p.setOpacity(0.4);
    p.drawImage(area, FMiniatura);
    // The red fill at 0.4 over the picture drawn at 0.4 makes the veil.
    p.fillRect(area, QColor(0xFF, 0x00, 0x00));
    // The page's part of the picture over the frame.
    p.setOpacity(0.8);
    p.drawImage(quadro, FMiniatura, recorte(area, quadro));
    p.setOpacity(1.0);
    p.setPen(QPen(QColor(0x00, 0x64, 0x00), 2.0, Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(quadro);
    if (FMargem >= 1) {
        // The margin in millimetres becomes frame units per axis: 5 mm on a 300 mm page shown 200
        // units high is about 3.3 units.
        const double mh = quadro.height() * FMargem / FAltura;
        const double mw = quadro.width() * FMargem / FLargura;
        const QColor verde(0x00, 0xFF, 0x00);
        p.setOpacity(0.4);
        p.fillRect(QRectF(quadro.left(), quadro.top(), quadro.width(), mh), verde);
        p.fillRect(QRectF(quadro.left(), quadro.bottom() - mh, quadro.width(), mh), verde);
        // The side bands stop at the top and bottom bands, so no corner is painted twice and
        // darkened.
        p.fillRect(QRectF(quadro.left(), quadro.top() + mh, mw, quadro.height() - 2 * mh), verde);
        p.fillRect(QRectF(quadro.right() - mw, quadro.top() + mh, mw, quadro.height() - 2 * mh),
                   verde);
    }
    p.restore();
}
