#pragma once

#include "uSlide.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

// Rendering a digital-print order and storing it: the summary rows, the minilab question, the
// render folder's size subfolders and file names, the rendering pass (run on a worker thread by
// the summary window) and the order with one item per written file. No widgets here.

// One row of the order summary.
struct TCountSize
{
    QString Tamanho;
    QString Papel;
    int Quantidade = 0; // the sum of copies
    int Arquivos = 0;   // the entries counted (files that will be written)
};

// The rows for every entry of every selected slide, keyed by size description followed by paper
// name, in key order. Empty when nothing is selected.
std::vector<TCountSize> countSizes(const std::vector<const TSlide *> &slides);

// The entries of the selected slides whose picture has too few pixels for their print (the red
// star: TSlide::cropResolutionOk).
int countBelowResolution(const std::vector<const TSlide *> &slides);
// What the summary says about them; empty when there are none.
QString belowResolutionText(int count);

// A 10 x 15 print: 102 x 152 millimetres either way round.
bool is10x15(const TTamanhos &size);

// Entries of the selected slides: p those of 10 x 15, q all others.
struct TMinilabCount
{
    int p = 0;
    int q = 0;
};
TMinilabCount countMinilab(const std::vector<const TSlide *> &slides);

// Whether "Enviar" must ask the white-border question: only 10 x 15 entries and the browser's
// first slide's first entry may not crop (always so with the "Minilab" crop).
bool minilabQuestionNeeded(const TMinilabCount &count, const TSlide *firstSlide);
// The question, five lines joined by carriage returns.
QString minilabQuestion();

// A catalog text made safe as one path component: separators and control characters become
// '_', and "", "." or ".." get a leading '_'. Descriptions are used as they are otherwise.
QString safePathComponent(const QString &text);

// The size subfolder of a render folder: folder + description + '/'.
QString renderSubfolder(const QString &renderFolder, const TTamanhos &size);

// The rendered file's name for an entry with running number k (no folder):
//   copies_description_paper_k_safename, or for custom sizes ("PERSONALIZADO" in any case)
//   copies_Pers_<vert cm>X<hor cm>_paper_k_safename (centimetres with a decimal comma).
QString renderFileName(const TPrintSize &entry, int k, const QString &picturePath);

// What a rendering pass did.
struct TRenderOutcome
{
    enum class Stop { None, FolderError, FileError, Cancelled };
    Stop stop = Stop::None;
    QString stopMessage;   // the message for FolderError and FileError
    QStringList errors;    // messages of pictures skipped on other errors (the pass went on)
    // For each slide handed in (same order): the file written for each entry, empty when none.
    std::vector<std::vector<QString>> written;
};

// The rendering pass over copies of the slides to write (every selected one, as it is now: each
// "Enviar" renders afresh). Entries are numbered from firstK + 1 across the whole pass;
// progress(percent, picture path) is called before each picture with rounded(k / total * 100).
// Stops at the first subfolder that cannot be made or the first file that cannot be written;
// cancel is looked at before each entry. A refused picture is never written (its slide is
// skipped with a message).
TRenderOutcome renderSlides(const std::vector<TSlide> &slides, const QString &renderFolder,
                            bool smallSizeFitIn, int totalEntries, int firstK,
                            const std::atomic<bool> &cancel,
                            const std::function<void(int, const QString &)> &progress = {});

// The order header of a digital-print order.
struct TOrderHeader
{
    QString Nome;
    QString Fone;
    QString Observacao;
    QString PathArq; // the render folder
};

// Stores the order: one item ("I"/"I", final product 8, status "N") per entry of every selected
// and rendered slide whose file exists, in slide and tab order. Answers the new order's number;
// raises ELumivista when nothing has a file ("Nenhum arquivo foi renderizado.") or the database
// fails (nothing is stored then).
int storeDigitalOrder(const TOrderHeader &header, const std::vector<const TSlide *> &slides);
