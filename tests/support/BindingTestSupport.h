/*
 * Builds binding objects for tests from the catalog that the two demo SQL scripts load into the
 * database. loadDemoCatalogs must run before a BindingComposer is made, because the composer reads
 * the catalog once in its constructor and every builder then looks options up in that copy by
 * group and id. tradicional, caixa, nembrano and prime each build one part with fixed options and
 * numbered files. compor puts the parts together for the chosen kind and sets the customer fields
 * they share, and pedido wraps the result in an order. A lookup that finds nothing records a
 * non-fatal gtest failure and yields nullopt, except capa, which makes up an option instead.
 */
#pragma once

// Bindings composed in code from the demo catalog (data/demo-catalog.sql and
// data/demo-encadernacoes.sql), as the binding form composes them from its lists.

#include "DatabaseSetup.h"
#include "EncOpcoes.h"
#include "uEncadernacao.h"

#include <gtest/gtest.h>

#include <memory>

// Loads both demo catalogs into the current program folder's database.
inline void loadDemoCatalogs()
{
    LocalDatabase::loadScriptFile(QStringLiteral(LV_SOURCE_DIR "/data/demo-catalog.sql"));
    LocalDatabase::loadScriptFile(QStringLiteral(LV_SOURCE_DIR "/data/demo-encadernacoes.sql"));
}

// Composes each binding kind with records from the loaded catalog and files named as the form
// names its copies (the files themselves are not made here).
class BindingComposer
{
public:
    // The catalog is read once here, so rows loaded into the database after construction are not
    // seen by any builder.
    explicit BindingComposer(TdmClient &dm) : cat(TCatalogoEncad::carregar(dm)) {}

    // Folder given to the albums and later set as the binding's file path by compor; it ends with
    // '/'.
    QString pasta = QStringLiteral("/home/ana/Lumivista/temp/05032024143015/");

    // Linear search using the given id accessor; with duplicate ids the first record wins.
    // ADD_FAILURE only marks the test failed, so the caller still gets nullopt and goes on.
    template <class T, class Id>
    std::optional<T> find(const std::vector<T> &list, Id id, const QString &value) const
    {
        for (const T &r : list)
            if (id(r) == value)
                return r;
        ADD_FAILURE() << "no record " << value.toStdString();
        return std::nullopt;
    }
    std::optional<TOpcionaisCapa> capa(const char *grupo, const QString &id) const
    {
        for (const auto &o : cat.OpcionaisCapa)
            if (o.Opcional() == grupo && o.IdOpcional() == id)
                return o;
        // Unlike estojo and nb, capa never reports a miss. An unknown group and id give an option
        // with those keys and zero values, so a test can pass input that the catalog lacks.
        return TOpcionaisCapa(grupo, id, "fora do catálogo", "F", "", 0, 0); // (for bad input)
    }
    std::optional<TOpcionaisEstojo> estojo(const char *grupo, const char *id) const
    {
        for (const auto &o : cat.OpcionaisEstojo)
            if (o.Opcional() == grupo && o.IdOpcional() == id)
                return o;
        ADD_FAILURE() << grupo << id;
        return std::nullopt;
    }
    // The class is part of the key, together with group and id; the builders below ask for "F" for
    // nembrano and "P" for prime.
    std::optional<TOpcionaisNembrano> nb(const char *grupo, const char *id, const char *classe) const
    {
        for (const auto &o : cat.OpcionaisNembrano)
            if (o.Opcional() == grupo && o.IdOpcional() == id && o.Classe() == classe)
                return o;
        ADD_FAILURE() << grupo << id;
        return std::nullopt;
    }
    std::optional<TTamanhoEncadernacao> tamanho(const char *id) const
    {
        return find(cat.Tamanhos, [](auto &t) { return t.IdTamanho(); }, id);
    }
    std::optional<TRevestimento> rev(const char *id) const
    {
        return find(cat.Revestimentos, [](auto &t) { return t.IdRev(); }, id);
    }

    // A traditional album with `capas` cover files and `paginas` pages in `pastaAlbum`.
    std::unique_ptr<TAlbumTradicional> tradicional(const char *tam, const QString &papel,
                                                   int capas, int paginas,
                                                   const QString &pastaAlbum = "Album",
                                                   const QString &prefixo = "Alb_Lam_") const
    {
        // Cover type "1", size tam and the options are fixed, except the paper, which comes from
        // the papel argument.
        auto a = std::make_unique<TAlbumTradicional>(
            "T", pasta, find(cat.TiposCapa, [](auto &t) { return t.IdTipoCapa(); }, "1"),
            tamanho(tam), rev("02"), capa("QTDFOTOS", "5"), capa("LAMINACAO_BLOCO", "2"),
            capa("DORSO", "1"), capa("CANTONEIRA", "3"), capa("CTLATERAL", "2"),
            capa("LAMINACAO_PERS", "3"), capa("CLICHE", "2"), capa("TIPOPAPEL", papel),
            capa("RELEVO", "1"), capa("ESPUMA", "2"), QStringLiteral("Ana & João 2024"),
            rev("01"));
        // Cover files are numbered from 1, e.g. capas = 2 gives Pers_Capa_1.JPG and
        // Pers_Capa_2.JPG. An album in any folder other than "Album" puts its covers in
        // "Pers_Capa2", so two albums in one binding do not share a cover folder.
        for (int n = 1; n <= capas; ++n)
            a->addLamina(QStringLiteral("/home/ana/Fotos/capa %1.JPG").arg(n), "PERSCAPA",
                         pastaAlbum == "Album" ? "Pers_Capa" : "Pers_Capa2",
                         QStringLiteral("Pers_Capa_%1.JPG").arg(n), n);
        // Page names are zero-padded to three digits: page 7 with the default prefix becomes
        // Alb_Lam_007.jpg. From page 1000 on they take four digits.
        for (int n = 1; n <= paginas; ++n)
            a->addLamina(QStringLiteral("/home/ana/Fotos/casamento/página %1.jpg").arg(n),
                         "LAMINA", pastaAlbum,
                         prefixo + QStringLiteral("%1.jpg").arg(n, 3, 10, QLatin1Char('0')), n);
        return a;
    }
    std::unique_ptr<TEstojo> caixa(const char *tam, int arquivos) const
    {
        auto e = std::make_unique<TEstojo>(
            find(cat.TiposEstojo, [](auto &t) { return t.IdTipoEstojo(); }, "1"), tamanho(tam),
            rev("03"), estojo("ALCA", "2"), estojo("FECHO", "2"), estojo("PE", "1"),
            estojo("LAMINACAO", "2"), estojo("CLICHE", "2"), estojo("CANTO", "2"),
            QStringLiteral("Família Souza"));
        // One personalisation file per n from 1, kept in the folder name "Pers_Etojo" as spelled.
        for (int n = 1; n <= arquivos; ++n)
            e->addArqPers(QStringLiteral("/home/ana/Fotos/estojo%1.jpeg").arg(n), "PERSESTOJO",
                          "Pers_Etojo", QStringLiteral("Pers_Etojo_%1.jpeg").arg(n), n);
        return e;
    }
    std::unique_ptr<TAlbumNembrano> nembrano() const
    {
        auto a = std::make_unique<TAlbumNembrano>("F", pasta, nb("NBTAM", "2", "F"),
                                                  nb("PERCAP", "1", "F"), nb("NBQDTF", "10", "F"),
                                                  nb("COR", "3", "F"), nb("PEREST", "2", "F"));
        // The cover and box pictures both take number 1 in their own kinds, and the three pages
        // are numbered 1 to 3 as Lam_001.jpg to Lam_003.jpg.
        a->addLamina("/fotos/capa.jpg", "PERSCAPA", "Pers_Capa", "PersCapa.jpg", 1);
        a->addLamina("/fotos/estojo.jpg", "PERSESTOJO", "Pers_Estojo", "PersEstojo.jpg", 1);
        for (int n = 1; n <= 3; ++n)
            a->addLamina(QStringLiteral("/fotos/p%1.jpg").arg(n), "LAMINA", "Album",
                         QStringLiteral("Lam_%1.jpg").arg(n, 3, 10, QLatin1Char('0')), n);
        return a;
    }
    std::unique_ptr<TAlbumNembranoPrime> prime() const
    {
        auto a = std::make_unique<TAlbumNembranoPrime>("F", pasta, nb("NBPTAM", "1", "P"),
                                                       nb("NBPQDTF", "20", "P"),
                                                       nb("NBPESTO", "3", "P"), rev("04"));
        a->addLamina("/fotos/capa.jpg", "PERSCAPA", "Pers_Capa", "PersCapa.jpg", 1);
        a->addLamina("/fotos/p1.jpg", "LAMINA", "Album", "Lam_001.jpg", 1);
        return a;
    }

    // Builds the chosen kind and then sets the same customer fields on every kind. The path is the
    // composer's own pasta.
    std::unique_ptr<TEncadernacao> compor(TTipoEcadernacao tipo) const
    {
        std::unique_ptr<TEncadernacao> e;
        switch (tipo) {
        case teTradicional:
            // One album with 2 covers and 3 pages, plus a box with one file, both of size "02".
            e = std::make_unique<TEncadernacaoTradicional>(tradicional("02", "2", 2, 3),
                                                           caixa("02", 1));
            break;
        case teDupla:
            // The second album gets folder "Album2" and prefix "Alb2_Lam_", so its pages and
            // covers never share names or folders with the first.
            e = std::make_unique<TEncadernacaoDupla>(
                tradicional("03", "1", 2, 2), tradicional("03", "3", 1, 2, "Album2", "Alb2_Lam_"),
                caixa("03", 2));
            break;
        case teNembrano:
            e = std::make_unique<TEncadernacaoNembrano>(nembrano());
            break;
        case teNembranoPrime:
            e = std::make_unique<TEncadernacaoNembranoPrime>(prime());
            break;
        case teOnlyAlbum:
            // An album without covers (capas = 0), so only its two pages are added.
            e = std::make_unique<TEncadernacaoAlbum>(tradicional("01", "3", 0, 2));
            break;
        case teOnlyEstojo:
            e = std::make_unique<TEncadernacaoEstojo>(caixa("01", 1));
            break;
        }
        e->setPathArquivos(pasta);
        e->setFicha("F");
        // Only the two kinds that hold a traditional album together with a box get 2; the other
        // kinds get 0.
        e->setMae(tipo == teTradicional || tipo == teDupla ? 2 : 0);
        e->setNome("Ana Souza");
        e->setFone("11987654321");
        e->setObs("Entregar até sexta");
        return e;
    }

    // Takes ownership of the binding. The customer fields are copied before the move, because e is
    // empty once setEncad has it.
    std::unique_ptr<TPedidoEncad> pedido(std::unique_ptr<TEncadernacao> e) const
    {
        auto p = std::make_unique<TPedidoEncad>(-1);
        p->setNome(e->Nome());
        p->setFone(e->Fone());
        p->setObservacao(e->Obs());
        p->setPathArq(e->PathArquivos());
        p->setEncad(std::move(e));
        return p;
    }

    TCatalogoEncad cat;
};

