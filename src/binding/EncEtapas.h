#pragma once

// The binding order form's rules without widgets: the kind list, what each kind enables on the
// configuration step, the wizard's transitions for "Avançar" and "Voltar", the names and labels
// of the personalisation and page frames, the page size text, the duplicate page check and the
// copying of a frame's file into the order folder.

#include "uEncadernacao.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// ---- Kinds ---------------------------------------------------------------------------------------

// The kind list's entries, in the order shown ("Encadernação Tradicional", … "Somente Album").
QStringList textosListaTipos();
// The kind of a kind-list index (the list order differs from the enumeration's): 0 traditional,
// 1 double, 2 Nembrano, 3 Nembrano Prime, 4 box only, 5 album only; nothing for any other index.
std::optional<TTipoEcadernacao> tipoDaLista(int index);
// The kind list's index of a kind.
int indiceDaLista(TTipoEcadernacao tipo);

// What the configuration step allows for a kind.
struct TConfigTipo
{
    bool apenasFicha;     // "Apenas Ficha Envio" enabled (else unchecked and disabled)
    bool maeHabilitada;   // the mother-album count can be typed
    bool botoesMae;       // its add and remove buttons
    bool zerarMae;        // the count is set to 0 when the kind is chosen
    bool listasNembrano;  // the Nembrano lists (class "F") are filled
    bool listasPrime;     // the Nembrano Prime lists (class "P") are filled
};
TConfigTipo configDoTipo(TTipoEcadernacao tipo);

// The mother-album count: 0 to 5.
inline constexpr int kMaxAlbumMae = 5;
// The mother-album note of the configuration step, line by line.
QStringList notaAlbumMae();

// ---- Steps ---------------------------------------------------------------------------------------

enum TEtapaEncad {
    etConfig,       // "Opções da Encadernação"
    etAlbum1,       // "Opções do Álbum"
    etAlbum2,       // "Opções do Álbum 2"
    etEstojo,       // "Opções do Estojo"
    etAlbumNB,      // "Opções do Álbum Nembrano"
    etAlbumNBPrime, // "Opções do Álbum Nembrano Prime"
    etArquivos,     // the page list (no title)
    etResumo,       // the summary (no title)
};

// The step's title ("" for the files and summary steps).
QString tituloEtapa(TEtapaEncad etapa);

// What "Avançar" does from a step, once the step's checks have passed.
struct TAvanco
{
    enum TAcao {
        acMostrar,      // show `destino`
        acLaminas,      // build the page list (when empty) and show the files step
        acCompor,       // compose the kind's binding; on success draw its sheet, show the summary
    };
    TAcao acao = acMostrar;
    TEtapaEncad destino = etConfig;
    bool habilitarTamanhoEstojo = false; // box only: the box size is chosen freely
    bool fixarTamanhoEstojo = false;     // traditional, double: the box takes the album's size
    bool copiarAlbum2 = false;           // double: the first album's choices go to the second
    bool prepararCapaPrime = false;      // Nembrano Prime: set up the fixed cover frame
};
// The transition of "Avançar"; nothing where the step has no "Avançar" for that kind.
std::optional<TAvanco> transicaoAvancar(TEtapaEncad de, TTipoEcadernacao tipo, bool apenasFicha);
// The step "Voltar" goes to; nothing where the step has no "Voltar" for that kind.
std::optional<TEtapaEncad> transicaoVoltar(TEtapaEncad de, TTipoEcadernacao tipo,
                                           bool apenasFicha);

// ---- Frames and their files ---------------------------------------------------------------------

// The rows of personalisation frames.
enum TLinhaPers {
    lpCapaAlbum1,          // driven by the first album's cover type
    lpCapaAlbum2,          // the second album's cover type
    lpEstojo,              // the box type
    lpCapaNembrano,        // PERCAP
    lpEstojoNembrano,      // PEREST
    lpEstojoNembranoPrime, // NBPESTO
    lpCapaNembranoPrime,   // the one fixed frame of the Nembrano Prime cover
};

// One frame's label, folder and name of its copy (without extension) and its 1-based position.
struct TQuadroPers
{
    QString rotulo;
    QString folderSave;
    QString nomeSave;
    int seq = 0;
};
// Frame n (1-based) of a row: "Capa", "Contra Capa", "Arq3" … in "Pers_Capa" as "Pers_Capa_3";
// the box "Pers. Estojo", "Arq2" … in "Pers_Etojo"; the Nembrano rows "Pers. Capa"/"Pers. Estojo"
// then "Arq2" …, named "PersCapa"/"PersEstojo" then "Pers2" ….
TQuadroPers quadroPers(TLinhaPers linha, int n);

// The measures of a binding's pages (millimetres, dots per inch).
struct TMedidasLamina
{
    int altura = 0;
    int largura = 0;
    int resolucao = 0;
    int margem = 0;
};

// One page frame of the page list.
struct TPaginaLamina
{
    int nrAlbum = 1;
    int seq = 0;
    QString rotulo;     // "Lamina " and the page number
    QString folderSave; // "Album" / "Album2"
    QString nomeSave;   // "Alb_Lam_007", "Alb2_Lam_012", "Lam_001"
    TMedidasLamina medidas;
};

// The last three characters of "000" and n: 7 -> "007", 12 -> "012".
QString numeroLamina(int n);
// The page frames of one album: `qtde` pages of album nrAlbum (1 or 2) with the given measures;
// Nembrano kinds are named "Lam_", traditional ones "Alb_Lam_" (album 1) or "Alb2_Lam_" (album 2).
std::vector<TPaginaLamina> planoLaminas(int nrAlbum, int qtde, const TMedidasLamina &medidas,
                                        bool nembrano);
// The page frame's size text: "25,40 X 40,60 cm - 300 dpi" (centimetres with two decimals, the
// comma as decimal separator and the dot between thousands).
QString textoTamanhoLamina(int altura, int largura, int resolucao);

// The page frames given, in list order: label, file, and the album and page they belong to.
struct TArquivoPagina
{
    QString rotulo;
    QString arquivo;
    int nrAlbum = 1;
    int seq = 0;
};
// The duplicate check of the files step: the first frame (in list order) whose file another frame
// also holds gives "O arquivo da <later label> é o mesmo da <earlier label>. Caso seja necessário
// enviar o mesmo arquivo, faça uma cópia alterando o nome."; nothing when every file differs.
// When the pages belong to two albums (a double binding) each page is named with its album:
// "O arquivo do Álbum 2, Lâmina 2 é o mesmo do Álbum 1, Lâmina 2. …".
std::optional<QString> mensagemArquivoRepetido(const std::vector<TArquivoPagina> &paginas);

// Files picked together for the page frames, in the order they fill the empty pages: by the
// file's name (not its folder), ignoring case, runs of digits by their value ("IMG_2" before
// "IMG_10").
QStringList ordenarPorNome(QStringList arquivos);

// What came of files picked together for the empty pages: how many found a page, the files the
// page check refused with the reason, and those left over when the empty pages ran out.
struct TLoteLaminas
{
    int colocados = 0;
    std::vector<std::pair<QString, QString>> recusados; // file, reason
    QStringList semLamina;
};
// The one notice on such a pick, files named without their folder; empty when every file found
// its page.
QString avisoLoteLaminas(const TLoteLaminas &lote);

// Copies `arquivo` into pasta + folderSave + "/" (made when missing) as nomeSave followed by the
// source's extension with its dot and case, replacing a file of that name; answers the copy's file
// name. The copy is written beside the target and renamed over it, so a failure (source gone,
// disk full) leaves no half file; it raises ELumivista with a Portuguese message.
QString copiarArquivoEncad(const QString &pasta, const QString &folderSave,
                           const QString &nomeSave, const QString &arquivo);
