// The binding catalog loaders of the catalog module.
#include "EncCatalogo.h"
#include "uDMClient.h"

#include "Database.h"

namespace {

// Runs one query inside a dbRead callback and maps each row through fromRow, in the order the
// query returns them. A query with no rows gives an empty vector. The list is filled inside the
// callback and returned once dbRead is done.
template <class T, class Row>
std::vector<T> carregar(const QString &sql, Row fromRow)
{
    std::vector<T> list;
    dbRead([&](DbConnection &db) {
        DbQuery q = db.query(sql);
        while (q.next())
            list.push_back(fromRow(q));
    });
    return list;
}

} // namespace

// Lists active sizes (STATUS_TAM 'A') by closed size. The constructor takes the four texts first,
// then the six integers (height, width, resolution, the two margins, TAM_IMP), and the cost last,
// which is not the order of the select.
std::vector<TTamanhoEncadernacao> TdmClient::LoadListaTamEncad()
{
    return carregar<TTamanhoEncadernacao>(
        QStringLiteral("select ID_TAM, TAM_FECHADO, TAM_ABERTO, ALTURA, LARGURA, RESOLUCAO, "
                       "MG_VERTICAL, MG_HORIZONTAL, CLASSE, CUSTO, TAM_IMP from ENC_TAMANHOS "
                       "where STATUS_TAM = 'A' order by TAM_FECHADO"),
        [](const DbQuery &q) {
            return TTamanhoEncadernacao(q.text("ID_TAM"), q.text("TAM_FECHADO"),
                                        q.text("TAM_ABERTO"), q.text("CLASSE"),
                                        q.integer("ALTURA"), q.integer("LARGURA"),
                                        q.integer("RESOLUCAO"), q.integer("MG_VERTICAL"),
                                        q.integer("MG_HORIZONTAL"), q.integer("TAM_IMP"),
                                        q.real("CUSTO"));
        });
}

// Lists active cover kinds by description; ARQUIVO_PERS is read as an integer.
std::vector<TTipoCapa> TdmClient::LoadListaTipoCapa()
{
    return carregar<TTipoCapa>(
        QStringLiteral("select ID_TP_CP, DESCRICAO, ARQUIVO_PERS, CUSTO from ENC_TIPO_CAPA "
                       "where STATUS_TC = 'A' order by DESCRICAO"),
        [](const DbQuery &q) {
            return TTipoCapa(q.text("ID_TP_CP"), q.text("DESCRICAO"), q.integer("ARQUIVO_PERS"),
                             q.real("CUSTO"));
        });
}

// Lists the active cover options of all groups in one list, sorted by group (OPCIONAL_CP) and then
// by description. That way each group's entries stay together for the callers that filter by
// group.
std::vector<TOpcionaisCapa> TdmClient::LoadListaOpcionaisCapa()
{
    return carregar<TOpcionaisCapa>(
        QStringLiteral("select OPCIONAL_CP, ID_OP_CP, DESCRICAO, QTDE_ARQUIVO, EXIGE_TEXTO, "
                       "TIPO_CAPA, CUSTO from ENC_OPCIONAIS_CAPA where STATUS_OP = 'A' "
                       "order by OPCIONAL_CP, DESCRICAO"),
        [](const DbQuery &q) {
            return TOpcionaisCapa(q.text("OPCIONAL_CP"), q.text("ID_OP_CP"), q.text("DESCRICAO"),
                                  q.text("EXIGE_TEXTO"), q.text("TIPO_CAPA"),
                                  q.integer("QTDE_ARQUIVO"), q.real("CUSTO"));
        });
}

// Lists active coverings by description, each with its cover kind and both box-kind columns
// (TIPO_ESTOJO and TIPO_ESTOJO_NBP).
std::vector<TRevestimento> TdmClient::LoadListaRevestimento()
{
    return carregar<TRevestimento>(
        QStringLiteral("select ID_REV, DESCRICAO, TIPO_CAPA, TIPO_ESTOJO, CUSTO, TIPO_ESTOJO_NBP "
                       "from ENC_REVESTIMENTO where STATUS_REV = 'A' order by DESCRICAO"),
        [](const DbQuery &q) {
            return TRevestimento(q.text("ID_REV"), q.text("DESCRICAO"), q.text("TIPO_CAPA"),
                                 q.text("TIPO_ESTOJO"), q.text("TIPO_ESTOJO_NBP"),
                                 q.real("CUSTO"));
        });
}

// Lists active box kinds by description, in the same shape as the cover kinds.
std::vector<TTipoEstojo> TdmClient::LoadListaTipoEstojo()
{
    return carregar<TTipoEstojo>(
        QStringLiteral("select ID_TIPO_ES, DESCRICAO, ARQUIVO_PERS, CUSTO from ENC_TIPO_ESTOJO "
                       "where STATUS_TE = 'A' order by DESCRICAO"),
        [](const DbQuery &q) {
            return TTipoEstojo(q.text("ID_TIPO_ES"), q.text("DESCRICAO"),
                               q.integer("ARQUIVO_PERS"), q.real("CUSTO"));
        });
}

// Lists the active box options of all groups, grouped by OPCIONAL_ES and then by description.
std::vector<TOpcionaisEstojo> TdmClient::LoadListaOpcionaisEstojo()
{
    return carregar<TOpcionaisEstojo>(
        QStringLiteral("select OPCIONAL_ES, ID_OP_ES, DESCRICAO, EXIGE_TEXTO, TIPO_ESTOJO, CUSTO "
                       "from ENC_OPCIONAIS_ESTOJO where STATUS_OP = 'A' "
                       "order by OPCIONAL_ES, DESCRICAO"),
        [](const DbQuery &q) {
            return TOpcionaisEstojo(q.text("OPCIONAL_ES"), q.text("ID_OP_ES"),
                                    q.text("DESCRICAO"), q.text("EXIGE_TEXTO"),
                                    q.text("TIPO_ESTOJO"), q.real("CUSTO"));
        });
}

// Lists the active options of every group for the two nembrano kinds, grouped by OPCIONAL and then
// by description; TIPO_PEDIDO and CLASSE are kept so callers can filter them.
std::vector<TOpcionaisNembrano> TdmClient::LoadListaOpcionaisNembrano()
{
    return carregar<TOpcionaisNembrano>(
        QStringLiteral("select OPCIONAL, ID_OP, DESCRICAO, TAM_IMP, QTDE_ARQUIVO, CUSTO, "
                       "TIPO_PEDIDO, CLASSE from ENC_OPCIONAIS_NB where STATUS_OP = 'A' "
                       "order by OPCIONAL, DESCRICAO"),
        [](const DbQuery &q) {
            return TOpcionaisNembrano(q.text("OPCIONAL"), q.text("ID_OP"), q.text("DESCRICAO"),
                                      q.text("TIPO_PEDIDO"), q.text("CLASSE"),
                                      q.integer("TAM_IMP"), q.integer("QTDE_ARQUIVO"),
                                      q.real("CUSTO"));
        });
}

// Only active finishes of class 'I' are listed; STATUS_ACABAMENTO is selected but not passed on.
std::vector<TAcabamento> TdmClient::LoadListaTipoPapel()
{
    return carregar<TAcabamento>(
        QStringLiteral("select ID, ACABAMENTO, CLASSE, STATUS_ACABAMENTO from ACABAMENTO "
                       "where STATUS_ACABAMENTO = 'A' and CLASSE = 'I' order by ACABAMENTO"),
        [](const DbQuery &q) {
            return TAcabamento(q.integer("ID"), q.text("ACABAMENTO"), q.text("CLASSE"));
        });
}

// Unlike the other loaders, it has no status filter, so every restriction row is returned. The
// sort runs over all five columns, which gives a fixed order.
std::vector<TOpcionaisRestricoes> TdmClient::LoadListaOpcionaisRestricoes()
{
    return carregar<TOpcionaisRestricoes>(
        QStringLiteral("select ITEM, OPCIONAL, ID_OPCIONAL, OPCIONAL_RESTRICAO, "
                       "ID_OPCIONAL_RESTRICAO from ENC_OPCIONAIS_RESTRICOES "
                       "order by ITEM, OPCIONAL, ID_OPCIONAL, OPCIONAL_RESTRICAO, "
                       "ID_OPCIONAL_RESTRICAO"),
        [](const DbQuery &q) {
            return TOpcionaisRestricoes(q.text("ITEM"), q.text("OPCIONAL"), q.text("ID_OPCIONAL"),
                                        q.text("OPCIONAL_RESTRICAO"),
                                        q.text("ID_OPCIONAL_RESTRICAO"));
        });
}
