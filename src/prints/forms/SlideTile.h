#pragma once

#include "uSlide.h"

#include <QPixmap>
#include <QRect>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QWidget;

// The parts of a picture's tile, for the mouse, the keyboard and the tests.
enum class TTilePart {
    None,
    FileName,    // the header bar with the file name: opens the crop viewer
    TickBox,     // ticks and unticks
    Cover,       // the translucent cover of an unticked tile (all of it but the tick box)
    Tab,         // an entry's tab (with its index)
    TabClose,    // the close button of the selected tab (only with two entries or more)
    AddTab,      // adds a print size
    Image,       // the picture
    Crop,        // the crop rectangle of a ticked tile whose entry crops
    CopiesMinus,
    Copies,      // the number of copies: typing opens an editor over it
    CopiesPlus,
    StarOn,      // enough resolution (ticked tiles only)
    StarOff,     // not enough resolution
    Rotate,      // turns the crop
    Refused,     // the banner over a picture that cannot be printed
};

// Where everything lies in a tile of a given size, in the tile's own coordinates: a header bar
// with the file name and the tick box 8 units from the top, the tab strip 5 units below, the
// picture, and the bottom area (40 high, 8 above the border) with the copies, the size and paper
// labels, the star and the rotate icon.
struct TTileGeometry
{
    static constexpr int kBorder = 3;
    static constexpr int kBar = 20;
    static constexpr int kBottom = 40;

    explicit TTileGeometry(QSize tile);
    QSize tile;
    QRect header, tickBox, tabStrip, image, bottom;
    QRect copiesLabel, copiesMinus, copies, copiesPlus, sizeLabel, paperLabel, star, rotate;
    // The tabs of a slide (one per entry, then the add tab) and the selected tab's close button.
    std::vector<QRect> tabs(const TSlide &slide) const;
    QRect addTab(const TSlide &slide) const;
    QRect tabClose(const TSlide &slide) const;
    // Top-left of the thumbnail inside the tile, centred in the image area.
    QPointF thumbOrigin(const TSlide &slide) const;
    // The selected entry's crop rectangle in tile coordinates.
    QRectF crop(const TSlide &slide) const;
};

// One picture of the browser: its slide and what the customer does with its tile - ticking,
// tabs, copies, turning and moving the crop. Not a widget: the browser's view paints every tile
// on screen from this state and forwards the mouse and keyboard here, so a folder of a thousand
// pictures costs a thousand of these, not a thousand sets of widgets.
class TSlideTile
{
public:
    static constexpr double kImageStroke = 1;

    TSlideTile(QSize size, const TTamanhos &PhotoSize, const TAcabamento &PhotoPaper, bool CanCrop);

    TSlide &slide() { return FSlide; }
    const TSlide &slide() const { return FSlide; }
    QSize size() const { return FSize; }
    TTileGeometry geometry() const { return TTileGeometry(FSize); }

    QString FileName() const { return FSlide.FileName(); }
    void setFileName(const QString &name) { FSlide.setFileName(name); }
    bool Selected() const { return FSlide.Selected(); }
    // Loads the picture first when needed (through onNeedLoad when set), then ticks or unticks.
    // A refused picture is never ticked.
    void setSelected(bool value);
    void toggleSelected();
    bool Loaded() const { return FSlide.Loaded(); }
    bool Decoded() const { return FSlide.Decoded(); }
    bool Refused() const { return FSlide.Refused(); }
    int Quantidade() const { return FSlide.Quantidade(); }
    void setQuantidade(int v);

    // The image area a thumbnail must fit.
    QSizeF imageArea() const;
    // Reads the picture now, on this thread (when there is no background loader).
    void LoadFile();
    // Takes a picture read elsewhere: a preview only while the tile has no picture, the decoded
    // one until it has that; a tile ticked before its picture came and found refused is unticked
    // (and the owner told).
    void applyPicture(const TSlidePicture &picture);

    // Asked when the picture is needed (painted or ticked) and not loaded; without it the tile
    // reads the picture at once.
    std::function<void(TSlideTile *)> onNeedLoad;
    // Called with the tile and its selection whenever the owner must recount.
    std::function<void(TSlideTile *, bool)> OnSelectSlide;
    // Called whenever the tile must be painted again.
    std::function<void(TSlideTile *)> onChanged;
    // Opens the print size dialog; replaced by tests.
    std::function<std::optional<std::pair<TTamanhos, TAcabamento>>(QWidget *)> choosePrintSize;

    // Entry handling as the tabs do it.
    void OnAddNewTab(QWidget *dialogParent = nullptr);
    void SelectTab(int index);
    void CloseTab(int index);
    void RotateCrop();
    // The copies buttons (-1 / +1), and a number typed into the copies box; a text that is no
    // whole number is reported ("\"dez\" não é um número inteiro válido.") and changes nothing.
    void ChangeCopias(int delta);
    void typeCopias(const QString &text);
    // What the copies box shows, the file name in the header, the selected entry's size and paper.
    QString copiasText() const { return QString::number(FSlide.Quantidade()); }
    QString labelFile() const;
    QString labelTamanho() const { return FSlide.SelectedPrintSize().SizeText(); }
    QString labelPapel() const { return FSlide.SelectedPrintSize().PhotoPaper().Acabamento(); }

    // What the tile shows, part by part (the parts a state can hide).
    bool shows(TTilePart part) const;
    // The star's verdict for the selected entry (only meaningful when shows(StarOn|StarOff)).
    bool resolutionOk() const { return FSlide.cropResolutionOk(); }

    // Paints the tile at the painter's origin. `current`: the keyboard's tile; `hint`: the hint
    // "Pressione CTRL para arrastar" shows over the crop.
    void paint(QPainter &p, bool current, bool hint) const;

    // The crop viewer ("Visualização da Imagem"): the upright picture with the selected entry's
    // crop, opened by the file name or Enter.
    void showPreview(QWidget *parent);

private:
    void changed();
    void recount();

    TSlide FSlide;
    QSize FSize;
};

// The text of the hint shown inside a crop while the mouse is down without Ctrl.
inline QString cropHintText()
{
    return QStringLiteral("Pressione CTRL para arrastar");
}
