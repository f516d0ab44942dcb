/*
 * Builds page layouts element by element and renders them. The TLayoutFicha adders append elements
 * to filhos; gradeMiniaturas sizes a thumbnail grid, and insertThumbs uses it to add caption and
 * picture elements after loading the files in parallel. Drawing walks filhos in order at a scale
 * from page units to pixels. textoDesenhado gives desenhar and areaDoTexto the same font, flags
 * and shrunk or shortened text, so measuring matches drawing. getBitmap draws the layout given at
 * construction onto a fresh white A4 picture.
 */
#include "uTemplateForm.h"

#include "PictureLoader.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>

// Each adder fills a fresh element and appends a copy. The returned reference points into filhos
// and stays valid only until the next element is added, so callers set any extra fields right
// away.
TElementoFicha &TLayoutFicha::caixa(double x, double y, double w, double h)
{
    TElementoFicha e;
    e.tipo = TElementoFicha::tpCaixa;
    e.rect = QRectF(x, y, w, h);
    filhos.push_back(e);
    return filhos.back();
}

// Texts are set to black; boxes keep the light grey default fill.
TElementoFicha &TLayoutFicha::texto(double x, double y, double w, double h, const QString &texto,
                                    bool negrito, double tamanho)
{
    TElementoFicha e;
    e.tipo = TElementoFicha::tpTexto;
    e.rect = QRectF(x, y, w, h);
    e.texto = texto;
    e.negrito = negrito;
    e.tamanho = tamanho;
    e.cor = Qt::black;
    filhos.push_back(e);
    return filhos.back();
}

TElementoFicha &TLayoutFicha::linha(double x, double y, double w, double h,
                                    TElementoFicha::TLado lado, double espessura)
{
    TElementoFicha e;
    e.tipo = TElementoFicha::tpLinha;
    e.rect = QRectF(x, y, w, h);
    e.lado = lado;
    e.cor = Qt::black;
    e.espessura = espessura;
    filhos.push_back(e);
    return filhos.back();
}

TElementoFicha &TLayoutFicha::imagem(double x, double y, double w, double h, const QImage &img)
{
    TElementoFicha e;
    e.tipo = TElementoFicha::tpImagem;
    e.rect = QRectF(x, y, w, h);
    e.imagem = img;
    filhos.push_back(e);
    return filhos.back();
}

// The title is inset 4 units on each side of its box and spans the box's full height.
void TLayoutFicha::faixa(double x, double y, double w, double h, const QString &titulo,
                         double tamanho)
{
    caixa(x, y, w, h);
    TElementoFicha &t = texto(x + 4, y, w - 8, h, titulo, true, tamanho);
    t.alinhamento = Qt::AlignCenter;
}

// Worked case: 7 files, 5 columns, 785 by 617 and spacing 4 give 2 rows, cells 153 wide, height
// capped from 306 to 102, pictures 85 high, and steps of 157 across and 106 down.
TGradeMiniaturas gradeMiniaturas(int n, int colunas, const QRect &rect, int espacador)
{
    TGradeMiniaturas g;
    // No files or no columns give zero rows, which insertThumbs treats as nothing to add.
    if (n < 1 || colunas < 1)
        return g;
    g.linhas = (n + colunas - 1) / colunas;
    g.larguraCelula = (rect.width() - colunas * espacador) / colunas;
    g.alturaCelula = (rect.height() - espacador * (g.linhas - 1)) / g.linhas;
    // Cells are never taller than two thirds of their width, which keeps thumbnails
    // landscape-shaped however few rows there are.
    if (g.alturaCelula > g.larguraCelula / 1.5)
        g.alturaCelula = int(g.larguraCelula / 1.5);
    g.alturaImagem = g.alturaCelula - kAlturaRotulo;
    g.passoX = int(std::lround(double(g.larguraCelula))) + espacador;
    g.passoY = int(std::lround(g.alturaImagem)) + int(std::lround(kAlturaRotulo)) + espacador;
    return g;
}

void TTemplateForm::insertThumbs(TLayoutFicha &layout, const QStringList &arquivos,
                                 const QStringList &nomes, int colunas, const QRect &rect) const
{
    const int n = int(arquivos.size());
    const TGradeMiniaturas g = gradeMiniaturas(n, colunas, rect, FEspacador);
    if (g.linhas == 0)
        return;
    // What one area needs at the page's resolution; the longer side serves both a landscape
    // picture and a portrait one that the drawing turns.
    const double escala = double(kLargura) / layout.largura;
    // At scale 3.1, a cell 153 wide with pictures 85 high asks for ceil(153 × 3.1) = 475 pixels a
    // side.
    const int lado = int(std::ceil(std::max<double>(g.larguraCelula, g.alturaImagem) * escala));
    const QImage semImagem(QStringLiteral(":/icons/no_image.png"));
    const QList<QImage> imagens =
        QtConcurrent::blockingMapped(arquivos, [lado, &semImagem](const QString &arquivo) {
            QImage img = PictureLoader::uprightThumbnail(arquivo, QSize(lado, lado));
            return img.isNull() ? semImagem : img;
        });

    double x = rect.left();
    double y = rect.top();
    for (int i = 0; i < n; ++i) {
        TElementoFicha &rotulo =
            layout.texto(x, y, g.larguraCelula, kAlturaRotulo, i < nomes.size() ? nomes[i] : "");
        // This is set before the picture element is added, while the reference into filhos is
        // still valid.
        rotulo.alinhamento = Qt::AlignCenter;
        layout.imagem(x, y + kAlturaRotulo, g.larguraCelula, g.alturaImagem, imagens[i]);
        // After every colunas-th cell, the next one starts a new row at the rectangle's left edge.
        if ((i + 1) % colunas == 0) {
            x = rect.left();
            y += g.passoY;
        } else {
            x += g.passoX;
        }
    }
}

namespace {

// A text element as drawn at scale s: its font, flags and text.
struct TTextoDesenhado
{
    QFont fonte;
    int flags = 0;
    QString texto;
};

// Shared by drawing and measuring, so both use the same font size, flags and shortened text.
TTextoDesenhado textoDesenhado(const TElementoFicha &e, double s)
{
    TTextoDesenhado t;
    if (!e.familia.isEmpty())
        t.fonte.setFamily(e.familia);
    // The size in page units times the scale, at least one pixel: size 10 at 3.1 gives 31 pixels.
    t.fonte.setPixelSize(std::max(1, int(std::lround(e.tamanho * s))));
    t.fonte.setBold(e.negrito);
    t.flags = e.alinhamento;
    if (e.quebra)
        t.flags |= Qt::TextWordWrap;
    t.texto = e.texto;
    // Wrapped texts are never shrunk. Others lose one pixel at a time down to 70 %, from 31 to 22
    // pixels for a size-10 text, and anything still too wide is then cut with an ellipsis.
    if (e.ajustar && !e.quebra) {
        const double largura = e.rect.width() * s;
        const int minimo = std::max(1, int(std::lround(e.tamanho * kAjusteMinimo * s)));
        while (t.fonte.pixelSize() > minimo &&
               QFontMetricsF(t.fonte).horizontalAdvance(t.texto) > largura)
            t.fonte.setPixelSize(t.fonte.pixelSize() - 1);
        t.texto = QFontMetricsF(t.fonte).elidedText(t.texto, Qt::ElideRight, largura);
    }
    return t;
}

QRectF escalado(const QRectF &r, double s)
{
    return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
}

} // namespace

// Measures at drawing scale, where font sizes are rounded, then divides back to page units.
QRectF TTemplateForm::areaDoTexto(const TElementoFicha &e, double s)
{
    const TTextoDesenhado t = textoDesenhado(e, s);
    const QRectF r = QFontMetricsF(t.fonte).boundingRect(escalado(e.rect, s), t.flags, t.texto);
    return QRectF(r.x() / s, r.y() / s, r.width() / s, r.height() / s);
}

// Elements draw in filhos order, so later ones paint over earlier ones; disabled ones are skipped
// entirely.
void TTemplateForm::desenhar(const TLayoutFicha &layout, QPainter &p, double s)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto escalar = [s](const QRectF &r) {
        return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
    };
    for (const TElementoFicha &e : layout.filhos) {
        if (!e.habilitado)
            continue;
        const QRectF r = escalar(e.rect);
        switch (e.tipo) {
        case TElementoFicha::tpCaixa:
            // The box outline width is espessura in pixels, unscaled, whereas lines scale it.
            p.setPen(QPen(e.contorno, e.espessura));
            p.setBrush(e.cor);
            p.drawRect(r);
            break;
        case TElementoFicha::tpTexto: {
            const TTextoDesenhado t = textoDesenhado(e, s);
            p.setFont(t.fonte);
            p.setPen(e.cor);
            p.drawText(r, t.flags, t.texto);
            break;
        }
        case TElementoFicha::tpLinha: {
            p.setPen(QPen(e.cor, e.espessura * s));
            const QPointF fim = e.lado == TElementoFicha::ldTopo       ? r.topRight()
                                : e.lado == TElementoFicha::ldEsquerda ? r.bottomLeft()
                                                                       : r.bottomRight();
            p.drawLine(r.topLeft(), fim);
            break;
        }
        case TElementoFicha::tpImagem: {
            if (e.imagem.isNull())
                break;
            QImage img = e.imagem;
            // Portrait pictures are turned a quarter to the left so they fill the landscape cells.
            if (img.height() > img.width())
                img = img.transformed(QTransform().rotate(-90)); // a quarter to the left
            // The picture is fitted to the area's height first, then to its width if it is too
            // wide, and centred; a 400 by 300 picture in a 474 by 263.5 area becomes about 351 by
            // 263.5.
            QSizeF tam(img.width() * r.height() / img.height(), r.height());
            if (tam.width() > r.width())
                tam = QSizeF(r.width(), img.height() * r.width() / img.width());
            const QRectF alvo(r.x() + (r.width() - tam.width()) / 2.0,
                              r.y() + (r.height() - tam.height()) / 2.0, tam.width(),
                              tam.height());
            p.drawImage(alvo, img);
            // The frame follows the area's full rectangle, not the fitted picture.
            p.setPen(QPen(Qt::black, 1.0 * s));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            break;
        }
        case TElementoFicha::tpMarcador:
            break;
        }
    }
}

QImage TTemplateForm::getBitmap() const
{
    // A new picture on each call; with no layout, or a width of zero or less, it stays plain
    // white.
    QImage img(kLargura, kAltura, QImage::Format_RGB32);
    img.fill(Qt::white);
    if (!FLayout || FLayout->largura <= 0)
        return img;
    QPainter p(&img);
    desenhar(*FLayout, p, double(kLargura) / FLayout->largura);
    return img;
}
