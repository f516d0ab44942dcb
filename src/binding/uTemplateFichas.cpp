/*
 * Builds the page layouts of the binding checking sheets and turns them into pictures. Each sheet
 * class's fill clears its layout, works out from the binding's concrete type which album and box
 * it has, and adds the title, the customer line, the captioned value rows and the observation
 * through the small helpers above. It ends by gathering the binding's files and having
 * TTemplateForm add a thumbnail grid. getBitmap renders whatever the layout holds, so before fill
 * it gives a blank white page. desenharFicha picks the sheet by model, and instalarFichas
 * registers it as the drawing callback with the session's customer.
 */
#include "uTemplateFichas.h"

#include "OrderServerLink.h"

#include <QStringList>

namespace {

// The description of an optional catalogue choice, or an empty string when nothing was chosen, so
// an unset option prints as a blank value.
template <class T>
QString desc(const std::optional<T> &r)
{
    return r ? r->Descricao() : QString();
}

// The closed size of the chosen binding size, or empty when no size is set.
QString tamFechado(const std::optional<TTamanhoEncadernacao> &t)
{
    return t ? t->Tam_Fechado() : QString();
}

// A bold caption one row high (kAlturaRotulo, 17 units) at the given place and width.
void rotulo(TLayoutFicha &L, double x, double y, double w, const QString &texto)
{
    L.texto(x, y, w, kAlturaRotulo, texto, true);
}

// A value, kept inside its rectangle whatever its length (never over its neighbour); a value the
// binding's kind does not have is kept undrawn (disabled).
void valor(TLayoutFicha &L, double x, double y, double w, const QString &texto,
           bool habilitado = true)
{
    TElementoFicha &e = L.texto(x, y, w, kAlturaRotulo, texto, false);
    e.habilitado = habilitado;
    e.ajustar = true;
}

// The title box is fixed across the page top, from x 8 to 793; the text, at size 20 and centred,
// spans only the width each sheet passes, a little inside the box.
void titulo(TLayoutFicha &L, double xTexto, double wTexto, const QString &texto)
{
    L.caixa(8, 8, 785, 33);
    L.texto(xTexto, 11, wTexto, 27, texto, true, 20).alinhamento = Qt::AlignCenter;
}

// The customer line: code, name, seller and the blank total, side by side on the page's width.
// The captions and the total fit their places; the values are kept inside theirs.
void linhaCliente(TLayoutFicha &L, double y, const TDadosCliente &c)
{
    rotulo(L, 24, y, 97, QStringLiteral("Código Cliente:"));
    valor(L, 123, y, 65, c.Codigo());
    rotulo(L, 196, y, 52, QStringLiteral("Cliente:"));
    valor(L, 250, y, 210, c.Nome());
    rotulo(L, 466, y, 66, QStringLiteral("Vendedor:"));
    valor(L, 534, y, 120, c.Vendedor());
    L.texto(659, 45, 134, 22, QStringLiteral("Total: __________________"), true);
}

// The caption under a thumbnail is the file's purpose, a dash and its sequence number, so a file
// with sequence 3 ends in " - 3".
QString nomeMiniatura(const TLamina &l)
{
    return l.Finalidade() + QStringLiteral(" - ") + QString::number(l.SequenciaArquivo());
}

// The files of a list that pass `filtro`, as paths and captions.
template <class F>
void juntar(const std::vector<TLamina> &laminas, QStringList &arquivos, QStringList &nomes,
            F filtro)
{
    // Files keep the list's order, and a path and its caption are appended together, so index i of
    // arquivos and of nomes describes the same file, which insertThumbs relies on.
    for (const TLamina &l : laminas)
        if (filtro(l)) {
            arquivos << l.Arquivo();
            nomes << nomeMiniatura(l);
        }
}

// A filter for juntar that keeps every file.
const auto todos = [](const TLamina &) { return true; };

// The album values in the order of the sheets' album rows.
QStringList valoresAlbum(const TAlbumTradicional *a)
{
    // A missing album still yields 14 empty strings, so callers can index every row without a
    // check.
    if (!a)
        return QStringList(14, QString());
    // Order is the contract: entry i belongs to caption i of kRotulosAlbumDP and to the valor
    // index in the traditional sheet's table, so reordering here puts values under the wrong
    // captions.
    return {tamFechado(a->Tamanho()), desc(a->TipoCapa()),     desc(a->Revestimento()),
            desc(a->Cantoneira()),    desc(a->LaminacaoPers()), desc(a->Cliche()),
            a->TextoCliche(),         desc(a->QtdeLaminas()),   desc(a->Dorso()),
            desc(a->Laminacao()),     desc(a->CorteLateral()),  desc(a->AcabImpressao()),
            desc(a->Relevo()),        desc(a->Espuma())};
}

QStringList valoresEstojo(const TEstojo *e)
{
    // Ten empty strings for a missing box keep every index of the box rows in range.
    if (!e)
        return QStringList(10, QString());
    return {tamFechado(e->Tamanho()), desc(e->TipoEstojo()), desc(e->Revestimento()),
            desc(e->Alca()),          desc(e->Fecho()),      desc(e->Pe()),
            desc(e->Laminicao()),     desc(e->Canto()),      desc(e->Gravacao()),
            e->TextoGravacao()};
}

// Captions of the double sheet's album rows, one per index of valoresAlbum; it must keep 14
// entries.
const QStringList kRotulosAlbumDP = {
    QStringLiteral("Tamanho:"),        QStringLiteral("Tipo Capa:"),
    QStringLiteral("Revestimento:"),   QStringLiteral("Cantoneiras:"),
    QStringLiteral("Laminação Capa:"), QStringLiteral("Gravação"),
    QStringLiteral("Texto Gravação"),  QStringLiteral("Qtde de Lâminas:"),
    QStringLiteral("Dorso:"),          QStringLiteral("Laminação Bloco:"),
    QStringLiteral("Corte Lateral:"),  QStringLiteral("Tipo Papel Imp."),
    QStringLiteral("Relevo:"),         QStringLiteral("Espuma:")};

// Captions of the double sheet's box rows, one per index of valoresEstojo; it must keep 10
// entries.
const QStringList kRotulosEstojo = {
    QStringLiteral("Tamanho:"),      QStringLiteral("Tipo Estojo:"),
    QStringLiteral("Revestimento:"), QStringLiteral("Alça:"),
    QStringLiteral("Fecho:"),        QStringLiteral("Pezinho:"),
    QStringLiteral("Laminação Estojo:"), QStringLiteral("Canto Estojo"),
    QStringLiteral("Gravação"),      QStringLiteral("Texto Gravação")};

} // namespace

TDadosCliente dadosClienteDaSessao()
{
    return loggedInCustomer();
}

// ---- The traditional sheet -------------------------------------------------------------------

TfTemplateTD::TfTemplateTD(const TEncadernacao *encad) : FEncad(encad) {}

// Rebuilds the page from scratch: clearing filhos first keeps a second fill from stacking its
// elements on top of the first.
void TfTemplateTD::fill(const TDadosCliente &cliente)
{
    TLayoutFicha &L = FLayout;
    L.filhos.clear();
    const TAlbumTradicional *album = nullptr;
    const TEstojo *estojo = nullptr;
    // The first cast that succeeds decides: a traditional binding fills both columns, the others
    // one each. With any other type, or no binding, both stay null, so every value row is disabled
    // and only captions print.
    if (auto *t = dynamic_cast<const TEncadernacaoTradicional *>(FEncad)) {
        album = t->Album();
        estojo = t->Estojo();
    } else if (auto *a = dynamic_cast<const TEncadernacaoAlbum *>(FEncad)) {
        album = a->Album();
    } else if (auto *e = dynamic_cast<const TEncadernacaoEstojo *>(FEncad)) {
        estojo = e->Estojo();
    }

    titulo(L, 16, 769, QStringLiteral("Encadernação Tradicional - Listagem para Conferência"));
    linhaCliente(L, 50, cliente);
    L.faixa(8, 74, 369, 21, QStringLiteral("Álbum"), 14);
    L.faixa(407, 74, 386, 21, QStringLiteral("Estojo"), 14);
    // The vertical rule between the album and box columns, then the rule under them that opens the
    // lower block.
    L.linha(393, 98, 1, 287, TElementoFicha::ldEsquerda);
    L.linha(7, 395, 785, 1, TElementoFicha::ldTopo);

    // The album rows, in the sheet's order (by y).
    struct Linha
    {
        double y;
        QString rotulo;
        int valor; // index into valoresAlbum
    };
    // Each row pairs a y position with an index into valoresAlbum; the positions step by 20 or 21
    // units.
    const Linha linhasAlbum[] = {
        {100, QStringLiteral("Tamanho:"), 0},         {120, QStringLiteral("Tipo Capa:"), 1},
        {140, QStringLiteral("Revestimento:"), 2},    {161, QStringLiteral("Cantoneiras:"), 3},
        {181, QStringLiteral("Laminação Capa:"), 4},  {202, QStringLiteral("Gravação"), 5},
        {222, QStringLiteral("Texto Gravação"), 6},   {243, QStringLiteral("Qtde de Lâminas:"), 7},
        {263, QStringLiteral("Dorso:"), 8},           {284, QStringLiteral("Laminação Bloco:"), 9},
        {304, QStringLiteral("Corte Lateral:"), 10},  {325, QStringLiteral("Tipo Papel Imp. :"), 11},
        {345, QStringLiteral("Relevo :"), 12},        {366, QStringLiteral("Espuma :"), 13},
    };
    const QStringList va = valoresAlbum(album);
    const int nLinhas = int(std::size(linhasAlbum));
    for (int i = 0; i < nLinhas; ++i) {
        // The last two rows (i 12 and 13 of 14, Relevo and Espuma) sit one unit further right than
        // the others.
        const bool ultimas = i >= nLinhas - 2;
        rotulo(L, ultimas ? 12 : 11, linhasAlbum[i].y, 110, linhasAlbum[i].rotulo);
        // Without an album the values are disabled rather than left out, so the captions still
        // print over an empty column.
        valor(L, ultimas ? 127 : 126, linhasAlbum[i].y, 263, va[linhasAlbum[i].valor],
              album != nullptr);
    }
    // Box rows reuse the first ten album y positions, so each box row lines up with an album row
    // across the rule.
    const double ysEstojo[] = {100, 120, 140, 161, 181, 202, 222, 243, 263, 284};
    const QStringList rotEstojo = {
        QStringLiteral("Tamanho:"),  QStringLiteral("Tipo Estojo:"),
        QStringLiteral("Revestimento:"), QStringLiteral("Alça:"),
        QStringLiteral("Fecho:"),    QStringLiteral("Pezinho:"),
        QStringLiteral("Laminação Estojo:"), QStringLiteral("Canto"),
        QStringLiteral("Gravação"),  QStringLiteral("Texto Gravação")};
    const QStringList ve = valoresEstojo(estojo);
    for (int i = 0; i < 10; ++i) {
        rotulo(L, 412, ysEstojo[i], 110, rotEstojo[i]);
        valor(L, 527, ysEstojo[i], 263, ve[i], estojo != nullptr);
    }

    rotulo(L, 14, 403, 85, QStringLiteral("Álbum Mãe:"));
    // The mother album number prints for any binding; only the covering value beside it depends on
    // an album.
    valor(L, 103, 403, 100, FEncad ? QString::number(FEncad->Mae()) : QString());
    rotulo(L, 211, 403, 175, QStringLiteral("Revestimento álbum mãe:"));
    valor(L, 391, 403, 263, album ? desc(album->RevAlbumMae()) : QString(), album != nullptr);
    rotulo(L, 14, 422, 85, QStringLiteral("Observação:"));
    // The observation is 35 units high, aligned top-left and wrapped, so a long note flows onto
    // more lines instead of being shrunk like the values.
    TElementoFicha &obs = L.texto(104, 422, 681, 35, FEncad ? FEncad->Obs() : QString());
    obs.alinhamento = Qt::AlignLeft | Qt::AlignTop;
    obs.quebra = true;

    L.faixa(7, 463, 785, 33, QStringLiteral("Lâminas"), 20);
    QStringList arquivos, nomes;
    // Thumbnails list the album's pages first, then the box's personalised files, in one
    // five-column grid below the Lâminas band.
    if (album)
        juntar(album->Laminas(), arquivos, nomes, todos);
    if (estojo)
        juntar(estojo->ArquivosPers(), arquivos, nomes, todos);
    // With 7 files the grid has 2 rows of cells 153 units wide; the 617-unit height would allow
    // 306 per row, but that is capped at 153 / 1.5 = 102, leaving 85 for each picture under its
    // 17-unit caption.
    FTemplate.insertThumbs(L, arquivos, nomes, 5, QRect(8, 504, 785, 617));
}

// ---- The Nembrano and Nembrano Prime sheets ----------------------------------------------------

TfTemplateNE::TfTemplateNE(const TEncadernacao *encad) : FEncad(encad) {}

// Whichever Nembrano cast succeeds supplies the album; the common TAlbum base is all the thumbnail
// step needs.
void TfTemplateNE::fill(const TDadosCliente &cliente)
{
    TLayoutFicha &L = FLayout;
    L.filhos.clear();
    const auto *nb = dynamic_cast<const TEncadernacaoNembrano *>(FEncad);
    const auto *np = dynamic_cast<const TEncadernacaoNembranoPrime *>(FEncad);
    const TAlbum *album = nb ? static_cast<const TAlbum *>(nb->Album())
                             : np ? static_cast<const TAlbum *>(np->Album()) : nullptr;

    // The title depends only on np, so anything that is not a Prime binding gets the plain
    // Nembrano title.
    titulo(L, 12, 777,
           np ? QStringLiteral("Encadernação Nembrano Prime - Listagem para Conferência")
              : QStringLiteral("Encadernação Nembrano - Listagem para Conferência"));
    linhaCliente(L, 51, cliente);

    rotulo(L, 24, 78, 65, QStringLiteral("Tamanho:"));
    rotulo(L, 352, 78, 165, QStringLiteral("Quantidades de Lâminas:"));
    // Observation place for the Nembrano rows; the Prime branch moves it up and makes it taller,
    // ending at 202 instead of 209, both above the Lâminas band at 223.
    double yObs = 161, hObs = 48;
    // Only a Nembrano binding that has an album gets these rows; anything else, including a
    // Nembrano without an album, takes the Prime rows below.
    if (nb && nb->Album()) {
        const TAlbumNembrano *a = nb->Album();
        valor(L, 91, 78, 254, desc(a->Tamanho()));
        valor(L, 522, 78, 262, desc(a->QtdeFotos()));
        rotulo(L, 24, 105, 65, QStringLiteral("Capa:"));
        valor(L, 91, 105, 254, desc(a->PersCapa()));
        rotulo(L, 351, 105, 65, QStringLiteral("Estojo:"));
        valor(L, 418, 104, 262, desc(a->PersEstjo()));
        rotulo(L, 24, 132, 120, QStringLiteral("Revestimento:"));
        valor(L, 148, 132, 262, desc(a->Revestimento()));
        L.linha(24, 155, 753, 1, TElementoFicha::ldDiagonal);
    } else {
        // With no Prime album the values are empty strings but stay enabled, so the rows print
        // with blanks.
        const TAlbumNembranoPrime *a = np ? np->Album() : nullptr;
        valor(L, 91, 78, 254, a ? desc(a->Tamanho()) : QString());
        valor(L, 522, 78, 262, a ? desc(a->QtdeFotos()) : QString());
        rotulo(L, 24, 105, 65, QStringLiteral("Estojo:"));
        valor(L, 91, 104, 254, a ? desc(a->Estojo()) : QString());
        rotulo(L, 352, 104, 165, QStringLiteral("Revestimento:"));
        valor(L, 522, 104, 262, a ? desc(a->Revestimento()) : QString());
        L.linha(24, 136, 753, 1, TElementoFicha::ldDiagonal);
        yObs = 145;
        hObs = 57;
    }
    rotulo(L, 24, yObs, 78, QStringLiteral("Observação:"));
    TElementoFicha &obs = L.texto(104, yObs, 681, hObs, FEncad ? FEncad->Obs() : QString());
    obs.alinhamento = Qt::AlignLeft | Qt::AlignTop;
    obs.quebra = true;

    // The band and grid sit at the same fixed place for both row layouts.
    L.faixa(7, 223, 785, 33, QStringLiteral("Lâminas"), 20);
    QStringList arquivos, nomes;
    if (album)
        juntar(album->Laminas(), arquivos, nomes, todos);
    // Five columns in 785 by 858 units give cells 153 wide and at most 102 high; the height starts
    // shrinking them only past eight rows (more than 40 files).
    FTemplate.insertThumbs(L, arquivos, nomes, 5, QRect(8, 263, 785, 858));
}

// ---- The double sheet ------------------------------------------------------------------------------

TfTemplateDP::TfTemplateDP(const TEncadernacaoDupla *encad) : FEncad(encad) {}

// Fills two layouts: page 1 with the values and the cover thumbnails, page 2 with the other pages
// of each album. Both are cleared first, so refilling does not duplicate elements.
void TfTemplateDP::fill(const TDadosCliente &cliente)
{
    TLayoutFicha &L = FLayout1;
    L.filhos.clear();
    FLayout2.filhos.clear();
    const TAlbumTradicional *a1 = FEncad ? FEncad->Album() : nullptr;
    const TAlbumTradicional *a2 = FEncad ? FEncad->Album2() : nullptr;
    const TEstojo *estojo = FEncad ? FEncad->Estojo() : nullptr;
    // Files with purpose PersCapa go beside their album's values on page 1, and every other file
    // goes to page 2, so each album file appears exactly once.
    const auto ehCapa = [](const TLamina &l) { return l.Finalidade() == Finalidade::PersCapa; };
    const auto naoCapa = [](const TLamina &l) { return l.Finalidade() != Finalidade::PersCapa; };

    titulo(L, 14, 773, QStringLiteral("Encadernação Dupla - Listagem para Conferência"));
    linhaCliente(L, 50, cliente);

    // Adds one album block. It captures L and FTemplate1, so both albums land on page 1; ys must
    // hold 14 positions, one per value row.
    const auto blocoAlbum = [&](const TAlbumTradicional *a, double yFaixa, const QString &nome,
                                const double *ys, double yImagens, double yGrade) {
        L.faixa(8, yFaixa, 785, 21, nome, 14);
        const QStringList v = valoresAlbum(a);
        for (int i = 0; i < 14; ++i) {
            rotulo(L, 24, ys[i], 110, kRotulosAlbumDP[i]);
            valor(L, 139, ys[i], 230, v[i], a != nullptr);
        }
        rotulo(L, 384, yImagens, 80, QStringLiteral("Imagens:"));
        QStringList arquivos, nomes;
        if (a)
            juntar(a->Laminas(), arquivos, nomes, ehCapa);
        // Two columns in a 409-unit-wide area to the right of the values.
        FTemplate1.insertThumbs(L, arquivos, nomes, 2, QRect(384, int(yGrade), 409, 217));
    };
    // Album 2's rows are album 1's shifted down by 328 units, as are its band (81 to 409), its
    // Imagens caption (112 to 440) and its grid (137 to 465).
    const double ys1[] = {108, 129, 150, 172, 193, 214, 236, 257, 279, 300, 321, 343, 364, 386};
    const double ys2[] = {436, 457, 478, 500, 521, 542, 564, 585, 607, 628, 649, 671, 692, 714};
    blocoAlbum(a1, 81, QStringLiteral("Álbum 1"), ys1, 112, 137);
    blocoAlbum(a2, 409, QStringLiteral("Álbum 2"), ys2, 440, 465);

    L.faixa(8, 737, 785, 21, QStringLiteral("Estojo"), 14);
    // Box rows step by 23 or 24 units, wider than the album rows above.
    const double ysE[] = {768, 791, 814, 838, 861, 884, 908, 931, 954, 978};
    const QStringList ve = valoresEstojo(estojo);
    for (int i = 0; i < 10; ++i) {
        rotulo(L, 24, ysE[i], 110, kRotulosEstojo[i]);
        valor(L, 139, ysE[i], 230, ve[i], estojo != nullptr);
    }
    rotulo(L, 384, 768, 80, QStringLiteral("Imagens:"));
    {
        QStringList arquivos, nomes;
        if (estojo)
            juntar(estojo->ArquivosPers(), arquivos, nomes, todos);
        // All of the box's personalised files go in the two-column area beside the box values;
        // none go to page 2.
        FTemplate1.insertThumbs(L, arquivos, nomes, 2, QRect(384, 788, 409, 217));
    }

    L.faixa(7, 1009, 785, 21, QStringLiteral("Observações"), 14);
    rotulo(L, 24, 1035, 95, QStringLiteral("Álbum Mãe:"));
    valor(L, 123, 1035, 80, FEncad ? QString::number(FEncad->Mae()) : QString());
    rotulo(L, 211, 1035, 175, QStringLiteral("Revestimento álbum mãe:"));
    // The mother-album covering is taken from album 1 only.
    valor(L, 391, 1035, 263, a1 ? desc(a1->RevAlbumMae()) : QString());
    rotulo(L, 24, 1057, 100, QStringLiteral("Observação:"));
    // The observation starts on the row below its caption and spans almost the full page width.
    TElementoFicha &obs = L.texto(24, 1075, 761, 17, FEncad ? FEncad->Obs() : QString());
    obs.quebra = true;

    // Page 2: the pages of each album.
    TLayoutFicha &P = FLayout2;
    // Page 2 holds only thumbnails: each album gets a band and a five-column grid of its non-cover
    // pages.
    P.faixa(8, 8, 785, 33, QStringLiteral("Lâminas - Álbum 1"), 18);
    {
        QStringList arquivos, nomes;
        if (a1)
            juntar(a1->Laminas(), arquivos, nomes, naoCapa);
        FTemplate2.insertThumbs(P, arquivos, nomes, 5, QRect(7, 48, 785, 510));
    }
    P.faixa(7, 565, 785, 33, QStringLiteral("Lâminas - Álbum 2"), 18);
    {
        QStringList arquivos, nomes;
        if (a2)
            juntar(a2->Laminas(), arquivos, nomes, naoCapa);
        FTemplate2.insertThumbs(P, arquivos, nomes, 5, QRect(8, 608, 785, 510));
    }
}

QImage TfTemplateDP::getBitmap(int pagina) const
{
    // Each page renders its own layout, so both pages are filled only once fill has run.
    if (pagina == 1)
        return FTemplate1.getBitmap();
    if (pagina == 2)
        return FTemplate2.getBitmap();
    return QImage();
}

// ---- Drawing a binding's sheet -------------------------------------------------------------------

QImage desenharFicha(const TEncadernacao &encad, TModeloFicha modelo, int pagina,
                     const TDadosCliente &cliente)
{
    // The traditional and Nembrano models draw a single page and ignore pagina.
    switch (modelo) {
    case TModeloFicha::Tradicional: {
        TfTemplateTD f(&encad);
        f.fill(cliente);
        return f.getBitmap();
    }
    case TModeloFicha::Nembrano:
    // Both Nembrano models use the same sheet class; the title and rows shown come from the
    // binding's type, not from modelo.
    case TModeloFicha::NembranoPrime: {
        TfTemplateNE f(&encad);
        f.fill(cliente);
        return f.getBitmap();
    }
    case TModeloFicha::Dupla: {
        // The double sheet needs a double binding and page 1 or 2; otherwise a null picture is
        // returned before any file is read.
        const auto *dp = dynamic_cast<const TEncadernacaoDupla *>(&encad);
        if (!dp || (pagina != 1 && pagina != 2))
            return QImage();
        TfTemplateDP f(dp);
        // fill builds both pages and reads every thumbnail, even though only the requested page is
        // returned.
        f.fill(cliente);
        return f.getBitmap(pagina);
    }
    }
    // Reached only for a modelo value outside the listed cases.
    return QImage();
}

void instalarFichas()
{
    // The customer is read at each drawing, not at install, so a sheet drawn after a session
    // change shows the new customer.
    setDesenhoFicha([](const TEncadernacao &encad, TModeloFicha modelo, int pagina) {
        return desenharFicha(encad, modelo, pagina, dadosClienteDaSessao());
    });
}
