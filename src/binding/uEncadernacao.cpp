/*
 * Models a binding order's parts and rebuilds them from the database. TPedidoEncad reads the
 * one-letter kind code of the order's ENCADERNACOES row and builds the matching TEncadernacao
 * subclass. Its reading constructor calls lerEncadernacao for the album and box ids, then builds
 * each part. Each part reads its own ENC_ALBUNS or ENC_ESTOJOS row, turns each stored code into a
 * catalog object, and collects its files from PEDIDOS_ITENS. All of these constructors share one
 * connection passed down through comConexao. Ficha pictures come from one process-wide drawing
 * function set through setDesenhoFicha, and are empty without it.
 */
#include "uEncadernacao.h"

#include "EncDb.h"
#include "LvError.h"

// ---- Kinds and codes ---------------------------------------------------------------------------

QString codigoTipoEncadernacao(TTipoEcadernacao tipo)
{
    // These letters are the TIPO_ENCAD codes that TPedidoEncad dispatches on; a value outside the
    // enumeration gives an empty string.
    switch (tipo) {
    case teTradicional:
        return QStringLiteral("T");
    case teDupla:
        return QStringLiteral("D");
    case teNembrano:
        return QStringLiteral("F");
    case teOnlyEstojo:
        return QStringLiteral("E");
    case teOnlyAlbum:
        return QStringLiteral("A");
    case teNembranoPrime:
        return QStringLiteral("P");
    }
    return QString();
}

// Reverses the mapping by trying each of the six kinds in turn; an unknown or empty code gives
// nullopt.
std::optional<TTipoEcadernacao> tipoEncadernacaoDoCodigo(const QString &codigo)
{
    for (TTipoEcadernacao t : {teTradicional, teDupla, teNembrano, teOnlyEstojo, teOnlyAlbum,
                               teNembranoPrime})
        if (codigoTipoEncadernacao(t) == codigo)
            return t;
    return std::nullopt;
}

// ---- Albums ------------------------------------------------------------------------------------

TAlbum::~TAlbum() = default;

// Returns the new page's index, so the first page added is 0.
int TAlbum::addLamina(const QString &pArquivo, const QString &pFinalidade,
                      const QString &pFolderSave, const QString &pNomeArqSave, int pSeqArq)
{
    FLaminas.emplace_back(pArquivo, pFinalidade, pFolderSave, pNomeArqSave, pSeqArq);
    return int(FLaminas.size()) - 1;
}

namespace {

// The files of a binding part, found among the order's items by their album or box number.
// `coluna` is IDALBUM or IDESTOJO (fixed in code).
std::vector<TLamina> lerArquivos(DbConnection &db, int IdPed, const char *coluna, int numero)
{
    // Only the column name is spliced into the SQL text; the order id and the number are bound as
    // parameters. The full path is PATH_ARQ and NOME_ARQ joined as they are, with no separator
    // added.
    std::vector<TLamina> out;
    DbQuery q = db.query(QStringLiteral("select NOME_ORIGINAL, FINALIDADE_ARQ, FOLDER, NOME_ARQ, "
                                        "SEQ_ARQUIVO, PATH_ARQ from PEDIDOS_ITENS "
                                        "where ID = ? and %1 = ? order by ITEM")
                             .arg(QLatin1String(coluna)),
                         {IdPed, numero});
    while (q.next())
        out.emplace_back(q.text("PATH_ARQ").trimmed() + q.text("NOME_ARQ").trimmed(),
                         q.text("FINALIDADE_ARQ").trimmed(), q.text("FOLDER").trimmed(),
                         q.text("NOME_ORIGINAL").trimmed(), q.integer("SEQ_ARQUIVO"));
    return out;
}

// The columns of one ENC_ALBUNS row, texts trimmed.
struct LinhaAlbum
{
    // -1 marks a row not yet read.
    int id = -1;
    QString tipo, tipoCapa, tamanho, laminacao, dorso, qtdeLaminas, revestimento, cantoneira,
        corteLateral, cliche, textoCliche, laminacaoPers, persEstojo, path, espuma, relevo,
        revAlbumMae;
    int acabImpressao = 0;
};

// The three extra columns are selected only for traditional albums, so they stay empty for the
// nembrano kinds. nullopt when no row has the id.
std::optional<LinhaAlbum> lerLinhaAlbum(DbConnection &db, int id, bool tradicional)
{
    QString sql = QStringLiteral(
        "select ID_ALBUM, TIPO_ALBUM, TIPO_CAPA, TAMANHO, LAMINACAO, DORSO, QTDE_LAMINAS, "
        "REVESTIMENTO, CANTONEIRA, CORTE_LATERAL, CLICHE, TEXTO_CLICHE, LAMINACAO_PERS, "
        "ACAB_IMPRESSAO, PERS_ESTOJO, PATH_ARQUIVOS");
    if (tradicional)
        sql += QStringLiteral(", ESPUMA, RELEVO, REV_ALBUM_MAE");
    sql += QStringLiteral(" from ENC_ALBUNS where ID_ALBUM = ?");
    DbQuery q = db.query(sql, {id});
    if (!q.next())
        return std::nullopt;
    LinhaAlbum l;
    auto t = [&](const char *c) { return q.text(c).trimmed(); };
    l.id = q.integer("ID_ALBUM");
    l.tipo = t("TIPO_ALBUM");
    l.tipoCapa = t("TIPO_CAPA");
    l.tamanho = t("TAMANHO");
    l.laminacao = t("LAMINACAO");
    l.dorso = t("DORSO");
    l.qtdeLaminas = t("QTDE_LAMINAS");
    l.revestimento = t("REVESTIMENTO");
    l.cantoneira = t("CANTONEIRA");
    l.corteLateral = t("CORTE_LATERAL");
    l.cliche = t("CLICHE");
    l.textoCliche = t("TEXTO_CLICHE");
    l.laminacaoPers = t("LAMINACAO_PERS");
    // Kept as a number; the traditional reader turns it into text to look up the TIPOPAPEL option.
    l.acabImpressao = q.integer("ACAB_IMPRESSAO");
    l.persEstojo = t("PERS_ESTOJO");
    l.path = t("PATH_ARQUIVOS");
    if (tradicional) {
        l.espuma = t("ESPUMA");
        l.relevo = t("RELEVO");
        l.revAlbumMae = t("REV_ALBUM_MAE");
    }
    return l;
}

} // namespace

void TAlbum::lerLaminas(DbConnection &db, int IdPed, int numero)
{
    // Appends to the pages already held; nothing is cleared first.
    for (TLamina &l : lerArquivos(db, IdPed, "IDALBUM", numero))
        FLaminas.push_back(std::move(l));
}

TAlbumTradicional::TAlbumTradicional(
    const QString &pTipo, const QString &pDir, std::optional<TTipoCapa> pTipoCapa,
    std::optional<TTamanhoEncadernacao> pTamanho, std::optional<TRevestimento> pRevestimento,
    std::optional<TOpcionaisCapa> pQtdeLaminas, std::optional<TOpcionaisCapa> pLaminacao,
    std::optional<TOpcionaisCapa> pDorso, std::optional<TOpcionaisCapa> pCantoneira,
    std::optional<TOpcionaisCapa> pCorteLateral, std::optional<TOpcionaisCapa> pLaminacaoPers,
    std::optional<TOpcionaisCapa> pCliche, std::optional<TOpcionaisCapa> pAcabImpressao,
    std::optional<TOpcionaisCapa> pRelevo, std::optional<TOpcionaisCapa> pEspuma,
    const QString &pTextoCliche, std::optional<TRevestimento> pRevAlbumMae)
    : TAlbum(0, pTipo, pDir), FTipoCapa(std::move(pTipoCapa)), FTamanho(std::move(pTamanho)),
      FQtdeLaminas(std::move(pQtdeLaminas)), FRevestimento(std::move(pRevestimento)),
      FLaminacao(std::move(pLaminacao)), FDorso(std::move(pDorso)),
      FCantoneira(std::move(pCantoneira)), FCorteLateral(std::move(pCorteLateral)),
      FCliche(std::move(pCliche)), FTextoCliche(pTextoCliche),
      FLaminacaoPers(std::move(pLaminacaoPers)), FAcabImpressao(std::move(pAcabImpressao)),
      FRelevo(std::move(pRelevo)), FEspuma(std::move(pEspuma)),
      FRevAlbumMae(std::move(pRevAlbumMae))
{
}

// When no album row is found, every option stays empty, but the pages are still read for album
// number Alb.
TAlbumTradicional::TAlbumTradicional(int IdAlbum, int IdPed, int Alb, DbConnection *db)
    : TAlbum(0, QString(), QString())
{
    comConexao(db, [&](DbConnection &c) {
        if (const std::optional<LinhaAlbum> l = lerLinhaAlbum(c, IdAlbum, true)) {
            // ID_ALBUM is not taken over: a traditional album read back has IdAlbum 0.
            FTipo = l->tipo;
            FPathArquivos = l->path;
            // Builds an option of a fixed group from the stored id, on the same connection.
            auto opcao = [&](const char *grupo, const QString &id) {
                return TOpcionaisCapa(QLatin1String(grupo), id, &c);
            };
            FTipoCapa.emplace(l->tipoCapa, &c);
            FTamanho.emplace(l->tamanho, &c);
            FRevestimento.emplace(l->revestimento, &c);
            FQtdeLaminas = opcao("QTDFOTOS", l->qtdeLaminas);
            FLaminacao = opcao("LAMINACAO_BLOCO", l->laminacao);
            FDorso = opcao("DORSO", l->dorso);
            FCantoneira = opcao("CANTONEIRA", l->cantoneira);
            FCorteLateral = opcao("CTLATERAL", l->corteLateral);
            FLaminacaoPers = opcao("LAMINACAO_PERS", l->laminacaoPers);
            FCliche = opcao("CLICHE", l->cliche);
            FRelevo = opcao("RELEVO", l->relevo);
            FEspuma = opcao("ESPUMA", l->espuma);
            FTextoCliche = l->textoCliche;
            FRevAlbumMae.emplace(l->revAlbumMae, &c);
            // The finish id becomes text, for example 5 becomes "5".
            FAcabImpressao = opcao("TIPOPAPEL", QString::number(l->acabImpressao));
        }
        lerLaminas(c, IdPed, Alb);
    });
}

TAlbumNembrano::TAlbumNembrano(const QString &pTipo, const QString &pPathArquivos,
                               std::optional<TOpcionaisNembrano> pTamanho,
                               std::optional<TOpcionaisNembrano> pPercapa,
                               std::optional<TOpcionaisNembrano> pQtdeFotos,
                               std::optional<TOpcionaisNembrano> pRevestimento,
                               std::optional<TOpcionaisNembrano> pPersEstjo)
    : TAlbum(-1, pTipo, pPathArquivos), FTamanho(std::move(pTamanho)),
      FPerCapa(std::move(pPercapa)), FQtdeFotos(std::move(pQtdeFotos)),
      FRevestimento(std::move(pRevestimento)), FPersEstjo(std::move(pPersEstjo))
{
}

// The pages of a nembrano album are always read as album number 1 of the order.
TAlbumNembrano::TAlbumNembrano(int Id, int IdPed, DbConnection *db)
    : TAlbum(-1, QString(), QString())
{
    comConexao(db, [&](DbConnection &c) {
        if (const std::optional<LinhaAlbum> l = lerLinhaAlbum(c, Id, false)) {
            FIdAlbum = l->id;
            FTipo = l->tipo;
            FPathArquivos = l->path;
            // Every nembrano option is looked up with kind "F", the nembrano code, under its own
            // group name.
            const QString f = QStringLiteral("F");
            FPerCapa.emplace(QStringLiteral("PERCAP"), l->tipoCapa, f, &c);
            FTamanho.emplace(QStringLiteral("NBTAM"), l->tamanho, f, &c);
            FRevestimento.emplace(QStringLiteral("COR"), l->revestimento, f, &c);
            FQtdeFotos.emplace(QStringLiteral("NBQDTF"), l->qtdeLaminas, f, &c);
            FPersEstjo.emplace(QStringLiteral("PEREST"), l->persEstojo, f, &c);
        }
        lerLaminas(c, IdPed, 1);
    });
}

TAlbumNembranoPrime::TAlbumNembranoPrime(const QString &pTipo, const QString &pPathArquivos,
                                         std::optional<TOpcionaisNembrano> pTamanho,
                                         std::optional<TOpcionaisNembrano> pQtdeFotos,
                                         std::optional<TOpcionaisNembrano> pEstjo,
                                         std::optional<TRevestimento> pRevestimento)
    : TAlbum(-1, pTipo, pPathArquivos), FTamanho(std::move(pTamanho)),
      FQtdeFotos(std::move(pQtdeFotos)), FPersEstjo(std::move(pEstjo)),
      FRevestimento(std::move(pRevestimento))
{
}

TAlbumNembranoPrime::TAlbumNembranoPrime(int Id, int IdPed, DbConnection *db)
    : TAlbum(-1, QString(), QString())
{
    comConexao(db, [&](DbConnection &c) {
        if (const std::optional<LinhaAlbum> l = lerLinhaAlbum(c, Id, false)) {
            FIdAlbum = l->id;
            FTipo = l->tipo;
            FPathArquivos = l->path;
            // "P" is the nembrano prime code. Unlike the plain nembrano, the covering here is a
            // catalog TRevestimento rather than an option.
            const QString p = QStringLiteral("P");
            FTamanho.emplace(QStringLiteral("NBPTAM"), l->tamanho, p, &c);
            FRevestimento.emplace(l->revestimento, &c);
            FQtdeFotos.emplace(QStringLiteral("NBPQDTF"), l->qtdeLaminas, p, &c);
            FPersEstjo.emplace(QStringLiteral("NBPESTO"), l->persEstojo, p, &c);
        }
        lerLaminas(c, IdPed, 1);
    });
}

// ---- Box ---------------------------------------------------------------------------------------

TEstojo::TEstojo(std::optional<TTipoEstojo> pTipoEstojo,
                 std::optional<TTamanhoEncadernacao> pTamanho,
                 std::optional<TRevestimento> pRevestimento, std::optional<TOpcionaisEstojo> pAlca,
                 std::optional<TOpcionaisEstojo> pFecho, std::optional<TOpcionaisEstojo> pPe,
                 std::optional<TOpcionaisEstojo> pLaminicao,
                 std::optional<TOpcionaisEstojo> pGravacao, std::optional<TOpcionaisEstojo> pCanto,
                 const QString &pTextoGravacao)
    : FTipoEstojo(std::move(pTipoEstojo)), FTamanho(std::move(pTamanho)),
      FRevestimento(std::move(pRevestimento)), FAlca(std::move(pAlca)), FFecho(std::move(pFecho)),
      FPe(std::move(pPe)), FLaminicao(std::move(pLaminicao)), FGravacao(std::move(pGravacao)),
      FTextoGravacao(pTextoGravacao), FCanto(std::move(pCanto))
{
}

// The row is copied into locals inside its own block, so that query is closed before the catalog
// constructors run their own queries on the same connection.
TEstojo::TEstojo(int IdEst, int IdPed, DbConnection *db)
{
    comConexao(db, [&](DbConnection &c) {
        QString tipo, tamanho, revestimento, alca, fecho, pe, cliche, laminacao, canto;
        bool found = false;
        {
            DbQuery q = c.query(QStringLiteral("select ID_ESTOJO, TIPO_ESTOJO, TAMANHO, "
                                               "REVESTIMENTO, ALCA, FECHO, PE, CLICHE, "
                                               "TEXTO_CLICHE, LAMINACAO_PERS, CANTO "
                                               "from ENC_ESTOJOS where ID_ESTOJO = ?"),
                                {IdEst});
            if (q.next()) {
                found = true;
                FidEstojo = q.integer("ID_ESTOJO");
                tipo = q.text("TIPO_ESTOJO").trimmed();
                tamanho = q.text("TAMANHO").trimmed();
                revestimento = q.text("REVESTIMENTO").trimmed();
                alca = q.text("ALCA").trimmed();
                fecho = q.text("FECHO").trimmed();
                pe = q.text("PE").trimmed();
                cliche = q.text("CLICHE").trimmed();
                FTextoGravacao = q.text("TEXTO_CLICHE").trimmed();
                laminacao = q.text("LAMINACAO_PERS").trimmed();
                canto = q.text("CANTO").trimmed();
            }
        }
        if (found) {
            FTipoEstojo.emplace(tipo, &c);
            FTamanho.emplace(tamanho, &c);
            FRevestimento.emplace(revestimento, &c);
            FAlca.emplace(QStringLiteral("ALCA"), alca, &c);
            FFecho.emplace(QStringLiteral("FECHO"), fecho, &c);
            FPe.emplace(QStringLiteral("PE"), pe, &c);
            FLaminicao.emplace(QStringLiteral("LAMINACAO"), laminacao, &c);
            FGravacao.emplace(QStringLiteral("CLICHE"), cliche, &c);
            FCanto.emplace(QStringLiteral("CANTO"), canto, &c);
        }
        // The files are read even when no box row exists, always as box number 1.
        FArquivosPers = lerArquivos(c, IdPed, "IDESTOJO", 1);
    });
}

// Returns the new file's index, counting from 0.
int TEstojo::addArqPers(const QString &pArquivo, const QString &pFinalidade,
                        const QString &pFolderSave, const QString &pNomeArqSave, int pSeqArq)
{
    FArquivosPers.emplace_back(pArquivo, pFinalidade, pFolderSave, pNomeArqSave, pSeqArq);
    return int(FArquivosPers.size()) - 1;
}

// ---- Bindings ----------------------------------------------------------------------------------

namespace {
// A function-local static: one drawing function shared by every binding, empty until
// setDesenhoFicha is called.
TDesenhoFicha &desenhoFicha()
{
    static TDesenhoFicha desenho;
    return desenho;
}
} // namespace

void setDesenhoFicha(TDesenhoFicha desenho)
{
    // Replaces any earlier function; an empty one makes every ficha a null image again.
    desenhoFicha() = std::move(desenho);
}

TEncadernacao::TEncadernacao(const QString &tipo) : FTipo(tipo) {}

TEncadernacao::~TEncadernacao() = default;

// Only "T" or "F" are accepted; anything else throws and FFicha keeps its value.
void TEncadernacao::setFicha(const QString &v)
{
    if (v != QLatin1String("T") && v != QLatin1String("F"))
        throw ELumivista(QStringLiteral("Valor inválido."));
    FFicha = v;
}

// When the row is missing, the binding is reset to id -1 with no kind and ficha "F", and nullopt
// tells the caller to build no parts. APENAS_FICHA goes through setFicha, so a stored value other
// than T or F throws ELumivista out of the reading constructor.
std::optional<TEncadernacao::Partes> TEncadernacao::lerEncadernacao(DbConnection &db, int IdE)
{
    DbQuery q = db.query(QStringLiteral("select ID_ENCAD, TIPO_ENCAD, ALBUM1, ALBUM2, ESTOJO, "
                                        "ALBUM_MAE, APENAS_FICHA from ENCADERNACOES "
                                        "where ID_ENCAD = ?"),
                         {IdE});
    if (!q.next()) {
        FIDEncad = -1;
        FTipo.clear();
        FMae = 0;
        FFicha = QStringLiteral("F");
        return std::nullopt;
    }
    FIDEncad = q.integer("ID_ENCAD");
    FTipo = q.text("TIPO_ENCAD").trimmed();
    FMae = q.integer("ALBUM_MAE");
    setFicha(q.text("APENAS_FICHA").trimmed());
    Partes p;
    p.album1 = q.integer("ALBUM1");
    p.album2 = q.integer("ALBUM2");
    p.estojo = q.integer("ESTOJO");
    return p;
}

// Without a drawing function the result is a null QImage.
QImage TEncadernacao::desenhar(TModeloFicha modelo, int pagina) const
{
    const TDesenhoFicha &desenho = desenhoFicha();
    return desenho ? desenho(*this, modelo, pagina) : QImage();
}

QImage TEncadernacao::GerarFicha() const
{
    return desenhar(TModeloFicha::Tradicional, 1);
}

// Gives the binding the traditional code "T" before taking the parts.
TEncadernacaoTradicional::TEncadernacaoTradicional(std::unique_ptr<TAlbumTradicional> pAlbum,
                                                   std::unique_ptr<TEstojo> pEstojo)
    : TEncadernacaoTradicional(codigoTipoEncadernacao(teTradicional), std::move(pAlbum),
                               std::move(pEstojo))
{
}

TEncadernacaoTradicional::TEncadernacaoTradicional(const QString &tipo,
                                                   std::unique_ptr<TAlbumTradicional> pAlbum,
                                                   std::unique_ptr<TEstojo> pEstojo)
    : TEncadernacao(tipo), FAlbum(std::move(pAlbum)), FEstojo(std::move(pEstojo))
{
}

TEncadernacaoTradicional::TEncadernacaoTradicional(int IdE, int IdPed, int Alb, DbConnection *db)
    : TEncadernacao(QString())
{
    // When no binding row exists, FAlbum and FEstojo stay null.
    comConexao(db, [&](DbConnection &c) { lerTradicional(c, IdE, IdPed, Alb); });
}

void TEncadernacaoTradicional::lerTradicional(DbConnection &db, int IdE, int IdPed, int Alb)
{
    if (const std::optional<Partes> p = lerEncadernacao(db, IdE)) {
        // album1 is the ENC_ALBUNS id; Alb is the album number the order's files are filed under.
        FAlbum = std::make_unique<TAlbumTradicional>(p->album1, IdPed, Alb, &db);
        FEstojo = std::make_unique<TEstojo>(p->estojo, IdPed, &db);
    }
}

TEncadernacaoDupla::TEncadernacaoDupla(std::unique_ptr<TAlbumTradicional> pAlbum,
                                       std::unique_ptr<TAlbumTradicional> pAlbum2,
                                       std::unique_ptr<TEstojo> pEstojo)
    : TEncadernacaoTradicional(codigoTipoEncadernacao(teDupla), std::move(pAlbum),
                               std::move(pEstojo)),
      FAlbum2(std::move(pAlbum2))
{
}

// Alb is ignored: the first album is always read as number 1 and the second as number 2. ALBUM2 is
// queried again by FIDEncad. When the binding row is missing, FIDEncad is -1, the query finds
// nothing and FAlbum2 stays null.
TEncadernacaoDupla::TEncadernacaoDupla(int IdE, int IdPed, int /*Alb*/, DbConnection *db)
    : TEncadernacaoTradicional(QString(), nullptr, nullptr)
{
    comConexao(db, [&](DbConnection &c) {
        lerTradicional(c, IdE, IdPed, 1);
        std::optional<int> album2;
        {
            DbQuery q = c.query(
                QStringLiteral("select ALBUM2 from ENCADERNACOES where ID_ENCAD = ?"), {FIDEncad});
            if (q.next())
                album2 = q.integer("ALBUM2");
        }
        if (album2)
            FAlbum2 = std::make_unique<TAlbumTradicional>(*album2, IdPed, 2, &c);
    });
}

// pg chooses which page of the double ficha is drawn.
QImage TEncadernacaoDupla::GerarFicha(int pg) const
{
    return desenhar(TModeloFicha::Dupla, pg);
}

TEncadernacaoNembrano::TEncadernacaoNembrano(std::unique_ptr<TAlbumNembrano> pAlbum)
    : TEncadernacao(codigoTipoEncadernacao(teNembrano)), FAlbum(std::move(pAlbum))
{
}

TEncadernacaoNembrano::TEncadernacaoNembrano(int IdE, int IdPed, DbConnection *db)
    : TEncadernacao(QString())
{
    comConexao(db, [&](DbConnection &c) {
        if (const std::optional<Partes> p = lerEncadernacao(c, IdE))
            FAlbum = std::make_unique<TAlbumNembrano>(p->album1, IdPed, &c);
    });
}

QImage TEncadernacaoNembrano::GerarFicha() const
{
    return desenhar(TModeloFicha::Nembrano, 1);
}

TEncadernacaoNembranoPrime::TEncadernacaoNembranoPrime(std::unique_ptr<TAlbumNembranoPrime> pAlbum)
    : TEncadernacao(codigoTipoEncadernacao(teNembranoPrime)), FAlbum(std::move(pAlbum))
{
}

TEncadernacaoNembranoPrime::TEncadernacaoNembranoPrime(int IdE, int IdPed, DbConnection *db)
    : TEncadernacao(QString())
{
    comConexao(db, [&](DbConnection &c) {
        if (const std::optional<Partes> p = lerEncadernacao(c, IdE))
            FAlbum = std::make_unique<TAlbumNembranoPrime>(p->album1, IdPed, &c);
    });
}

QImage TEncadernacaoNembranoPrime::GerarFicha() const
{
    return desenhar(TModeloFicha::NembranoPrime, 1);
}

TEncadernacaoAlbum::TEncadernacaoAlbum(std::unique_ptr<TAlbumTradicional> pAlbum)
    : TEncadernacao(codigoTipoEncadernacao(teOnlyAlbum)), FAlbum(std::move(pAlbum))
{
}

TEncadernacaoAlbum::TEncadernacaoAlbum(int IdE, int IdPed, int Alb, DbConnection *db)
    : TEncadernacao(QString())
{
    comConexao(db, [&](DbConnection &c) {
        if (const std::optional<Partes> p = lerEncadernacao(c, IdE))
            FAlbum = std::make_unique<TAlbumTradicional>(p->album1, IdPed, Alb, &c);
    });
}

TEncadernacaoEstojo::TEncadernacaoEstojo(std::unique_ptr<TEstojo> pEstojo)
    : TEncadernacao(codigoTipoEncadernacao(teOnlyEstojo)), FEstojo(std::move(pEstojo))
{
}

TEncadernacaoEstojo::TEncadernacaoEstojo(int IdE, int IdPed, DbConnection *db)
    : TEncadernacao(QString())
{
    comConexao(db, [&](DbConnection &c) {
        if (const std::optional<Partes> p = lerEncadernacao(c, IdE))
            FEstojo = std::make_unique<TEstojo>(p->estojo, IdPed, &c);
    });
}

// ---- The binding order -------------------------------------------------------------------------

TPedidoEncad::TPedidoEncad(int Id) : TPedido(Id)
{
    // Id -1 is a new order and a non-positive binding id means no binding; in both cases FEncad
    // stays empty.
    if (Id == -1 || FIdEncadernacao <= 0)
        return;
    dbRead([&](DbConnection &c) {
        QString codigo;
        {
            DbQuery q = c.query(QStringLiteral("select TIPO_ENCAD from ENCADERNACOES "
                                               "where ID_ENCAD = ?"),
                                {FIdEncadernacao});
            if (!q.next())
                return; // no binding row: an order without binding
            codigo = q.text("TIPO_ENCAD").trimmed();
        }
        const std::optional<TTipoEcadernacao> tipo = tipoEncadernacaoDoCodigo(codigo);
        if (!tipo)
            return; // an unknown kind code: an order without binding
        const int IdE = FIdEncadernacao;
        switch (*tipo) {
        case teTradicional:
            // Album number 1 for the traditional and album-only kinds; the double kind's 2 is
            // ignored by its constructor.
            FEncad = std::make_unique<TEncadernacaoTradicional>(IdE, Id, 1, &c);
            break;
        case teDupla:
            FEncad = std::make_unique<TEncadernacaoDupla>(IdE, Id, 2, &c);
            break;
        case teNembrano:
            FEncad = std::make_unique<TEncadernacaoNembrano>(IdE, Id, &c);
            break;
        case teNembranoPrime:
            FEncad = std::make_unique<TEncadernacaoNembranoPrime>(IdE, Id, &c);
            break;
        case teOnlyEstojo:
            FEncad = std::make_unique<TEncadernacaoEstojo>(IdE, Id, &c);
            break;
        case teOnlyAlbum:
            FEncad = std::make_unique<TEncadernacaoAlbum>(IdE, Id, 1, &c);
            break;
        }
        // Each case of the switch sets FEncad, so it is non-null here; the order's observation is
        // copied onto the binding.
        FEncad->setObs(FObs);
    });
}

TPedidoEncad::~TPedidoEncad() = default;

// Only shrinks the list; a count at or above the current size changes nothing.
void TPedidoEncad::truncarItens(size_t count)
{
    if (FItens.size() > count)
        FItens.resize(count);
}
