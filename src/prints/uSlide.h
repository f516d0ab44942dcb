#pragma once

#include "uPrintSizes.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <vector>

// How the crop rectangle of a slide was fitted: Width - it spans the thumbnail's full height and
// only its width is cut; Height - it spans the full width and only its height is cut; Auto - not
// fitted yet; Custom - never used. The first fit turns Auto into Width or Height for good.
enum class TCropMode { Width, Height, Auto, Custom };

// What reading a picture file gives a slide: its stored pixel size, the clockwise turn that makes
// it upright and a thumbnail already turned upright. Made by TSlide::readPicture on any thread.
struct TSlidePicture
{
    int photoWidth = 0;
    int photoHeight = 0;
    int orientation = 0;
    QImage thumbnail;
    bool thumbnailOk = false; // false: the thumbnail is the built-in "no_image" picture
};

// Where one tab of a slide's tab strip goes.
struct TTabPlace
{
    double x = 0, y = 0, width = 0, height = 0;
    double opacity = 1;
};

// The tab strip's layout for n entries with the selected one at `selected`: one place per entry
// and, last, the add tab (20 x 20). The tab width is rounded((T - n - 24) / n), never more than
// rounded((T - n - 24) / 2); tabs run from x = 2 one unit apart; the selected tab has the strip's
// full height at y = 0 and opacity 1, the others y = 2, 2 units lower, opacity 0.5.
std::vector<TTabPlace> layoutSlideTabs(double stripWidth, double stripHeight, int n, int selected);

// Rounds to the nearest integer, halves to the even neighbour.
long long roundEven(double v);

// One picture of the digital-print browser with its print size entries (1 to 5), its crop
// rectangles and selection. Plain data and geometry - the tile (forms/SlideTile.h) shows it and
// forwards the mouse to it. Copies of a slide may be rendered on a worker thread.
class TSlide
{
public:
    static constexpr int kMaxPrintSizes = 5;
    static constexpr double kMaxCropPixels = 8192.0;

    // The first entry is PhotoSize on PhotoPaper; the slide's resolution is PhotoSize's.
    TSlide(const TTamanhos &PhotoSize, const TAcabamento &PhotoPaper, bool CanCrop);

    const QString &FileName() const { return FFileName; }
    void setFileName(const QString &v) { FFileName = v; }

    // ---- loading ------------------------------------------------------------------------------
    // Reads the picture for an image area of `area` with a stroke `stroke`: pixel size from the
    // file header (decoding the whole picture only when the header gives nothing), the upright
    // turn, and a thumbnail fitting (area.w - s - 2) x (area.h - s - 8) once upright (the two
    // sides swap for a turned picture). A picture that cannot be decoded gets the built-in
    // "no_image" thumbnail. Never raises; safe on any thread.
    static TSlidePicture readPicture(const QString &path, QSizeF area, double stroke);
    // Takes what readPicture gave: sizes, orientation, thumbnail; fits the crop; marks loaded.
    void applyPicture(const TSlidePicture &picture);
    void LoadFile(QSizeF area, double stroke) { applyPicture(readPicture(FFileName, area, stroke)); }
    bool Loaded() const { return FLoaded; }
    const QImage &Thumbnail() const { return FBitmap; }
    // Width and height of the thumbnail (the crop rectangles' coordinate space).
    QSizeF ThumbnailSize() const { return FSourceSize; }
    // For tests and for slides made without a file: a thumbnail size and stored pixel size.
    void setGeometry(QSizeF thumbnail, int photoWidth, int photoHeight, int orientation);

    // ---- entries ------------------------------------------------------------------------------
    const std::vector<TPrintSize> &PrintSizes() const { return FPrintSizes; }
    TPrintSize &PrintSize(int index) { return FPrintSizes.at(size_t(index)); }
    int PrintSizeIndex() const { return FPrintSizeIndex; }
    TPrintSize &SelectedPrintSize() { return FPrintSizes.at(size_t(FPrintSizeIndex)); }
    const TPrintSize &SelectedPrintSize() const { return FPrintSizes.at(size_t(FPrintSizeIndex)); }
    // Cropping is allowed for a size when the slide allows it and both pixel measures at the
    // size's own resolution stay below 8192.
    bool cropAllowedFor(const TTamanhos &size) const;
    // Appends an entry (cropping decided by cropAllowedFor) and selects it; answers its index.
    int AddPrintSize(const TTamanhos &PhotoSize, const TAcabamento &PhotoPaper);
    bool canAddPrintSize() const { return int(FPrintSizes.size()) < kMaxPrintSizes; }
    // Removes an entry when more than one exists; the entry before it becomes selected (the
    // first when the first was removed). False when nothing was removed.
    bool CloseTab(int index);
    // Selects an entry; ignored (false) when the index is not below the entry count.
    bool setIndex(int value);

    // ---- crop ---------------------------------------------------------------------------------
    TCropMode CropMode() const { return FCropMode; }
    // Fits the selected entry's crop rectangle: the largest rectangle of the print's proportion,
    // taking the picture's orientation, centred along the cut side. Nothing when it may not crop.
    void fitCropToSize();
    // Ctrl + wheel: delta in eighths of a degree (120 a notch); one notch changes the driving side
    // by one unit. Answers whether the rectangle changed.
    bool wheelCrop(int delta);
    // Dragging: the pointer went down at `grab` (in the rectangle's own coordinates).
    void grabCrop(QPointF grab) { FCropOldPos = grab; }
    // The pointer is now at `pointer` (rectangle's own coordinates): the rectangle follows,
    // flush with an edge it would cross.
    void moveCrop(QPointF pointer);
    // Turns the crop rectangle a quarter and centres it (rebuilt at full extent when the turned
    // rectangle would not fit).
    void RotateCrop();
    // Whether the selected entry keeps enough pixels for its print (at least 90 % of the pixel
    // count when it crops).
    bool cropResolutionOk() const;

    // Writes the print file of entry Index to Filename (format from its extension). False on any
    // failure, never raises; no partial file is left behind.
    bool cropToFile(int Index, const QString &Filename, bool SmallSizeFitIn) const;

    // ---- state --------------------------------------------------------------------------------
    bool Selected() const { return FSelected; }
    void setSelected(bool v) { FSelected = v; }
    bool Render() const { return FRender; }
    void setRender(bool v) { FRender = v; }
    bool EnableCrop() const { return FEnableCrop; }
    int DPI() const { return FDPI; }
    int PhotoWidth() const { return FPhotoWidth; }
    int PhotoHeight() const { return FPhotoHeight; }
    int Orientation() const { return FOrientation; }
    // The selected entry's copies.
    int Quantidade() const { return SelectedPrintSize().Copias(); }
    bool setQuantidade(int v) { return SelectedPrintSize().setCopias(v); }
    QString Papel() const { return SelectedPrintSize().PhotoPaper().Acabamento(); }
    QString Tamanho() const { return SelectedPrintSize().PhotoSize().Descricao(); }
    int IDPapel() const { return SelectedPrintSize().PhotoPaper().ID(); }
    int IDTamanho() const { return SelectedPrintSize().PhotoSize().ID(); }

private:
    std::vector<TPrintSize> FPrintSizes;
    int FPrintSizeIndex = 0;
    int FPhotoWidth = 0;
    int FPhotoHeight = 0;
    QSizeF FSourceSize;
    QImage FBitmap;
    QString FFileName;
    int FDPI = 0;
    bool FSelected = false;
    TCropMode FCropMode = TCropMode::Auto;
    QPointF FCropOldPos;
    bool FRender = false;
    bool FLoaded = false;
    int FOrientation = 0;
    bool FEnableCrop = false;
};
