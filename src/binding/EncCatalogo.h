#pragma once

#include <QString>
#include <optional>

class DbConnection;

// The binding catalog: sizes, cover types, box types, coatings and the option choices of albums,
// boxes and the Nembrano lines, plus the restriction rows between option groups. The laboratory's
// tables arrive with the catalog data update.
//
// Every record has two constructors: one from values, and one that reads the record by id from the
// local database. A reader runs on the caller's connection when it is given one (a binding read
// back shares one connection for all its records), else on a connection of its own. Each reader
// states what it does when there is no row: raise ELumivista with its message, or answer an empty
// record (texts empty, numbers 0). Any database failure raises ELumivista with the same message.

// A binding size (ENC_TAMANHOS). Measures in millimetres.
class TTamanhoEncadernacao
{
public:
    TTamanhoEncadernacao(const QString &pIdTamanho, const QString &pTam_Fechado,
                         const QString &pTam_Aberto, const QString &pClasse, int pAltura,
                         int pLargura, int pResolucao, int pMg_Vertical, int pMgHorizontal,
                         int pTamImp, double pCusto);
    // Texts as stored. TAM_IMP is not read: TamanhoImpressao is 0. No row: raises
    // "Error ao carregar tamnaho encadernação. Id inválido!".
    explicit TTamanhoEncadernacao(const QString &pIdTamanho, DbConnection *db = nullptr);

    const QString &IdTamanho() const { return FIdTamanho; }
    const QString &Tam_Fechado() const { return FTam_Fechado; } // closed size, shown in choices
    const QString &Tam_Aberto() const { return FTam_Aberto; }   // open (spread) size
    int Altura() const { return FAltura; }                      // page height
    int Largura() const { return FLargura; }                    // page width
    int Resolucao() const { return FResolucao; }                // dpi page files are checked at
    int Mg_Vertical() const { return FMgVertical; }             // safety margin
    int MgHorizontal() const { return FMgHorizontal; }
    const QString &Classe() const { return FClasse; }
    double Custo() const { return FCusto; }
    // The print size (TAMANHOS.ID) the binding's item rows carry as their size.
    int TamanhoImpressao() const { return FTam_Imp; }

private:
    QString FIdTamanho;
    QString FTam_Fechado;
    QString FTam_Aberto;
    int FAltura = 0;
    int FLargura = 0;
    int FResolucao = 0;
    int FMgVertical = 0;
    int FMgHorizontal = 0;
    QString FClasse;
    double FCusto = 0.0;
    int FTam_Imp = 0;
};

// A coating (ENC_REVESTIMENTO). The coating "00" stands for the mother album's coating when no
// mother album is ordered.
class TRevestimento
{
public:
    TRevestimento(const QString &pIdRev, const QString &pDescricao, const QString &pTipoCapa,
                  const QString &pTipoEstojo, const QString &pTipoEstojoNBP, double pCusto);
    // Whatever its status; texts as stored. No row: raises
    // "Error ao carregar o revestimeno. Id inválido!".
    explicit TRevestimento(const QString &pIdRev, DbConnection *db = nullptr);

    const QString &IdRev() const { return FIdRev; }
    const QString &Descricao() const { return FDescricao; }
    const QString &TipoCapa() const { return FTipoCapa; }
    const QString &TipoEstojo() const { return FTipoEstojo; }
    double Custo() const { return FCusto; }
    // The Nembrano Prime box choices this coating is offered for, or "*" for all.
    const QString &TipoEstojoNBP() const { return FTipoEstojoNBP; }

private:
    QString FIdRev;
    QString FDescricao;
    QString FTipoCapa;
    QString FTipoEstojo;
    double FCusto = 0.0;
    QString FTipoEstojoNBP;
};

// A cover type (ENC_TIPO_CAPA).
class TTipoCapa
{
public:
    TTipoCapa(const QString &pIdTipoCapa, const QString &pDescricao, int pArquivoPers,
              double pCusto);
    // Whatever its status; texts as stored. No row: raises
    // "Error ao carregar tipo de capa. Id inválido!".
    explicit TTipoCapa(const QString &pIdTipoCapa, DbConnection *db = nullptr);

    const QString &IdTipoCapa() const { return FIdTipoCapa; }
    const QString &Descricao() const { return FDescricao; }
    int ArquivoPers() const { return FArquivoPers; } // personalisation files of the cover
    double Custo() const { return FCusto; }

private:
    QString FIdTipoCapa;
    QString FDescricao;
    int FArquivoPers = 0;
    double FCusto = 0.0;
};

// A box type (ENC_TIPO_ESTOJO).
class TTipoEstojo
{
public:
    TTipoEstojo(const QString &pIdTipoEstojo, const QString &pDescricao, int pArquivoPers,
                double pCusto);
    // Active rows only; texts trimmed. No row: an empty record.
    explicit TTipoEstojo(const QString &Id, DbConnection *db = nullptr);

    const QString &IdTipoEstojo() const { return FIdTipoEstojo; }
    const QString &Descricao() const { return FDescricao; }
    int ArquivoPers() const { return FArquivoPers; } // personalisation files of the box
    double Custo() const { return FCusto; }

private:
    QString FIdTipoEstojo;
    QString FDescricao;
    int FArquivoPers = 0;
    double FCusto = 0.0;
};

// One choice of an album option group (ENC_OPCIONAIS_CAPA).
class TOpcionaisCapa
{
public:
    TOpcionaisCapa(const QString &pOpcional, const QString &pIdOpcional, const QString &pDescricao,
                   const QString &pExigeTexto, const QString &pTiposCapa, int pQtdeArquivo,
                   double pCusto);
    // Whatever its status; texts trimmed. No row: raises "Error ao carregar o opcional " followed
    // by the group, " / " and the id.
    TOpcionaisCapa(const QString &pOpcional, const QString &pIdOpcional, DbConnection *db = nullptr);

    const QString &Opcional() const { return FOpcional; }     // group code
    const QString &IdOpcional() const { return FIdOpcional; } // choice id within the group
    const QString &Descricao() const { return FDescricao; }
    const QString &ExigeTexto() const { return FExigeTexto; } // "T": the choice needs a text
    const QString &TiposCapa() const { return FTiposCapa; }
    int QtdeArquivo() const { return FQtdeArquivo; } // page files for QTDFOTOS
    double Custo() const { return FCusto; }

private:
    QString FOpcional;
    QString FIdOpcional;
    QString FDescricao;
    QString FExigeTexto;
    QString FTiposCapa;
    int FQtdeArquivo = 0;
    double FCusto = 0.0;
};

// One choice of a box option group (ENC_OPCIONAIS_ESTOJO).
class TOpcionaisEstojo
{
public:
    TOpcionaisEstojo(const QString &pOpcional, const QString &pIdOpcional,
                     const QString &pDescricao, const QString &pExigeTexto,
                     const QString &pTiposEstojo, double pCusto);
    // Active rows only; texts trimmed. No row: an empty record.
    TOpcionaisEstojo(const QString &Opcional, const QString &Id, DbConnection *db = nullptr);

    const QString &Opcional() const { return FOpcional; }
    const QString &IdOpcional() const { return FIdOpcional; }
    const QString &Descricao() const { return FDescricao; }
    const QString &ExigeTexto() const { return FExigeTexto; }
    const QString &TiposEstojo() const { return FTiposEstojo; }
    double Custo() const { return FCusto; }

private:
    QString FOpcional;
    QString FIdOpcional;
    QString FDescricao;
    QString FExigeTexto;
    QString FTiposEstojo;
    double FCusto = 0.0;
};

// One choice of a Nembrano option group (ENC_OPCIONAIS_NB). Classe "F" Nembrano, "P" Nembrano
// Prime.
class TOpcionaisNembrano
{
public:
    TOpcionaisNembrano(const QString &pOpcional, const QString &pIdOpcional,
                       const QString &pDescricao, const QString &pTipoPedido,
                       const QString &pClasse, int pTamImp, int pQtdeArquivo, double pCusto);
    // Active rows of the class only; texts trimmed. No row: an empty record.
    TOpcionaisNembrano(const QString &Opcional, const QString &Id, const QString &Classe,
                       DbConnection *db = nullptr);

    const QString &Opcional() const { return FOpcional; }
    const QString &IdOpcional() const { return FIdOpcional; }
    const QString &Descricao() const { return FDescricao; }
    int QtdeArquivo() const { return FQtdeArquivo; } // personalisation or page files
    double Custo() const { return FCusto; }
    int Tam_Impressao() const { return FTam_Imp; } // print size of the pages (size groups)
    const QString &Classe() const { return FClasse; }
    const QString &TipoPedido() const { return FTipoPedido; }

private:
    QString FOpcional;
    QString FIdOpcional;
    QString FDescricao;
    int FQtdeArquivo = 0;
    double FCusto = 0.0;
    int FTam_Imp = 0;
    QString FClasse;
    QString FTipoPedido;
};

// One restriction (ENC_OPCIONAIS_RESTRICOES): in part Item, the choices of group Opcional whose
// ids IdOpcional contains are withdrawn while the group OpcinalRestricao has one of the choices
// listed, each between slashes, in IDOpcinalRestricao ("/3/7/").
class TOpcionaisRestricoes
{
public:
    TOpcionaisRestricoes(const QString &pItem, const QString &pOpcional, const QString &pIdOpcional,
                         const QString &pOpcinalRestricao, const QString &pIDOpcinalRestricao)
        : FItem(pItem), FOpcional(pOpcional), FIdOpcional(pIdOpcional),
          FOpcinalRestricao(pOpcinalRestricao), FIDOpcinalRestricao(pIDOpcinalRestricao)
    {
    }

    const QString &Item() const { return FItem; } // "CAPA", "ESTOJO", "ALBUMMAE"
    const QString &Opcional() const { return FOpcional; }
    const QString &IdOpcional() const { return FIdOpcional; }
    const QString &OpcinalRestricao() const { return FOpcinalRestricao; }
    const QString &IDOpcinalRestricao() const { return FIDOpcinalRestricao; }

private:
    QString FItem;
    QString FOpcional;
    QString FIdOpcional;
    QString FOpcinalRestricao;
    QString FIDOpcinalRestricao;
};

// A copy of the record a choice list holds, or nothing (for composing a binding from the selected
// entries: copyOf(lista.selected<TRevestimento>())).
template <class T>
std::optional<T> copyOf(const T *record)
{
    return record ? std::optional<T>(*record) : std::nullopt;
}
