/*
 * Builds the data behind a digital-print order: summary rows and warnings from the selected
 * slides, the minilab question, render paths, the rendering pass and the stored order. Every
 * counting function skips null and unselected slides and walks each slide's print entries.
 * renderSlides writes one file per entry into a subfolder named after the size; storeDigitalOrder
 * later takes each entry's file from FileNameRender and adds an item only for files that exist, so
 * rendering must come first.
 */
#include "OrderRender.h"

#include "LvError.h"
#include "uTools.h"
#include "uTypes.h"

#include <QDir>
#include <QFileInfo>
#include <map>

std::vector<TCountSize> countSizes(const std::vector<const TSlide *> &slides)
{
    // The map keeps one row per key and yields rows sorted by key; each entry adds its copies to
    // Quantidade and one to Arquivos, so two entries of 2 and 3 copies of the same size and paper
    // give 5 and 2.
    std::map<QString, TCountSize> rows;
    for (const TSlide *s : slides) {
        if (!s || !s->Selected())
            continue;
        for (const TPrintSize &e : s->PrintSizes()) {
            const QString key = e.PhotoSize().Descricao() + e.PhotoPaper().Acabamento();
            auto it = rows.find(key);
            if (it == rows.end()) {
                TCountSize c;
                c.Tamanho = e.PhotoSize().Descricao();
                c.Papel = e.PhotoPaper().Acabamento();
                c.Quantidade = e.Copias();
                c.Arquivos = 1;
                rows.emplace(key, c);
            } else {
                it->second.Quantidade += e.Copias();
                it->second.Arquivos += 1;
            }
        }
    }
    std::vector<TCountSize> out;
    for (auto &[key, row] : rows)
        out.push_back(row);
    return out;
}

int countBelowResolution(const std::vector<const TSlide *> &slides)
{
    int n = 0;
    for (const TSlide *s : slides) {
        if (!s || !s->Selected())
            continue;
        // Counted by entry index, because cropResolutionOk judges one entry of the slide at a
        // time.
        for (int i = 0; i < int(s->PrintSizes().size()); ++i)
            if (!s->cropResolutionOk(i))
                ++n;
    }
    return n;
}

QString belowResolutionText(int count)
{
    // Zero or a negative count gives no text; exactly one picks the singular sentence.
    if (count <= 0)
        return {};
    if (count == 1)
        return QStringLiteral("Atenção: 1 impressão está com resolução abaixo da que o tamanho pede "
                              "(estrela vermelha) e pode sair sem nitidez.");
    return QStringLiteral("Atenção: %1 impressões estão com resolução abaixo da que o tamanho pede "
                          "(estrela vermelha) e podem sair sem nitidez.")
        .arg(count);
}

bool is10x15(const TTamanhos &size)
{
    return (size.Tam_Vert() == 102 && size.Tam_Hor() == 152)
           || (size.Tam_Vert() == 152 && size.Tam_Hor() == 102);
}

TMinilabCount countMinilab(const std::vector<const TSlide *> &slides)
{
    TMinilabCount c;
    for (const TSlide *s : slides) {
        if (!s || !s->Selected())
            continue;
        for (const TPrintSize &e : s->PrintSizes()) {
            if (is10x15(e.PhotoSize()))
                ++c.p;
            else
                ++c.q;
        }
    }
    return c;
}

bool minilabQuestionNeeded(const TMinilabCount &count, const TSlide *firstSlide)
{
    // q == 0 means every selected entry is 10 x 15, and p > 0 rules out an empty selection.
    return count.p > 0 && count.q == 0 && firstSlide && !firstSlide->PrintSizes().empty()
           && !firstSlide->PrintSizes().front().CanCrop();
}

QString minilabQuestion()
{
    const QStringList lines{
        QStringLiteral("Você selecionou o recorte \"Minilab\" e inseriu apenas impressões 10x15cm."),
        QStringLiteral("A partir de 01/01/2017, ordens nesta situação não mais serão recortadas pelo operador do minilab."),
        QStringLiteral("Se você concordar, suas impressões receberão uma borda branca para que a imagem toda seja impressa sem recorte."),
        QStringLiteral("Caso discorde, volte para a primeira página e utilize o recorte \"Manual\"."),
        QStringLiteral("Você concorda ? "),
    };
    return lines.join(QChar(13));
}

QString safePathComponent(const QString &text)
{
    QString out = text;
    // Example: "10/15" becomes "10_15"; a text of only "." becomes "_." and an empty one "_".
    for (QChar &c : out) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        out.prepend(QLatin1Char('_'));
    return out;
}

QString renderSubfolder(const QString &renderFolder, const TTamanhos &size)
{
    QString folder = renderFolder;
    // Adds the separator only when missing, so "out" and "out/" give the same subfolder.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + safePathComponent(size.Descricao()) + QLatin1Char('/');
}

namespace {

QString centimetres(int millimetres)
{
    // Millimetres to centimetres in the shortest form: 152 gives "15,2" and 100 gives "10".
    QString t = QString::number(millimetres / 10.0, 'g', QLocale::FloatingPointShortest);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

} // namespace

QString renderFileName(const TPrintSize &entry, int k, const QString &picturePath)
{
    const TTamanhos &size = entry.PhotoSize();
    const QString paper = entry.PhotoPaper().Acabamento();
    const QString safe = toSafeFileName(QFileInfo(picturePath).fileName());
    QString name;
    // Example: 2 copies of a custom 152 x 102 size on paper P with k = 3 give
    // 2_Pers_15,2X10,2_P_3_ followed by the safe picture name.
    if (size.Descricao().toUpper() == QLatin1String("PERSONALIZADO")) {
        name = QString::number(entry.Copias()) + QStringLiteral("_Pers_") + centimetres(size.Tam_Vert())
               + QLatin1Char('X') + centimetres(size.Tam_Hor()) + QLatin1Char('_') + paper
               + QLatin1Char('_') + QString::number(k) + QLatin1Char('_') + safe;
    } else {
        name = QString::number(entry.Copias()) + QLatin1Char('_') + size.Descricao() + QLatin1Char('_')
               + paper + QLatin1Char('_') + QString::number(k) + QLatin1Char('_') + safe;
    }
    // The whole name is made safe once more because the description and paper go in unchanged.
    return safePathComponent(name);
}

TRenderOutcome renderSlides(const std::vector<TSlide> &slides, const QString &renderFolder,
                            bool smallSizeFitIn, int totalEntries, int firstK,
                            const std::atomic<bool> &cancel,
                            const std::function<void(int, const QString &)> &progress)
{
    TRenderOutcome out;
    // written gets one slot per slide and one empty string per entry up front, so refused or
    // failed slides keep empty paths at their positions.
    out.written.resize(slides.size());
    int k = firstK;
    for (size_t i = 0; i < slides.size(); ++i) {
        const TSlide &slide = slides[i];
        std::vector<QString> &files = out.written[i];
        files.assign(slide.PrintSizes().size(), QString());
        // A refused slide neither writes nor advances k, so numbering continues with the next
        // slide.
        if (slide.Refused()) {
            out.errors << slide.RefusalText() + QStringLiteral(" (") + slide.FileName() + QLatin1Char(')');
            continue;
        }
        try {
            // k still counts only finished entries here: with firstK 0 and 8 entries, the second
            // picture after a two-entry first one reports 25.
            if (progress)
                progress(totalEntries > 0 ? int(roundEven(double(k) / totalEntries * 100)) : 0,
                         slide.FileName());
            for (int e = 0; e < int(slide.PrintSizes().size()); ++e) {
                if (cancel.load()) {
                    out.stop = TRenderOutcome::Stop::Cancelled;
                    return out;
                }
                ++k;
                const TPrintSize &entry = slide.PrintSizes()[size_t(e)];
                const QString folder = renderSubfolder(renderFolder, entry.PhotoSize());
                // mkpath's result is not relied upon; the isDir check afterwards also accepts a
                // folder that already existed.
                QDir().mkpath(folder);
                if (!QFileInfo(folder).isDir()) {
                    out.stop = TRenderOutcome::Stop::FolderError;
                    out.stopMessage = QStringLiteral("Erro ao criar o diretório para renderizar os arquivos: ")
                                      + renderFolder + entry.PhotoSize().Descricao();
                    return out;
                }
                const QString path = folder + renderFileName(entry, k, slide.FileName());
                if (!slide.cropToFile(e, path, smallSizeFitIn)) {
                    out.stop = TRenderOutcome::Stop::FileError;
                    out.stopMessage = QStringLiteral("Erro ao renderizar o arquivo: ") + slide.FileName();
                    return out;
                }
                files[size_t(e)] = path;
            }
        } catch (const ELumivista &err) {
            out.errors << err.message();
        } catch (const std::exception &err) {
            out.errors << QString::fromLocal8Bit(err.what());
        }
    }
    return out;
}

int storeDigitalOrder(const TOrderHeader &header, const std::vector<const TSlide *> &slides)
{
    TPedido pedido(-1);
    pedido.setNome(header.Nome);
    pedido.setFone(header.Fone);
    pedido.setObservacao(header.Observacao);
    pedido.setPathArq(header.PathArq);
    for (const TSlide *s : slides) {
        if (!s || !s->Selected() || !s->Render() || s->Refused())
            continue;
        for (const TPrintSize &e : s->PrintSizes()) {
            const QString full = e.FileNameRender();
            if (full.isEmpty() || !QFileInfo(full).isFile())
                continue; // never an item without its file
            // With no '/', slash is -1, so the path is empty and the name is the whole string.
            const int slash = full.lastIndexOf(QLatin1Char('/'));
            const QString path = full.left(slash + 1);
            const QString name = full.mid(slash + 1);
            const TTamanhos &size = e.PhotoSize();
            // Item numbers run from 1 in the order items are added.
            pedido.addItem(QStringLiteral("I"), QStringLiteral("I"), path, name, pedido.IdPedido(),
                           int(pedido.Itens().size()) + 1, e.Copias(), size.ID(),
                           e.PhotoPaper().ID(), size.Tam_Vert(), size.Tam_Hor(), 0, 0, 0, QString(),
                           StatusItem::Enviar, QString(), QString(), QString(), QString(), 8);
        }
    }
    // Raised before Save, so an order with no items is never stored.
    if (pedido.Itens().empty())
        throw ELumivista(QStringLiteral("Nenhum arquivo foi renderizado."));
    pedido.Save();
    return pedido.IdPedido();
}
