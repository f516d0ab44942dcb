#pragma once

// Binding sheets: a page layout of boxes, texts, lines and picture areas in units of an 800 by
// 1131 page (the proportions of A4), and the renderer that draws a layout into a 2480 by 3507
// picture (A4 at 300 dots per inch, scale 3.1). The four sheet layouts are uTemplateFichas.h.
// Plain QPainter on QImage: no widgets, usable from any thread.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

// What a page layout holds, in drawing order.
struct TElementoFicha
{
    enum TTipo {
        tpCaixa,    // a box: filled, then outlined (the outline is not scaled)
        tpTexto,    // a caption or value text in its rectangle
        tpLinha,    // a line, see TLado
        tpImagem,   // a picture area (an empty one draws nothing)
        tpMarcador, // a layout that only marks an area: never drawn
    };
    enum TLado {
        ldTopo,     // from the top-left to the top-right corner
        ldEsquerda, // from the top-left to the bottom-left corner
        ldDiagonal, // from the top-left to the bottom-right corner
    };

    TTipo tipo = tpMarcador;
    QRectF rect;
    bool habilitado = true;
    // Boxes: fill and outline. Texts: font colour (cor). Lines: colour and thickness (scaled).
    QColor cor = QColor(224, 224, 224);
    QColor contorno = Qt::black;
    double espessura = 1.0;
    // Texts.
    QString texto;
    QString familia;        // empty: the default family
    double tamanho = 10.0;  // in page units
    bool negrito = false;
    int alinhamento = 0x0001 | 0x0080; // Qt::AlignLeft | Qt::AlignVCenter
    bool quebra = false;   // word wrapping
    bool ajustar = false;  // one line kept inside its rectangle: drawn smaller, down to
                           // kAjusteMinimo of its size, then cut short with "…"
    // Lines.
    TLado lado = ldTopo;
    // Picture areas.
    QImage imagem;
};

// A page layout.
struct TLayoutFicha
{
    double largura = 800.0;
    double altura = 1131.0;
    std::vector<TElementoFicha> filhos;

    TElementoFicha &caixa(double x, double y, double w, double h);
    // A text; bold captions, regular values.
    TElementoFicha &texto(double x, double y, double w, double h, const QString &texto,
                          bool negrito = false, double tamanho = 10.0);
    TElementoFicha &linha(double x, double y, double w, double h, TElementoFicha::TLado lado,
                          double espessura = 1.0);
    TElementoFicha &imagem(double x, double y, double w, double h, const QImage &img);
    // A titled band: a box with its title centred, bold, at the given size.
    void faixa(double x, double y, double w, double h, const QString &titulo, double tamanho);
};

// How small a text that does not fit its rectangle may be drawn, as a part of its size.
inline constexpr double kAjusteMinimo = 0.7;

// The default height of a caption (thumbnail captions and sheet rows).
inline constexpr double kAlturaRotulo = 17.0;

// The thumbnail grid of insertThumbs, for n files in `colunas` columns inside a rectangle.
struct TGradeMiniaturas
{
    int linhas = 0;
    int larguraCelula = 0;
    int alturaCelula = 0;
    double alturaImagem = 0;  // the cell height less the caption's
    int passoX = 0;           // from one column's left edge to the next
    int passoY = 0;           // from one row's top to the next
};
TGradeMiniaturas gradeMiniaturas(int n, int colunas, const QRect &rect, int espacador = 4);

class TTemplateForm
{
public:
    explicit TTemplateForm(TLayoutFicha *layout) : FLayout(layout) {}

    // A new 2480 by 3507 picture, white, with the page drawn at 2480 / the layout's width.
    QImage getBitmap() const;
    // Draws the layout on any painter at the given scale (printing, previews).
    static void desenhar(const TLayoutFicha &layout, QPainter &p, double escala);
    // Where a text element's letters land when drawn at the given scale, in page units.
    static QRectF areaDoTexto(const TElementoFicha &texto, double escala = double(kLargura) / 800.0);

    // Adds to `layout` a caption and a picture area per file, in a grid of `colunas` columns inside
    // `rect`. The pictures are read on worker threads, each reduced to what its area needs at the
    // page's 300 dpi; a file that cannot be read shows the built-in "no_image" picture.
    void insertThumbs(TLayoutFicha &layout, const QStringList &arquivos, const QStringList &nomes,
                      int colunas, const QRect &rect) const;

    int espacador() const { return FEspacador; }

    static constexpr int kLargura = 2480;
    static constexpr int kAltura = 3507;

private:
    TLayoutFicha *FLayout;
    int FEspacador = 4;
};
