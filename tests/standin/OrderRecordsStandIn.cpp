// The in-memory members of the order records (uTypes.h), for test programs built while the order
// store that defines them is not part of the tree. tests/CMakeLists.txt compiles this file only
// when no source under src/db defines TPedido's constructor; the database operations are absent
// here and raise when called.
#include "LvError.h"
#include "uTypes.h"

#include <QDateTime>

namespace {
// Throws ELumivista for every operation that would need the local database. Being [[noreturn]]
// lets the bool-returning methods below end without a return statement.
[[noreturn]] void noStore()
{
    throw ELumivista(QStringLiteral("O banco de dados local não está disponível neste programa de teste."));
}
// Returns the current local time as a day count with a fraction: whole days since the epoch in the
// code, plus the elapsed part of today. For example, at 15:00 the fraction is 54,000,000 /
// 86,400,000 = 0.625.
double nowDays()
{
    const QDateTime t = QDateTime::currentDateTime();
    return QDate(1899, 12, 30).daysTo(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0;
}
} // namespace

// Only copies each argument into its field. Nothing is checked or read from disk.
TItemPedido::TItemPedido(const QString &Classe, const QString &Tipo, const QString &PathArq, const QString &NomeArq,
                         int Pedido, int Item, int Qtd, int Tam, int Acabamento, int Altura, int Largura,
                         int pIdAlbum, int pIdEstojo, int pSeq_Arq, const QString &Obs, const QString &Status,
                         const QString &pFolder, const QString &pNome_Original, const QString &pFinalidadeArq,
                         const QString &pProduto, int pIdProdutoFinal)
    : FPedido(Pedido), FItem(Item), FNomeArq(NomeArq), FPathArq(PathArq), FQuant(Qtd), FTamanho(Tam),
      FAcabamento(Acabamento), FTipo(Tipo), FObservacao(Obs), FStatusItem(Status), FAltura(Altura),
      FLargura(Largura), FClasse(Classe), FIdAlbum(pIdAlbum), FFolder(pFolder), FNome_Original(pNome_Original),
      FSeq_Arq(pSeq_Arq), FFinalidade_Arq(pFinalidadeArq), FIdEstojo(pIdEstojo), FIdProdFinal(pIdProdutoFinal),
      FProduto(pProduto)
{
}

// Accepts only the two item statuses StatusItem::Enviar and StatusItem::Enviado. Any other value
// throws before the field changes, so it keeps its old status.
void TItemPedido::setStatusItem(const QString &v)
{
    if (v != StatusItem::Enviar && v != StatusItem::Enviado)
        throw ELumivista(QStringLiteral("Status desconhecido."));
    FStatusItem = v;
}

// Writing the status needs the store, so this always throws.
bool TItemPedido::updateStatus(const QString &)
{
    noStore();
}

// Only -1, a new unsaved order, can be built. Any other id would have to be loaded from the store
// and throws. The send date starts at the current time.
TPedido::TPedido(int pIdPedido)
{
    if (pIdPedido != -1)
        noStore();
    FDataEnvio = nowDays();
}

TPedido::~TPedido() = default;

int TPedido::addItem(const QString &Classe, const QString &Tipo, const QString &PathArq, const QString &NomeArq,
                     int Pedido, int Item, int Qtd, int Tam, int Acabamento, int Altura, int Largura, int pIdAlbum,
                     int pIdEstojo, int pSeq_Arq, const QString &Obs, const QString &Status, const QString &pFolder,
                     const QString &pNome_Original, const QString &pFinalidadeArq, const QString &pProduto,
                     int pIdProdutoFinal)
{
    FItens.push_back(std::make_unique<TItemPedido>(Classe, Tipo, PathArq, NomeArq, Pedido, Item, Qtd, Tam, Acabamento,
                                                   Altura, Largura, pIdAlbum, pIdEstojo, pSeq_Arq, Obs, Status,
                                                   pFolder, pNome_Original, pFinalidadeArq, pProduto,
                                                   pIdProdutoFinal));
    // Returns the new item's index in FItens, which is its position in insertion order. The first
    // call returns 0, the third returns 2.
    return int(FItens.size()) - 1;
}

// Saving, status updates and cancelling all need the store and throw.
void TPedido::Save()
{
    noStore();
}

bool TPedido::updateStatus(const QString &)
{
    noStore();
}

bool TPedido::cancelarPedido()
{
    noStore();
}
