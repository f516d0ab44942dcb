#pragma once

// The page file check without its window: a page picture must fit the page it is given for.
// Printed at the page's resolution, its height and width must each lie within 5 % of the page's
// (every value rounded to whole millimetres, halves to even). The window (TfViewFileCrop) shows the
// texts below, the picture with a red veil, the page frame over it and the green safety margin.

#include "PictureLoader.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <cstdint>

class QPainter;

// The message of a refused file.
inline const QString kMsgLaminaForaDosLimites =
    QStringLiteral("O arquivo não respeita os limites máximos de proporção e tamanho.");

class TConferenciaLamina
{
public:
    // Page height and width and safety margin in millimetres; a resolution of 0 counts as 300.
    TConferenciaLamina(int altura, int largura, int resolucao, int margem);

    int altura() const { return FAltura; }
    int largura() const { return FLargura; }
    int resolucao() const { return FResolucao; }
    int margem() const { return FMargem; }

    // Prepares the check for a picture file: its stored pixel size (header probe, else a full
    // decode within the memory limit), an upright thumbnail at 20 % of it, and the texts. False
    // when the file cannot be used - unreadable, damaged, too large to decode - (then nothing is
    // ready and problema() says why).
    bool preparar(const QString &arquivo);
    PictureLoader::Problem problema() const { return FProblema; }
    // The same for a size and thumbnail known already (tests and callers with their own decoder).
    void preparar(const QString &nomeArquivo, uint32_t larguraArquivo, uint32_t alturaArquivo,
                  const QImage &miniatura, const QString &resolucaoExif);
    bool pronto() const { return FPronto; }

    uint32_t alturaArquivo() const { return FAlturaArquivo; }
    uint32_t larguraArquivo() const { return FLarguraArquivo; }
    const QImage &miniatura() const { return FMiniatura; }

    // "<name> (<H>cm X <W>cm) Resolução: <EXIF resolution>" ("não informada" when the picture
    // records none): the picture's size at the page's
    // resolution, rounded to two decimals and written shortest with a decimal comma.
    const QString &textoArquivo() const { return FTextoArquivo; }
    // "<h>cm X <w>cm  resolução: <dpi> dpi.": the page.
    QString textoTamanho() const;
    // "Margem de Segurança: <m>mm    ", or empty with no margin.
    QString textoMargem() const;

    // The file's measures at the page's resolution, rounded to whole millimetres.
    int alturaArquivoMm() const;
    int larguraArquivoMm() const;
    // Whether the picture fits: each side within 0.95 and 1.05 of the page's, rounded.
    bool cabe() const;
    // The picture's resolution printed on the page: the lesser of its two sides' pixels per inch
    // of the page's measure, rounded; 0 before preparing.
    int resolucaoNaLamina() const;
    // Whether that reaches the page's resolution (the star of the prints: below it, a warning).
    bool resolucaoSuficiente() const;
    // "Resolução na lâmina: 287 dpi", and when below the page's, why it matters.
    QString textoResolucao() const;

    // Layout in a base area of the given size: the picture area (the thumbnail fitted to the
    // width, or to the height when that is too high) and the page frame (the page's proportions
    // fitted to the picture area), both centred. Empty before preparing.
    QRectF areaImagem(const QSizeF &base) const;
    QRectF quadroPagina(const QSizeF &base) const;
    // The part of the thumbnail under the page frame.
    QRectF recorte(const QRectF &area, const QRectF &quadro) const;

    // Paints the whole check into a base area: the thumbnail under a red veil, the page's part of
    // it over the frame, the frame's dark-green outline and the green margin bands.
    void pintar(QPainter &p, const QSizeF &base) const;

private:
    int FAltura;
    int FLargura;
    int FResolucao;
    int FMargem;
    uint32_t FAlturaArquivo = 0;
    uint32_t FLarguraArquivo = 0;
    QImage FMiniatura;
    QString FTextoArquivo;
    bool FPronto = false;
    PictureLoader::Problem FProblema = PictureLoader::Problem::None;
};

// Rounds to the nearest whole number, halves to the even neighbour.
long long arredondarPar(double v);
// A number rounded to two decimals (halves to even), shortest, decimal comma: 25.4 -> "25,4".
QString textoDecimalCurto(double v);
