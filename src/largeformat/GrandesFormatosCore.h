#pragma once

#include "PictureLoader.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

class TTamanhos;
class TProdutoFinal;
class TAcabamento;
class TPedido;

// The computations of the large-format order, free of widgets: how big a picture prints at a
// size's resolution, whether that fits the size, the text shown to the user, the name of the copy
// and the one-item order.
namespace GrandesFormatos {

// Millimetres of a length of `pixels` at `resolucao` dots per inch: pixels / resolucao × 2.54 × 10,
// rounded to the nearest integer with halves to the even neighbour. 0 when resolucao <= 0.
int mmFromPixels(int pixels, int resolucao);

// Centimetres of a length of `pixels` at `resolucao`, rounded to one decimal and written with two
// decimals and a comma ("41,90"). "0,00" when resolucao <= 0.
QString cmLabel(int pixels, int resolucao);

// The print size as the window shows it: height, " X ", width ("100,00 X 150,00").
QString tamanhoImpressaoLabel(int widthPx, int heightPx, int resolucao);
// What the label shows when no picture is loaded.
inline const QString kTamanhoVazio = QStringLiteral("0,00 X 0,00");

// The picture's pixel size as stored (no EXIF turn): from the file header, else from Qt's reader,
// else by decoding it. False (0 by 0) when the file cannot be read as a picture.
bool lerTamanhoImagem(const QString &path, int &width, int &height);

// The preview: the picture decoded at a reduced scale and turned upright by its EXIF orientation,
// fitting a fifth of its upright sides (trunc(w × 0.2) by trunc(h × 0.2), swapped when the
// orientation swaps them) and `limite`. Decoding it also finds a damaged picture (truncated or
// corrupt data), which is refused; a picture too large to decode even at the reduced scale is
// still taken, without a preview (its copy is a byte copy).
struct Previa
{
    QImage imagem;
    PictureLoader::Problem problema = PictureLoader::Problem::None;
    // Whether the order may take the picture: anything but a damaged or unreadable file.
    bool aceita() const
    {
        return problema == PictureLoader::Problem::None || problema == PictureLoader::Problem::TooLarge;
    }
};
Previa previa(const QString &path, int width, int height, QSize limite);
// The same, answering only the image (null when there is none).
QImage miniatura(const QString &path, int width, int height, QSize limite);

// An uncompressed 24- or 32-bit BMP decoded straight to at most `box` (aspect ratio kept) by
// reading only the rows it needs, one at a time: a BMP of any size costs one row of memory.
// Null for any other kind of file.
QImage bmpReduzido(const QString &path, QSize box);

// The size's limits for a picture of mmWidth × mmHeight millimetres (either orientation):
//  - a fixed size (Tam_Vert and Tam_Hor > 0) allows 10 mm on each side;
//  - with both maximums set, the longer side may reach the larger, the shorter the smaller;
//  - with one maximum set, the shorter side may reach the larger of the two.
// Answers an empty text when the picture fits, else the message for the user.
QString checkImageSize(const TTamanhos &tam, int mmWidth, int mmHeight);

// The product's warning for a picture whose shorter side exceeds Tam_Warning (when the product
// has a threshold and a non-blank text); empty when there is nothing to say. The text is answered
// as stored (untrimmed).
QString productWarning(const TProdutoFinal &prod, int mmWidth, int mmHeight);

// The name of the copy in the order folder: material, "_", product, "_", size, "_", the picture's
// file name (extension included). Path separators in the catalog texts become "_", so the copy
// never leaves the order folder.
QString nomeArquivo(const QString &material, const QString &produto, const QString &tamanho,
                    const QString &picturePath);

// The pictures the file dialog offers, written as "description|pattern; pattern; …".
inline const QString kFiltroImagens = QStringLiteral("Imagens|*.jpg; *.jpeg; *png; *.bmp");
// The same filter as Qt's file dialog reads it: "Imagens (*.jpg *.jpeg *png *.bmp)".
QString filtroDialogo(const QString &filtro);

// The confirmation asked before sending.
QString confirmacaoEnvio(const QString &tamanhoLabel);

// What the customer chose and entered for one large-format order.
struct Escolha
{
    int idMaterial = 0;
    int idProdutoFinal = 0;
    int idTamanho = 0;
    QString classe;     // the size's Classe
    QString tipoPedido; // the size's TipoPedido
    int mmWidth = 0;
    int mmHeight = 0;
    QString nome;
    QString fone;
    QString observacao;
    double quantidade = 1;
};

// What the customer must fill in before a large-format order goes: the name and a quantity of at
// least 1. Answers the message for the first one missing ("Informe o nome do cliente.",
// "Informe a quantidade de cópias (de 1 a 100)."); empty when both are there.
QString informacaoFaltando(const QString &nome, double quantidade);

// The new order (not yet stored) with its one item: the file `nomeArq` in `pathArq` (the order
// folder, ending with a separator). Raises ELumivista with informacaoFaltando's message when the
// name or the quantity is missing.
std::unique_ptr<TPedido> montarPedido(const Escolha &e, const QString &pathArq,
                                      const QString &nomeArq);

} // namespace GrandesFormatos
