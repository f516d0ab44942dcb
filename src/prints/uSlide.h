#pragma once

#include "PictureLoader.h"
#include "uPrintSizes.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

// How the crop rectangle of a slide was fitted: Width - it spans the thumbnail's full height and
// only its width is cut; Height - it spans the full width and only its height is cut; Auto - not
// fitted yet; Custom - never used. The first fit turns Auto into Width or Height for good.
enum class TCropMode { Width, Height, Auto, Custom };

// What reading a picture file gives a slide: its stored pixel size, its EXIF orientation (1..8,
// Orientation.h) and a thumbnail already upright. A picture that cannot be printed (missing, empty,
// damaged, too large to decode) gets the built-in "no_image" thumbnail and the reason. Made by
// TSlide::readPicture on any thread. A preview (TSlide::readPreview) stands in until the decoded
// thumbnail arrives: its sizes and orientation are the picture's own, its pixels come from the
// small picture embedded in the file, and the picture itself has not been checked yet.
struct TSlidePicture
{
    int photoWidth = 0;
    int photoHeight = 0;
    int exifOrientation = 1;
    QImage thumbnail;
    PictureLoader::Problem problem = PictureLoader::Problem::None;
    bool preview = false;
    bool thumbnailOk() const { return problem == PictureLoader::Problem::None; }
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
    // file header (decoding the whole picture only when the header gives nothing), the EXIF
    // orientation, and a thumbnail fitting (area.w - s - 2) x (area.h - s - 8) once upright (the
    // stored picture is fitted to the box with its sides swapped when the orientation swaps them).
    // A picture that cannot be decoded whole - damaged, empty, too large for the memory limit -
    // gets the built-in "no_image" thumbnail and its problem. Never raises; safe on any thread.
    static TSlidePicture readPicture(const QString &path, QSizeF area, double stroke);
    // The thumbnail's pixel size for a picture stored at `stored` with the orientation tag: the
    // stored size fitted to the box readPicture uses (sides swapped when the tag swaps them), then
    // upright. A preview and the decoded thumbnail of one picture both get this size, so a crop
    // made on the preview holds on the decoded thumbnail.
    static QSize thumbnailSizeFor(QSize stored, int orientation, QSizeF area, double stroke);
    // A first picture at once from a preview embedded in the file's EXIF data: the pixel size
    // from the file header, the orientation tag, and the preview turned upright by it and scaled
    // to thumbnailSizeFor. A preview is used only when its proportions are the picture's (within
    // a pixel of rounding: one left from before an edit, or with bars added, is not) and its
    // longer side is at least half the thumbnail's; of those, the smallest that covers the
    // thumbnail, else the largest. Nothing when the file has no such preview or no readable
    // header. Never raises; safe on any thread.
    static std::optional<TSlidePicture> readPreview(const QString &path, QSizeF area, double stroke);
    // Takes what readPicture or readPreview gave: sizes, orientation, thumbnail, refusal; fits
    // the crop of every entry that has none yet (an entry added before the picture arrived);
    // marks loaded (and decoded unless it is a preview). A crop made on an earlier thumbnail of
    // another pixel size is scaled to the new one. A refused picture is unticked.
    void applyPicture(const TSlidePicture &picture);
    void LoadFile(QSizeF area, double stroke) { applyPicture(readPicture(FFileName, area, stroke)); }
    // Whether the slide has a picture (a preview or the decoded thumbnail), and whether the
    // picture itself was decoded (so a damaged one has been found).
    bool Loaded() const { return FLoaded; }
    bool Decoded() const { return FDecoded; }
    const QImage &Thumbnail() const { return FBitmap; }
    // Width and height of the thumbnail (the crop rectangles' coordinate space).
    QSizeF ThumbnailSize() const { return FSourceSize; }
    // For tests and for slides made without a file: a thumbnail size (of the upright picture),
    // the stored pixel size and the EXIF orientation tag.
    void setGeometry(QSizeF thumbnail, int photoWidth, int photoHeight, int exifOrientation = 1);

    // Why the picture can never be printed; None for a usable picture (and before loading).
    PictureLoader::Problem PictureProblem() const { return FProblem; }
    bool Refused() const { return FProblem != PictureLoader::Problem::None; }
    // The tile's tooltip for a refused picture, in Portuguese.
    QString RefusalText() const;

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
    // Fits the selected entry's crop rectangle (or entry `index`'s): the largest rectangle of the
    // print's proportion, taking the picture's orientation, centred along the cut side. Nothing
    // when it may not crop or before the picture is known.
    void fitCropToSize();
    void fitCropToSize(int index);
    // Ctrl + wheel: delta in eighths of a degree (120 a notch); one notch changes the driving side
    // by one unit. Answers whether the rectangle changed.
    bool wheelCrop(int delta);
    // Dragging: the pointer went down at `grab` (in the rectangle's own coordinates).
    void grabCrop(QPointF grab) { FCropOldPos = grab; }
    // The pointer is now at `pointer` (rectangle's own coordinates): the rectangle follows,
    // flush with an edge it would cross.
    void moveCrop(QPointF pointer);
    // Turns the crop rectangle a quarter and centres it. When the turned rectangle would not fit,
    // it is rebuilt in the other orientation as large as the thumbnail allows, with the print's
    // proportion; either way it stays inside the thumbnail, whichever way the size is stored.
    void RotateCrop();
    // Whether the selected entry (or entry `index`) keeps enough pixels for its print (at least
    // 90 % of the pixel count when it crops).
    bool cropResolutionOk() const;
    bool cropResolutionOk(int index) const;

    // Writes the print file of entry Index to Filename (format from its extension): always upright
    // (the EXIF orientation applied to the pixels) and, where EXIF data is copied, with
    // orientation 1. False on any failure, never raises; no partial file is left behind.
    bool cropToFile(int Index, const QString &Filename, bool SmallSizeFitIn) const;

    // ---- state --------------------------------------------------------------------------------
    bool Selected() const { return FSelected; }
    // A refused picture is never ticked: false when asked to tick one.
    bool setSelected(bool v);
    bool Render() const { return FRender; }
    void setRender(bool v) { FRender = v; }
    bool EnableCrop() const { return FEnableCrop; }
    int DPI() const { return FDPI; }
    int PhotoWidth() const { return FPhotoWidth; }
    int PhotoHeight() const { return FPhotoHeight; }
    // The EXIF orientation tag (1..8) and its clockwise turn in degrees (0, 90, 180, 270).
    int ExifOrientation() const { return FOrientation; }
    int Orientation() const;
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
    bool FDecoded = false;
    int FOrientation = 1;
    PictureLoader::Problem FProblem = PictureLoader::Problem::None;
    bool FEnableCrop = false;
};
