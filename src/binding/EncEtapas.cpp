/*
 * Holds the binding wizard's rules apart from its windows: which type each list entry stands for,
 * the flags of each type, the step titles, and which step follows or precedes another for a type.
 * It also names the personalisation frames and album pages and the files saved for them. It finds
 * a file chosen for two pages, orders and reports a batch of page files, and copies a chosen file
 * into the order folder. The transitions read only their arguments, so the caller passes the
 * current step, the type and apenasFicha on each call.
 */
#include "EncEtapas.h"

#include "LvError.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <array>

QStringList textosListaTipos()
{
    // The text order must match kTiposDaLista: an entry's index in one list is its index in the
    // other.
    return {QStringLiteral("Encadernação Tradicional"), QStringLiteral("Encadernação Dupla"),
            QStringLiteral("Nembrano"),                 QStringLiteral("Nembrano Prime"),
            QStringLiteral("Somente estojo"),           QStringLiteral("Somente Album")};
}

namespace {
constexpr std::array<TTipoEcadernacao, 6> kTiposDaLista{
    teTradicional, teDupla, teNembrano, teNembranoPrime, teOnlyEstojo, teOnlyAlbum};
} // namespace

std::optional<TTipoEcadernacao> tipoDaLista(int index)
{
    // Out-of-range indexes, such as -1 for a list with no selection, give nothing.
    if (index < 0 || index >= int(kTiposDaLista.size()))
        return std::nullopt;
    return kTiposDaLista[size_t(index)];
}

int indiceDaLista(TTipoEcadernacao tipo)
{
    for (size_t i = 0; i < kTiposDaLista.size(); ++i)
        if (kTiposDaLista[i] == tipo)
            return int(i);
    // Answers -1 for a type the list does not offer.
    return -1;
}

TConfigTipo configDoTipo(TTipoEcadernacao tipo)
{
    // Each case sets six flags in TConfigTipo's field order; Tradicional and Dupla share one set.
    switch (tipo) {
    case teTradicional:
    case teDupla:
        return {true, true, true, false, false, false};
    case teNembrano:
        return {false, false, false, true, true, false};
    case teNembranoPrime:
        return {false, false, false, true, false, true};
    case teOnlyEstojo:
        return {true, false, false, true, false, false};
    case teOnlyAlbum:
        return {true, true, false, true, false, false};
    }
    // A value outside the enum gets a default-built TConfigTipo.
    return {};
}

QStringList notaAlbumMae()
{
    // There are ten entries; the last two form one sentence split across entries.
    return {QStringLiteral("O álbum mãe é uma versão simplificada do álbum original."),
            QStringLiteral("Características:"),
            QStringLiteral("- Mesma quantidade de lâminas; "),
            QStringLiteral("- Capa sem personalização com relevo;"),
            QStringLiteral("- Corte lateral branco;"),
            QStringLiteral("- Tamanho reduzido;"),
            QStringLiteral("- Largura 15,2 cm;"),
            QStringLiteral("- Comprimento proporcional ao tamanho original;"),
            QStringLiteral("* Só é permitido o envio de álbum mãe junto com envio do "),
            QStringLiteral("álbum original no mesmo pedido.")};
}

QString tituloEtapa(TEtapaEncad etapa)
{
    switch (etapa) {
    case etConfig:
        return QStringLiteral("Opções da Encadernação");
    case etAlbum1:
        return QStringLiteral("Opções do Álbum");
    case etAlbum2:
        return QStringLiteral("Opções do Álbum 2");
    case etEstojo:
        return QStringLiteral("Opções do Estojo");
    case etAlbumNB:
        return QStringLiteral("Opções do Álbum Nembrano");
    case etAlbumNBPrime:
        return QStringLiteral("Opções do Álbum Nembrano Prime");
    // The files and summary steps have no title here, so they get empty text.
    case etArquivos:
    case etResumo:
        break;
    }
    return QString();
}

std::optional<TAvanco> transicaoAvancar(TEtapaEncad de, TTipoEcadernacao tipo, bool apenasFicha)
{
    TAvanco a;
    // The helpers share a by reference, so flags set before calling mostrar, laminas or compor
    // ride in the returned step.
    const auto mostrar = [&](TEtapaEncad destino) {
        a.acao = TAvanco::acMostrar;
        a.destino = destino;
        return a;
    };
    const auto laminas = [&] {
        a.acao = TAvanco::acLaminas;
        a.destino = etArquivos;
        return a;
    };
    const auto compor = [&] {
        a.acao = TAvanco::acCompor;
        a.destino = etResumo;
        return a;
    };

    switch (de) {
    case etConfig:
        // From the options, each type opens its first step. Only Somente estojo enables the box
        // size, and only Nembrano Prime prepares its cover.
        switch (tipo) {
        case teNembrano:
            return mostrar(etAlbumNB);
        case teOnlyEstojo:
            a.habilitarTamanhoEstojo = true;
            return mostrar(etEstojo);
        case teNembranoPrime:
            a.prepararCapaPrime = true;
            return mostrar(etAlbumNBPrime);
        case teTradicional:
        case teDupla:
        case teOnlyAlbum:
            return mostrar(etAlbum1);
        }
        break;
    case etAlbum1:
        switch (tipo) {
        case teTradicional:
            // Tradicional runs options, album, box (size fixed), then files or summary; Dupla goes
            // through album 2 first, copying album 1 into it.
            a.fixarTamanhoEstojo = true;
            return mostrar(etEstojo);
        case teDupla:
            a.copiarAlbum2 = true;
            return mostrar(etAlbum2);
        case teOnlyAlbum:
            // With apenasFicha the files step is skipped and the binding is composed at once;
            // otherwise page files come next.
            return apenasFicha ? compor() : laminas();
        default:
            break;
        }
        break;
    case etAlbum2:
        if (tipo == teDupla) {
            a.fixarTamanhoEstojo = true;
            return mostrar(etEstojo);
        }
        break;
    case etEstojo:
        // Somente estojo has no pages, so its box step always composes.
        if (tipo == teOnlyEstojo)
            return compor();
        if (tipo == teTradicional || tipo == teDupla)
            return apenasFicha ? compor() : laminas();
        break;
    case etAlbumNB:
        // The Nembrano lines go to the files whatever apenasFicha says.
        if (tipo == teNembrano)
            return laminas();
        break;
    case etAlbumNBPrime:
        if (tipo == teNembranoPrime)
            return laminas();
        break;
    case etArquivos:
        // From the files step, every type composes.
        return compor();
    case etResumo:
        break;
    }
    // Any step that is not on the type's path, and the summary itself, gives nothing.
    return std::nullopt;
}

std::optional<TEtapaEncad> transicaoVoltar(TEtapaEncad de, TTipoEcadernacao tipo,
                                           bool apenasFicha)
{
    // Each case reverses a move of transicaoAvancar for the same type.
    switch (de) {
    case etConfig:
        break;
    case etAlbum1:
    case etAlbumNB:
    case etAlbumNBPrime:
        return etConfig;
    case etAlbum2:
        if (tipo == teDupla)
            return etAlbum1;
        break;
    case etEstojo:
        switch (tipo) {
        case teTradicional:
            return etAlbum1;
        case teDupla:
            return etAlbum2;
        case teOnlyEstojo:
            return etConfig;
        default:
            break;
        }
        break;
    case etArquivos:
        switch (tipo) {
        case teNembrano:
            return etAlbumNB;
        case teNembranoPrime:
            return etAlbumNBPrime;
        case teOnlyAlbum:
            return etAlbum1;
        case teTradicional:
        case teDupla:
            return etEstojo;
        // Somente estojo never reaches the files step, so there is no way back from it.
        case teOnlyEstojo:
            break;
        }
        break;
    case etResumo:
        switch (tipo) {
        case teTradicional:
        case teDupla:
            // With apenasFicha the files step was skipped going forward, so going back skips it
            // too: Tradicional returns to the box, Somente Album to album 1.
            return apenasFicha ? etEstojo : etArquivos;
        case teOnlyEstojo:
            return etEstojo;
        case teOnlyAlbum:
            return apenasFicha ? etAlbum1 : etArquivos;
        case teNembrano:
        case teNembranoPrime:
            return etArquivos;
        }
        break;
    }
    return std::nullopt;
}

TQuadroPers quadroPers(TLinhaPers linha, int n)
{
    // n counts from 1 and appears in the label and the saved name.
    const QString num = QString::number(n);
    const QString arq = QStringLiteral("Arq") + num;
    TQuadroPers q;
    q.seq = n;
    switch (linha) {
    case lpCapaAlbum1:
    case lpCapaAlbum2: {
        // For album covers, 1 is the cover, 2 the back cover and any other "Arq<n>". Album 2 saves
        // under Pers_Capa2 so its names never match album 1's: n 3 of album 2 is "Pers_Capa2_3".
        q.rotulo = n == 1 ? QStringLiteral("Capa") : n == 2 ? QStringLiteral("Contra Capa") : arq;
        const QString pasta =
            linha == lpCapaAlbum1 ? QStringLiteral("Pers_Capa") : QStringLiteral("Pers_Capa2");
        q.folderSave = pasta;
        q.nomeSave = pasta + QLatin1Char('_') + num;
        break;
    }
    case lpEstojo:
        q.rotulo = n == 1 ? QStringLiteral("Pers. Estojo") : arq;
        q.folderSave = QStringLiteral("Pers_Etojo"); // the folder name the laboratory expects
        q.nomeSave = QStringLiteral("Pers_Etojo_") + num;
        break;
    case lpCapaNembrano:
    case lpCapaNembranoPrime:
        q.rotulo = n == 1 ? QStringLiteral("Pers. Capa") : arq;
        q.folderSave = QStringLiteral("Pers_Capa");
        // The Nembrano lines name the first file "PersCapa" or "PersEstojo" and the rest "Pers<n>"
        // (n 3 gives "Pers3"); cover and box files are kept apart by their folders.
        q.nomeSave = n == 1 ? QStringLiteral("PersCapa") : QStringLiteral("Pers") + num;
        break;
    case lpEstojoNembrano:
    case lpEstojoNembranoPrime:
        q.rotulo = n == 1 ? QStringLiteral("Pers. Estojo") : arq;
        q.folderSave = QStringLiteral("Pers_Estojo");
        q.nomeSave = n == 1 ? QStringLiteral("PersEstojo") : QStringLiteral("Pers") + num;
        break;
    }
    return q;
}

QString numeroLamina(int n)
{
    // Left-padded to three digits: 7 gives "007", 42 gives "042".
    return (QStringLiteral("000") + QString::number(n)).right(3);
}

std::vector<TPaginaLamina> planoLaminas(int nrAlbum, int qtde, const TMedidasLamina &medidas,
                                        bool nembrano)
{
    std::vector<TPaginaLamina> paginas;
    // The Nembrano prefix takes precedence over the album number, while the folder still follows
    // the album number.
    const QString prefixo = nembrano       ? QStringLiteral("Lam_")
                            : nrAlbum == 2 ? QStringLiteral("Alb2_Lam_")
                                           : QStringLiteral("Alb_Lam_");
    // A qtde of 0 or less gives an empty plan. Album 2, page 5 gives folder Album2 and name
    // "Alb2_Lam_005".
    for (int n = 1; n <= qtde; ++n) {
        TPaginaLamina p;
        p.nrAlbum = nrAlbum;
        p.seq = n;
        p.rotulo = QStringLiteral("Lamina ") + QString::number(n);
        p.folderSave = nrAlbum == 2 ? QStringLiteral("Album2") : QStringLiteral("Album");
        p.nomeSave = prefixo + numeroLamina(n);
        p.medidas = medidas;
        paginas.push_back(p);
    }
    return paginas;
}

QString textoTamanhoLamina(int altura, int largura, int resolucao)
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    // Uses fixed two decimals, unlike textoDecimalCurto: 305 and 600 mm at 300 dpi read "30,50 X
    // 60,00 cm - 300 dpi".
    return br.toString(altura / 10.0, 'f', 2) + QStringLiteral(" X ") +
           br.toString(largura / 10.0, 'f', 2) + QStringLiteral(" cm - ") +
           QString::number(resolucao) + QStringLiteral(" dpi");
}

std::optional<QString> mensagemArquivoRepetido(const std::vector<TArquivoPagina> &paginas)
{
    // front() is read only inside the predicate, which never runs on an empty list, so an empty
    // list counts as one album and has no repetition.
    const bool doisAlbuns = std::any_of(paginas.begin(), paginas.end(), [&](const TArquivoPagina &p) {
        return p.nrAlbum != paginas.front().nrAlbum;
    });
    // "da Lamina 4" in one album; "do Álbum 2, Lâmina 4" when two albums share the list.
    const auto nome = [&](const TArquivoPagina &p) {
        return doisAlbuns ? QStringLiteral("do Álbum %1, Lâmina %2").arg(p.nrAlbum).arg(p.seq)
                          : QStringLiteral("da ") + p.rotulo;
    };
    // Paths are compared by exact text; only the first repeated pair found is reported.
    for (size_t i = 0; i < paginas.size(); ++i)
        for (size_t j = 0; j < paginas.size(); ++j)
            if (i != j && paginas[i].arquivo == paginas[j].arquivo) {
                // The later entry is named as the same as the earlier: with planoLaminas labels,
                // pages 2 and 5 of one album read "O arquivo da Lamina 5 é o mesmo da Lamina 2."
                const TArquivoPagina &antes = paginas[std::min(i, j)];
                const TArquivoPagina &depois = paginas[std::max(i, j)];
                return QStringLiteral("O arquivo ") + nome(depois) + QStringLiteral(" é o mesmo ") +
                       nome(antes) +
                       QStringLiteral(". Caso seja necessário enviar o mesmo arquivo, faça uma "
                                      "cópia alterando o nome.");
            }
    return std::nullopt;
}

QStringList ordenarPorNome(QStringList arquivos)
{
    QCollator collator{QLocale(QLocale::Portuguese, QLocale::Brazil)};
    // Numeric mode puts "Foto2" before "Foto10", and letter case is ignored.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(arquivos.begin(), arquivos.end(), [&](const QString &a, const QString &b) {
        const int c = collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName());
        // Only file names are compared. Equal names, from two folders or differing only in case,
        // fall back to the full paths, so the result does not depend on the input order.
        return c != 0 ? c < 0 : a < b;
    });
    return arquivos;
}

QString avisoLoteLaminas(const TLoteLaminas &lote)
{
    // There is nothing to report when every file was placed.
    if (lote.recusados.empty() && lote.semLamina.isEmpty())
        return QString();
    const auto nome = [](const QString &arquivo) { return QFileInfo(arquivo).fileName(); };
    // Files chosen but none placed and none refused means every page already had a picture.
    if (lote.colocados == 0 && lote.recusados.empty())
        return QStringLiteral("Todas as lâminas já têm imagem: nenhum arquivo foi usado. Para "
                              "trocar a imagem de uma lâmina, clique nela.");
    // The total counts every chosen file: 5 placed, 1 refused and 2 left over read "5 de 8".
    const int total = lote.colocados + int(lote.recusados.size()) + int(lote.semLamina.size());
    QStringList partes;
    partes << QStringLiteral("Arquivos colocados nas lâminas vazias, em ordem de nome: %1 de %2.")
                  .arg(lote.colocados)
                  .arg(total);
    if (!lote.recusados.empty()) {
        QStringList linhas{QStringLiteral("Arquivos recusados:")};
        for (const auto &[arquivo, motivo] : lote.recusados)
            linhas << nome(arquivo) + QStringLiteral(": ") + motivo;
        partes << linhas.join('\n');
    }
    if (!lote.semLamina.isEmpty()) {
        QStringList linhas{QStringLiteral("Foram escolhidos mais arquivos do que lâminas vazias; "
                                          "estes não foram usados:")};
        for (const QString &arquivo : lote.semLamina)
            linhas << nome(arquivo);
        partes << linhas.join('\n');
    }
    // The sections are separated by a blank line.
    return partes.join(QStringLiteral("\n\n"));
}

QString copiarArquivoEncad(const QString &pasta, const QString &folderSave,
                           const QString &nomeSave, const QString &arquivo)
{
    const QFileInfo origem(arquivo);
    // Checked before any folder is created, so a missing source leaves the order folder untouched.
    if (!origem.isFile())
        throw ELumivista(QStringLiteral("O arquivo \"%1\" não foi encontrado. Escolha-o "
                                        "novamente.")
                             .arg(QDir::toNativeSeparators(arquivo)));
    // Only the frame's own folder and name are used: nothing from the source path reaches the
    // target beyond its extension, so the copy stays inside the order folder.
    const QString sufixo = origem.suffix();
    // The extension keeps its case: nomeSave "Alb_Lam_003" with "foto.JPG" gives
    // "Alb_Lam_003.JPG", which is also the returned name.
    const QString nome = nomeSave + (sufixo.isEmpty() ? QString() : QLatin1Char('.') + sufixo);
    QString base = pasta;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString dir = base + folderSave + QLatin1Char('/');
    // mkpath creates any missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(dir))
        throw ELumivista(QStringLiteral("Não foi possível criar a pasta \"%1\".")
                             .arg(QDir::toNativeSeparators(dir)));
    const QString destino = dir + nome;
    // The copy is written under a ".part" name first, so the target name never holds a
    // half-written file; a leftover from an earlier run is removed.
    const QString parcial = destino + QStringLiteral(".part");
    QFile::remove(parcial);
    // Removes the partial copy and builds the error to throw, so every failure after this point
    // leaves no ".part" behind.
    const auto falhou = [&] {
        QFile::remove(parcial);
        return ELumivista(QStringLiteral("Não foi possível copiar o arquivo \"%1\" para a pasta "
                                         "do pedido. Verifique o espaço livre no disco.")
                              .arg(QDir::toNativeSeparators(arquivo)));
    };
    {
        QFile in(arquivo);
        QFile out(parcial);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            throw falhou();
        QByteArray buf;
        // The file is copied in 1 MiB chunks, and a short write stops the copy.
        while (!(buf = in.read(1 << 20)).isEmpty())
            if (out.write(buf) != buf.size())
                throw falhou();
        // Read errors are checked only after the loop, because a failed read also returns an empty
        // chunk and ends it.
        if (in.error() != QFile::NoError || !out.flush())
            throw falhou();
    }
    // The block has closed both files by now. The old target is removed first because
    // QFile::rename does not overwrite an existing file.
    QFile::remove(destino);
    if (!QFile::rename(parcial, destino))
        throw falhou();
    return nome;
}
