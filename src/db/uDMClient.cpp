/*
 * Builds the product catalog records from the database and writes sizes as centimetres. TdmClient
 * reads five lists lazily through dbRead and keeps each in an optional. An empty list therefore
 * still counts as loaded, and a read that raises leaves the optional unset, so the next call
 * queries again. The Get… lookups filter and cross-match those cached lists in memory. The
 * Atualizar… methods pour the results into an IChoiceList.
 */
#include "uDMClient.h"

#include "Database.h"
#include "LvError.h"

// Assigned by start-up; nothing in this file sets it.
TdmClient *dmClient = nullptr;

// ---- records -----------------------------------------------------------------------------------

TTamanhos::TTamanhos(int pID, const QString &pDescricao, int pTam_Vert, int pTam_Hor,
                     int pResolucao, int pProdutoFinal, int pTamanhoMaximo1, int pTamanhoMaximo2,
                     int pMargemVertical, int pMargemHorizontal, const QString &pTipoPedido,
                     const QString &pClasse)
    : FID(pID), FDescricao(pDescricao), FTam_Vert(pTam_Vert), FTam_Hor(pTam_Hor),
      FResolucao(pResolucao), FProdutoFinal(pProdutoFinal), FTamanhoMaximo1(pTamanhoMaximo1),
      FTamanhoMaximo2(pTamanhoMaximo2), FMargemVertical(pMargemVertical),
      FMargemHorizontal(pMargemHorizontal), FTipoPedido(pTipoPedido), FClasse(pClasse)
{
}

namespace {

// Shared by the single-size read and ListaTamanhos, so sizeFromRow finds the same column names in
// both.
const QString kSizeColumns = QStringLiteral(
    "T.ID, T.DESCRICAO, T.TAM_VERT, T.TAM_HOR, T.RESOLUCAO, T.PRODUTO_FINAL, T.TAM_MAX1, "
    "T.TAM_MAX2, T.TIPO_PEDIDO, T.CLASSE, T.MARGEM_VERT, T.MARGEM_HOR");

// The margins are passed before TIPO_PEDIDO and CLASSE to match the constructor's parameter order,
// which differs from the select list.
TTamanhos sizeFromRow(const DbQuery &q)
{
    return TTamanhos(q.integer("ID"), q.text("DESCRICAO"), q.integer("TAM_VERT"),
                     q.integer("TAM_HOR"), q.integer("RESOLUCAO"), q.integer("PRODUTO_FINAL"),
                     q.integer("TAM_MAX1"), q.integer("TAM_MAX2"), q.integer("MARGEM_VERT"),
                     q.integer("MARGEM_HOR"), q.text("TIPO_PEDIDO"), q.text("CLASSE"));
}

} // namespace

TTamanhos::TTamanhos(int pID)
{
    *this = dbRead([&](DbConnection &db) {
        DbQuery q = db.query(QStringLiteral("select ") + kSizeColumns
                                 + QStringLiteral(" from TAMANHOS T where T.ID = ?"),
                             {pID});
        if (!q.next())
            throw ELumivista(QStringLiteral("Error ao carregar o tamanho. Id inválido!"));
        return sizeFromRow(q);
    });
}

// ---- size texts --------------------------------------------------------------------------------

QString formatCentimetros(int millimetres)
{
    // Tenths of a centimetre are millimetres; round them to three significant digits (halves away
    // from zero), then write one decimal with Portuguese separators, whatever the machine's locale.
    qint64 tenths = millimetres < 0 ? -qint64(millimetres) : qint64(millimetres);
    // Counts the digits of the tenths to find how much to round. For 10003 mm there are 5 digits,
    // so the unit is 100 and (10003+50)/100*100 gives 10000, written "1.000,0". For 2035 the unit
    // is 10, giving 2040 and "204,0". For 203 there is no rounding, giving "20,3".
    int digits = 1;
    for (qint64 v = tenths; v >= 10; v /= 10)
        ++digits;
    if (digits > 3) {
        qint64 unit = 1;
        for (int i = 3; i < digits; ++i)
            unit *= 10;
        tenths = (tenths + unit / 2) / unit * unit;
    }
    QString whole = QString::number(tenths / 10);
    // Dots go in from the right every three digits: "12345" becomes "12.345" at position 2, then
    // the loop ends.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char('.'));
    // The sign comes from the argument, because tenths was made non-negative; widening to qint64
    // first lets the smallest int be negated.
    return (millimetres < 0 ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',')
           + QString::number(tenths % 10);
}

QString formatTamanhoCm(int vertical, int horizontal)
{
    return formatCentimetros(vertical) + QStringLiteral(" X ") + formatCentimetros(horizontal)
           + QStringLiteral(" cm");
}

// ---- TdmClient: cached lists -------------------------------------------------------------------

TdmClient::TdmClient() = default;
TdmClient::~TdmClient() = default;

const std::vector<TAcabamento> &TdmClient::ListaAcabamento()
{
    // The list is assigned only after dbRead returns. A query that raises leaves the optional
    // unset, so the next call reads again, while an empty result is cached like any other.
    if (!FListaAcabamento) {
        std::vector<TAcabamento> list;
        dbRead([&](DbConnection &db) {
            // A finish is listed only when some active product pairs it with an active size and an
            // active final product.
            DbQuery q = db.query(QStringLiteral(
                "select A.ID, A.ACABAMENTO, A.CLASSE from ACABAMENTO A "
                "where A.STATUS_ACABAMENTO = 'A' and exists ("
                "  select 1 from PRODUTOS P "
                "  join TAMANHOS T on T.ID = P.TAMANHO "
                "  join PRODUTO_FINAL F on F.ID = P.PRODUTO_FINAL "
                "  where P.ACABAMENTO = A.ID and P.STATUS_PROD = 'A' "
                "    and T.STATUS_TAM = 'A' and F.STATUS_PF = 'A') "
                "order by A.ACABAMENTO, A.ID"));
            while (q.next())
                list.emplace_back(q.integer("ID"), q.text("ACABAMENTO"), q.text("CLASSE"));
        });
        FListaAcabamento = std::move(list);
    }
    return *FListaAcabamento;
}

const std::vector<TAcabamento_x_Tamanho_x_PF> &TdmClient::ListaPapel_Tam()
{
    if (!FListaPapel_Tam) {
        std::vector<TAcabamento_x_Tamanho_x_PF> list;
        dbRead([&](DbConnection &db) {
            // The joins also require the size's and the finish's class to equal the product's
            // class. There is one entry per qualifying PRODUTOS row.
            DbQuery q = db.query(QStringLiteral(
                "select T.ID TAMANHO, A.ID ID_ACABAMENTO, A.ACABAMENTO, A.CLASSE, "
                "  F.ID PRODUTO_FINAL, T.DESCRICAO "
                "from PRODUTOS P "
                "join TAMANHOS T on T.ID = P.TAMANHO and T.CLASSE = P.CLASSE "
                "join ACABAMENTO A on A.ID = P.ACABAMENTO and A.CLASSE = P.CLASSE "
                "join PRODUTO_FINAL F on F.ID = P.PRODUTO_FINAL "
                "where P.STATUS_PROD = 'A' and P.TAMANHO is not null and P.ACABAMENTO is not null "
                "  and T.STATUS_TAM = 'A' and A.STATUS_ACABAMENTO = 'A' and F.STATUS_PF = 'A' "
                "order by A.ACABAMENTO, T.DESCRICAO, P.ID"));
            while (q.next())
                list.emplace_back(q.integer("TAMANHO"), q.integer("ID_ACABAMENTO"),
                                  q.integer("PRODUTO_FINAL"), q.text("DESCRICAO"),
                                  q.text("ACABAMENTO"), q.text("CLASSE"));
        });
        FListaPapel_Tam = std::move(list);
    }
    return *FListaPapel_Tam;
}

const std::vector<TACAB_x_PFinal_x_TPPedido> &TdmClient::ListaAcabxPFxTP()
{
    if (!FListaAcabxPFxTP) {
        std::vector<TACAB_x_PFinal_x_TPPedido> list;
        dbRead([&](DbConnection &db) {
            // A link is listed only while an active product uses the same finish and final
            // product; the product's size is not checked here.
            DbQuery q = db.query(QStringLiteral(
                "select L.ACABAMENTO, L.PRODUTO_FINAL, L.CLASSE "
                "from ACAB_X_PFINAL_X_TPPEDIDO L "
                "join ACABAMENTO A on A.ID = L.ACABAMENTO "
                "join PRODUTO_FINAL F on F.ID = L.PRODUTO_FINAL "
                "where A.STATUS_ACABAMENTO = 'A' and F.STATUS_PF = 'A' and exists ("
                "  select 1 from PRODUTOS P where P.ACABAMENTO = L.ACABAMENTO "
                "    and P.PRODUTO_FINAL = L.PRODUTO_FINAL and P.STATUS_PROD = 'A') "
                "order by A.ACABAMENTO, F.DESCRICAO, L.ACABAMENTO, L.PRODUTO_FINAL, L.CLASSE"));
            while (q.next())
                list.emplace_back(q.integer("ACABAMENTO"), q.integer("PRODUTO_FINAL"),
                                  q.text("CLASSE"));
        });
        FListaAcabxPFxTP = std::move(list);
    }
    return *FListaAcabxPFxTP;
}

const std::vector<TProdutoFinal> &TdmClient::ListaProdutoFinal()
{
    if (!FListaProdutoFinal) {
        std::vector<TProdutoFinal> list;
        dbRead([&](DbConnection &db) {
            // The final product's own status is not tested here.
            DbQuery q = db.query(QStringLiteral(
                "select F.ID, F.DESCRICAO, F.TAM_WARNING, F.MSG_WARNING from PRODUTO_FINAL F "
                "where exists ("
                "  select 1 from PRODUTOS P "
                "  join ACABAMENTO A on A.ID = P.ACABAMENTO "
                "  join TAMANHOS T on T.ID = P.TAMANHO "
                "  where P.PRODUTO_FINAL = F.ID and P.STATUS_PROD = 'A' "
                "    and A.STATUS_ACABAMENTO = 'A' and T.STATUS_TAM = 'A') "
                "order by F.ID"));
            // TAM_WARNING is passed second and DESCRICAO third, matching TProdutoFinal's
            // constructor.
            while (q.next())
                list.emplace_back(q.integer("ID"), q.integer("TAM_WARNING"), q.text("DESCRICAO"),
                                  q.text("MSG_WARNING"));
        });
        FListaProdutoFinal = std::move(list);
    }
    return *FListaProdutoFinal;
}

const std::vector<TTamanhos> &TdmClient::ListaTamanhos()
{
    if (!FListaTamanhos) {
        std::vector<TTamanhos> list;
        dbRead([&](DbConnection &db) {
            // The size's own status is not tested here.
            DbQuery q = db.query(QStringLiteral("select ") + kSizeColumns + QStringLiteral(
                " from TAMANHOS T where exists ("
                "  select 1 from PRODUTOS P "
                "  join ACABAMENTO A on A.ID = P.ACABAMENTO "
                "  join PRODUTO_FINAL F on F.ID = P.PRODUTO_FINAL "
                "  where P.TAMANHO = T.ID and P.STATUS_PROD = 'A' "
                "    and A.STATUS_ACABAMENTO = 'A' and F.STATUS_PF = 'A') "
                "order by T.DESCRICAO, T.ID"));
            while (q.next())
                list.push_back(sizeFromRow(q));
        });
        FListaTamanhos = std::move(list);
    }
    return *FListaTamanhos;
}

// ---- TdmClient: lookups ------------------------------------------------------------------------

std::vector<TTamanhos> TdmClient::GetTamanhos(const QString &TpPedido)
{
    std::vector<TTamanhos> result;
    // The comparison is exact and case-sensitive; an empty TpPedido matches only sizes with an
    // empty type.
    for (const TTamanhos &t : ListaTamanhos())
        if (t.TipoPedido() == TpPedido)
            result.push_back(t);
    return result;
}

std::vector<TAcabamento> TdmClient::GetAcabamentos(int Tam)
{
    std::vector<TAcabamento> result;
    // Each finish is built from the combination's own fields, not looked up in ListaAcabamento, so
    // finishes absent from that list can still appear.
    for (const auto &c : ListaPapel_Tam())
        if (c.Tamanho() == Tam)
            result.emplace_back(c.IDAcabamento(), c.Acabamento(), c.Classe());
    return result;
}

void TdmClient::AtualizarObjPapel(int Tam, IChoiceList &cb)
{
    // The list is read before cb is cleared, so a failed read raises with cb's old entries
    // untouched.
    const std::vector<TAcabamento> papers = GetAcabamentos(Tam);
    cb.clear();
    for (const TAcabamento &a : papers)
        cb.addItem(a.Acabamento(), a);
}

std::vector<TAcabamento> TdmClient::GetAcabamentoGF()
{
    std::vector<TAcabamento> result;
    for (const TAcabamento &a : ListaAcabamento())
        if (a.Classe() == Classe::GrandeFormato)
            result.push_back(a);
    return result;
}

std::vector<TProdutoFinal> TdmClient::GetProdutoFinalGF(int pAcab)
{
    std::vector<TProdutoFinal> result;
    const auto &products = ListaProdutoFinal();
    for (const auto &link : ListaAcabxPFxTP()) {
        // The result follows the links' order; each matching link adds every cached product with
        // its ID.
        if (link.Acabamento() != pAcab || link.Classe() != Classe::GrandeFormato)
            continue;
        for (const TProdutoFinal &p : products)
            if (p.Id() == link.ProdutoFinal())
                result.push_back(p);
    }
    return result;
}

std::vector<TTamanhos> TdmClient::GetTamanhoGF(int pAcab, int pProdFinal)
{
    std::vector<TTamanhos> result;
    const auto &sizes = ListaTamanhos();
    for (const auto &c : ListaPapel_Tam()) {
        // ListaPapel_Tam has one entry per product row, so a size sold with this finish and final
        // product in several rows appears once per row.
        if (c.IDAcabamento() != pAcab || c.ProdutoFinal() != pProdFinal)
            continue;
        for (const TTamanhos &t : sizes)
            if (t.ID() == c.Tamanho())
                result.push_back(t);
    }
    return result;
}

namespace {

// Refills a list with one entry per record: a single entry is selected, and the list is enabled
// only when there is a choice to make.
template <class T, class Caption>
void refill(IChoiceList &cb, const std::vector<T> &records, Caption caption)
{
    // The list is filled, then counted again, so the selection and the enabled state reflect only
    // the new entries.
    if (cb.count() > 0)
        cb.clear();
    for (const T &r : records)
        cb.addItem(caption(r), r);
    // With one entry it is selected and the list disabled. With none nothing is selected and it is
    // disabled. With two or more nothing is selected and it is enabled.
    if (cb.count() == 1)
        cb.setItemIndex(0);
    cb.setEnabled(cb.count() > 1);
}

} // namespace

void TdmClient::AtualizarObjProdFinal(int Acabamento, IChoiceList &cb)
{
    refill(cb, GetProdutoFinalGF(Acabamento), [](const TProdutoFinal &p) { return p.Descricao(); });
}

void TdmClient::AtualizarObjTamanhos(int pAcabamento, int pProdutoFinal, IChoiceList &cb)
{
    refill(cb, GetTamanhoGF(pAcabamento, pProdutoFinal),
           [](const TTamanhos &t) { return t.Descricao(); });
}

QString TdmClient::GetNomeTamanhoByID(int ID)
{
    // Searches only the cached sizes, which hold only sizes used by an active product. An unknown
    // ID, or a size with no active product, gives an empty text.
    for (const TTamanhos &t : ListaTamanhos())
        if (t.ID() == ID)
            return formatTamanhoCm(t.Tam_Vert(), t.Tam_Hor());
    return QString();
}
