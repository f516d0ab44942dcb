#pragma once

#include "uSlide.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLineEdit;
class QToolButton;
class TSlideImage;

// The tile of one slide in the picture browser: header with the file name (opens the preview),
// tick box, tab strip with one tab per print size entry and the add tab, the picture with the crop
// rectangle, and the bottom area with the selected entry's copies, size, paper, resolution star
// and rotate icon. A translucent cover lies over the tile while the slide is not selected. The
// geometry lives in TSlide; the tile shows it and forwards the mouse.
class TSlideTile : public QFrame
{
    Q_OBJECT
public:
    TSlideTile(QWidget *owner, double X, double Y, int Width, int Height, const TTamanhos &PhotoSize,
               const TAcabamento &PhotoPaper, bool CanCrop);
    ~TSlideTile() override;

    TSlide &slide() { return FSlide; }
    const TSlide &slide() const { return FSlide; }

    QString FileName() const { return FSlide.FileName(); }
    void setFileName(const QString &name);
    bool Selected() const { return FSlide.Selected(); }
    // Loads the picture first when needed, then selects or deselects.
    void setSelected(bool value);
    void toggleSelected();
    bool Loaded() const { return FSlide.Loaded(); }
    int Quantidade() const { return FSlide.Quantidade(); }
    void setQuantidade(int v);

    // The image area a thumbnail must fit (for loading on another thread) and its stroke.
    QSizeF imageArea() const;
    static constexpr double kImageStroke = 1;
    // Loads the picture now, on this thread.
    void LoadFile();
    // Takes a picture read elsewhere (the browser's background loader).
    void applyPicture(const TSlidePicture &picture);
    // Asked on the first paint of an unloaded tile; without it the tile loads at once.
    std::function<void(TSlideTile *)> onNeedLoad;
    // Called with the tile and its selection whenever the owner must recount.
    std::function<void(TSlideTile *, bool)> OnSelectSlide;
    // Opens the print size dialog; replaced by tests.
    std::function<std::optional<std::pair<TTamanhos, TAcabamento>>(QWidget *)> choosePrintSize;

    // Entry handling as the tabs do it.
    void OnAddNewTab();
    void SelectTab(int index);
    void CloseTab(int index);
    void RotateCrop();
    // The copies controls: -1 / +1 from the buttons, or the value typed.
    void ChangeCopias(int delta);
    void CopiasTyped();

    // Parts, for tests and for the browser.
    QLabel *labelFile() const { return FLabelFile; }
    QLabel *imgCheck() const { return FimgCheck; }
    QWidget *cover() const { return FLocked; }
    QWidget *tabs() const { return FTabs; }
    QToolButton *btnAddTab() const { return FBtnAddTab; }
    QLineEdit *copias() const { return FCopias; }
    QToolButton *copiasMais() const { return FCopiasMais; }
    QToolButton *copiasMenos() const { return FCopiasMenos; }
    QLabel *imgOk() const { return FimgOk; }
    QLabel *imgAlert() const { return FimgAlert; }
    QLabel *imgRotate() const { return FimgRotate; }
    QLabel *labelTamanho() const { return FLabelTamanho; }
    QLabel *labelPapel() const { return FLabelPapel; }
    TSlideImage *image() const { return FPaintBox; }
    // The tab heads, in entry order (their close buttons are their QToolButton children).
    const std::vector<QWidget *> &tabHeads() const { return FTabHeads; }

    void refreshResolutionIcon();
    void showPreview();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTabs();
    void layoutTabs();
    void layoutParts();
    void showEntry();
    void selectionChanged();

    TSlide FSlide;
    QWidget *FTabs = nullptr;
    QToolButton *FBtnAddTab = nullptr;
    std::vector<QWidget *> FTabHeads;
    QLabel *FBaseHeader = nullptr;
    QLabel *FLabelFile = nullptr;
    QLabel *FimgCheck = nullptr;
    QWidget *FCheckMark = nullptr;
    TSlideImage *FPaintBox = nullptr;
    QWidget *FShapeBottom = nullptr;
    QLabel *FLabelCopias = nullptr;
    QToolButton *FCopiasMenos = nullptr;
    QLineEdit *FCopias = nullptr;
    QToolButton *FCopiasMais = nullptr;
    QLabel *FLabelTamanho = nullptr;
    QLabel *FLabelPapel = nullptr;
    QLabel *FimgOk = nullptr;
    QLabel *FimgAlert = nullptr;
    QLabel *FimgRotate = nullptr;
    QWidget *FLocked = nullptr;
};

// The picture of a tile: the thumbnail centred in the image area, faded outside the crop
// rectangle of a selected slide, the dotted green crop rectangle and its hint.
class TSlideImage : public QWidget
{
    Q_OBJECT
public:
    explicit TSlideImage(TSlideTile *tile);
    // Top-left of the thumbnail inside this widget.
    QPointF thumbOrigin() const;
    bool hintVisible() const { return m_hint; }
    static QString hintText() { return QStringLiteral("Pressione CTRL para arrastar"); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool cropActive() const;
    QRectF cropOnScreen() const;
    TSlideTile *m_tile;
    bool m_hint = false;
    bool m_dragging = false;
};
