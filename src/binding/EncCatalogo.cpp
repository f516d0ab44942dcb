/*
 * Builds the binding catalogue's records (sizes, coverings, cover types, box types, cover options,
 * box options and TOpcionaisNembrano), either from values passed in or from one row of their ENC_
 * table looked up by key. Each loading constructor runs its query through comConexao with a lambda
 * that captures by reference and fills the fields directly. Sizes, coverings, cover types and
 * cover options throw ELumivista when no row matches. Box types, box options and
 * TOpcionaisNembrano select only rows with status 'A', trim their text and leave the record
 * unfilled when none matches.
 */
#include "EncCatalogo.h"

#include "EncDb.h"
#include "LvError.h"

// ---- TTamanhoEncadernacao ----------------------------------------------------------------------

TTamanhoEncadernacao::TTamanhoEncadernacao(const QString &pIdTamanho, const QString &pTam_Fechado,
                                           const QString &pTam_Aberto, const QString &pClasse,
                                           int pAltura, int pLargura, int pResolucao,
                                           int pMg_Vertical, int pMgHorizontal, int pTamImp,
                                           double pCusto)
    : FIdTamanho(pIdTamanho), FTam_Fechado(pTam_Fechado), FTam_Aberto(pTam_Aberto),
      FAltura(pAltura), FLargura(pLargura), FResolucao(pResolucao), FMgVertical(pMg_Vertical),
      FMgHorizontal(pMgHorizontal), FClasse(pClasse), FCusto(pCusto), FTam_Imp(pTamImp)
{
}

// The where clause tests only ID_TAM, so a row loads whatever its status.
TTamanhoEncadernacao::TTamanhoEncadernacao(const QString &pIdTamanho, DbConnection *db)
{
    // Capturing by reference lets the assignments below write straight into this object's fields
    // and read pIdTamanho.
    comConexao(db, [&](DbConnection &c) {
        DbQuery q = c.query(QStringLiteral(
                                "select ID_TAM, TAM_FECHADO, TAM_ABERTO, ALTURA, LARGURA, "
                                "RESOLUCAO, MG_VERTICAL, MG_HORIZONTAL, CLASSE, CUSTO, STATUS_TAM "
                                "from ENC_TAMANHOS where ID_TAM = ?"),
                            {pIdTamanho});
        // Only the first matching row is used; an unknown id throws instead of leaving the fields
        // unset.
        if (!q.next())
            throw ELumivista(QStringLiteral("Error ao carregar tamnaho encadernação. Id inválido!"));
        // Text is copied as the query gives it, without the trimming the box loaders apply.
        FIdTamanho = q.text("ID_TAM");
        FTam_Fechado = q.text("TAM_FECHADO");
        FTam_Aberto = q.text("TAM_ABERTO");
        FAltura = q.integer("ALTURA");
        FLargura = q.integer("LARGURA");
        FResolucao = q.integer("RESOLUCAO");
        FMgVertical = q.integer("MG_VERTICAL");
        FMgHorizontal = q.integer("MG_HORIZONTAL");
        FClasse = q.text("CLASSE");
        FCusto = q.real("CUSTO");
        // The print size is not read back here: TamanhoImpressao stays 0.
    });
}

// ---- TRevestimento -----------------------------------------------------------------------------

TRevestimento::TRevestimento(const QString &pIdRev, const QString &pDescricao,
                             const QString &pTipoCapa, const QString &pTipoEstojo,
                             const QString &pTipoEstojoNBP, double pCusto)
    : FIdRev(pIdRev), FDescricao(pDescricao), FTipoCapa(pTipoCapa), FTipoEstojo(pTipoEstojo),
      FCusto(pCusto), FTipoEstojoNBP(pTipoEstojoNBP)
{
}

// Follows the size loader: one row by ID_REV whatever its status, and an exception when none
// matches.
TRevestimento::TRevestimento(const QString &pIdRev, DbConnection *db)
{
    comConexao(db, [&](DbConnection &c) {
        // The fields are read by column name below, so the order of the select list does not
        // decide which field gets which value.
        DbQuery q = c.query(QStringLiteral("select ID_REV, DESCRICAO, TIPO_CAPA, TIPO_ESTOJO, "
                                           "CUSTO, TIPO_ESTOJO_NBP from ENC_REVESTIMENTO "
                                           "where ID_REV = ?"),
                            {pIdRev});
        if (!q.next())
            throw ELumivista(QStringLiteral("Error ao carregar o revestimeno. Id inválido!"));
        FIdRev = q.text("ID_REV");
        FDescricao = q.text("DESCRICAO");
        FTipoCapa = q.text("TIPO_CAPA");
        FTipoEstojo = q.text("TIPO_ESTOJO");
        FCusto = q.real("CUSTO");
        // TIPO_ESTOJO_NBP is kept in its own field beside TIPO_ESTOJO; neither is checked against
        // TTipoEstojo here.
        FTipoEstojoNBP = q.text("TIPO_ESTOJO_NBP");
    });
}

// ---- TTipoCapa ---------------------------------------------------------------------------------

TTipoCapa::TTipoCapa(const QString &pIdTipoCapa, const QString &pDescricao, int pArquivoPers,
                     double pCusto)
    : FIdTipoCapa(pIdTipoCapa), FDescricao(pDescricao), FArquivoPers(pArquivoPers), FCusto(pCusto)
{
}

// The where clause tests only ID_TP_CP, so a cover type of any status loads.
TTipoCapa::TTipoCapa(const QString &pIdTipoCapa, DbConnection *db)
{
    comConexao(db, [&](DbConnection &c) {
        DbQuery q = c.query(QStringLiteral("select ID_TP_CP, DESCRICAO, ARQUIVO_PERS, STATUS_TC, "
                                           "CUSTO from ENC_TIPO_CAPA where ID_TP_CP = ?"),
                            {pIdTipoCapa});
        // An unknown id throws, so a caller never holds a cover type built from no row.
        if (!q.next())
            throw ELumivista(QStringLiteral("Error ao carregar tipo de capa. Id inválido!"));
        FIdTipoCapa = q.text("ID_TP_CP");
        FDescricao = q.text("DESCRICAO");
        FArquivoPers = q.integer("ARQUIVO_PERS");
        FCusto = q.real("CUSTO");
    });
}

// ---- TTipoEstojo -------------------------------------------------------------------------------

TTipoEstojo::TTipoEstojo(const QString &pIdTipoEstojo, const QString &pDescricao,
                         int pArquivoPers, double pCusto)
    : FIdTipoEstojo(pIdTipoEstojo), FDescricao(pDescricao), FArquivoPers(pArquivoPers),
      FCusto(pCusto)
{
}

// Unlike the loaders above, this one accepts only a row with STATUS_TE = 'A', and a miss returns
// without throwing.
TTipoEstojo::TTipoEstojo(const QString &Id, DbConnection *db)
{
    comConexao(db, [&](DbConnection &c) {
        DbQuery q = c.query(QStringLiteral("select ID_TIPO_ES, DESCRICAO, ARQUIVO_PERS, CUSTO "
                                           "from ENC_TIPO_ESTOJO "
                                           "where ID_TIPO_ES = ? and STATUS_TE = 'A'"),
                            {Id});
        if (!q.next())
            return; // an inactive or unknown box type reads as an empty record
        // trimmed() strips leading and trailing white space: "ESTOJO1  " becomes "ESTOJO1".
        FIdTipoEstojo = q.text("ID_TIPO_ES").trimmed();
        FDescricao = q.text("DESCRICAO").trimmed();
        FArquivoPers = q.integer("ARQUIVO_PERS");
        FCusto = q.real("CUSTO");
    });
}

// ---- TOpcionaisCapa ----------------------------------------------------------------------------

TOpcionaisCapa::TOpcionaisCapa(const QString &pOpcional, const QString &pIdOpcional,
                               const QString &pDescricao, const QString &pExigeTexto,
                               const QString &pTiposCapa, int pQtdeArquivo, double pCusto)
    : FOpcional(pOpcional), FIdOpcional(pIdOpcional), FDescricao(pDescricao),
      FExigeTexto(pExigeTexto), FTiposCapa(pTiposCapa), FQtdeArquivo(pQtdeArquivo), FCusto(pCusto)
{
}

// Keyed by the pair OPCIONAL_CP and ID_OP_CP; a row must match both.
TOpcionaisCapa::TOpcionaisCapa(const QString &pOpcional, const QString &pIdOpcional,
                               DbConnection *db)
{
    comConexao(db, [&](DbConnection &c) {
        DbQuery q = c.query(QStringLiteral("select OPCIONAL_CP, ID_OP_CP, DESCRICAO, QTDE_ARQUIVO, "
                                           "EXIGE_TEXTO, TIPO_CAPA, STATUS_OP, CUSTO "
                                           "from ENC_OPCIONAIS_CAPA "
                                           "where OPCIONAL_CP = ? and ID_OP_CP = ?"),
                            {pOpcional, pIdOpcional});
        // The message names the pair that failed, e.g. opcional "X" with id "3" gives "… opcional
        // X / 3".
        if (!q.next())
            throw ELumivista(QStringLiteral("Error ao carregar o opcional ") + pOpcional
                             + QStringLiteral(" / ") + pIdOpcional);
        // This loader trims its text like the box loaders, yet it still throws on a miss and does
        // not filter on STATUS_OP.
        FOpcional = q.text("OPCIONAL_CP").trimmed();
        FIdOpcional = q.text("ID_OP_CP").trimmed();
        FDescricao = q.text("DESCRICAO").trimmed();
        FQtdeArquivo = q.integer("QTDE_ARQUIVO");
        FExigeTexto = q.text("EXIGE_TEXTO").trimmed();
        FTiposCapa = q.text("TIPO_CAPA").trimmed();
        FCusto = q.real("CUSTO");
    });
}

// ---- TOpcionaisEstojo --------------------------------------------------------------------------

TOpcionaisEstojo::TOpcionaisEstojo(const QString &pOpcional, const QString &pIdOpcional,
                                   const QString &pDescricao, const QString &pExigeTexto,
                                   const QString &pTiposEstojo, double pCusto)
    : FOpcional(pOpcional), FIdOpcional(pIdOpcional), FDescricao(pDescricao),
      FExigeTexto(pExigeTexto), FTiposEstojo(pTiposEstojo), FCusto(pCusto)
{
}

// The key pair has the shape of the cover options' key, but this loader takes active rows only and
// does not throw on a miss.
TOpcionaisEstojo::TOpcionaisEstojo(const QString &Opcional, const QString &Id, DbConnection *db)
{
    comConexao(db, [&](DbConnection &c) {
        DbQuery q = c.query(QStringLiteral("select OPCIONAL_ES, ID_OP_ES, DESCRICAO, EXIGE_TEXTO, "
                                           "TIPO_ESTOJO, CUSTO from ENC_OPCIONAIS_ESTOJO "
                                           "where OPCIONAL_ES = ? and ID_OP_ES = ? "
                                           "and STATUS_OP = 'A'"),
                            {Opcional, Id});
        if (!q.next())
            return; // an inactive or unknown box option reads as an empty record
        FOpcional = q.text("OPCIONAL_ES").trimmed();
        FIdOpcional = q.text("ID_OP_ES").trimmed();
        FDescricao = q.text("DESCRICAO").trimmed();
        FExigeTexto = q.text("EXIGE_TEXTO").trimmed();
        FTiposEstojo = q.text("TIPO_ESTOJO").trimmed();
        FCusto = q.real("CUSTO");
    });
}

// ---- TOpcionaisNembrano ------------------------------------------------------------------------

TOpcionaisNembrano::TOpcionaisNembrano(const QString &pOpcional, const QString &pIdOpcional,
                                       const QString &pDescricao, const QString &pTipoPedido,
                                       const QString &pClasse, int pTamImp, int pQtdeArquivo,
                                       double pCusto)
    : FOpcional(pOpcional), FIdOpcional(pIdOpcional), FDescricao(pDescricao),
      FQtdeArquivo(pQtdeArquivo), FCusto(pCusto), FTam_Imp(pTamImp), FClasse(pClasse),
      FTipoPedido(pTipoPedido)
{
}

// The key has three parts, OPCIONAL, ID_OP and CLASSE, so the same option id can have a separate
// row, cost and print size for each class.
TOpcionaisNembrano::TOpcionaisNembrano(const QString &Opcional, const QString &Id,
                                       const QString &Classe, DbConnection *db)
{
    comConexao(db, [&](DbConnection &c) {
        // STATUS_OP = 'A' is part of the where clause, so an inactive option reads exactly like an
        // unknown one.
        DbQuery q = c.query(QStringLiteral("select OPCIONAL, ID_OP, DESCRICAO, QTDE_ARQUIVO, "
                                           "CUSTO, CLASSE, TIPO_PEDIDO, TAM_IMP "
                                           "from ENC_OPCIONAIS_NB where OPCIONAL = ? and ID_OP = ? "
                                           "and CLASSE = ? and STATUS_OP = 'A'"),
                            {Opcional, Id, Classe});
        if (!q.next())
            return; // an inactive or unknown choice reads as an empty record
        FOpcional = q.text("OPCIONAL").trimmed();
        FIdOpcional = q.text("ID_OP").trimmed();
        FDescricao = q.text("DESCRICAO").trimmed();
        FQtdeArquivo = q.integer("QTDE_ARQUIVO");
        FCusto = q.real("CUSTO");
        FClasse = q.text("CLASSE").trimmed();
        FTipoPedido = q.text("TIPO_PEDIDO").trimmed();
        // TAM_IMP is loaded here, whereas the size loader leaves its print size at 0.
        FTam_Imp = q.integer("TAM_IMP");
    });
}
