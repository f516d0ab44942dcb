#pragma once

#include "LocalOrders.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class ThumbnailBatch;

// One file of an order as a card, 150 by 190: the file name in a band on top, "Qtd: … Tamanho: …"
// in a band at the bottom, the picture between them (its upright thumbnail, or the built-in
// "no_image" when the file is gone or is not a picture). Painted in the style's card colours.
class TItemCard : public QWidget
{
    Q_OBJECT
public:
    TItemCard(const LocalOrders::ItemCartao &item, QWidget *parent = nullptr);

    const QString &nomeArq() const { return FItem.nomeArq; }
    const QString &legenda() const { return FItem.legenda; }
    const QString &arquivo() const { return FItem.arquivo; }
    // Whether the picture has arrived (thumbnail or "no_image").
    bool loaded() const { return FLoaded; }
    bool noImage() const { return FLoaded && FThumb.isNull(); }
    const QImage &thumbnail() const { return FThumb; }
    // The thumbnail; a null image shows "no_image".
    void setPicture(const QImage &image);

    QRect topBand() const;    // margins 3 at the top, left and right, 25 high
    QRect bottomBand() const; // margins 3 at the bottom, left and right, 20 high
    QRect pictureArea() const; // the rest, with margins of 2

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LocalOrders::ItemCartao FItem;
    QImage FThumb;
    bool FLoaded = false;
};

// The item cards shown inside a scroll box (the list `lstImagens`, which owns them). Cards are
// placed by the placement rule (LocalOrders::posicoesCartoes) against the width of the box's
// viewport, and placed again when it changes. Thumbnails load on worker threads; `loaded` is
// emitted once every card has its picture.
class TItemCards : public QObject
{
    Q_OBJECT
public:
    // `content` is the widget inside the scroll box that holds the cards; `boxWidth` answers the
    // width the cards wrap at. `top` is where the first row starts below (5 by default).
    TItemCards(QWidget *content, std::function<int()> boxWidth, QObject *parent = nullptr);
    ~TItemCards() override;

    // Destroys every card (and stops loading their pictures).
    void clear();
    // Adds one card per item, in order, and starts loading their pictures.
    void setItems(const std::vector<LocalOrders::ItemCartao> &items);
    // Places the cards again for the current width.
    void relayout();

    int count() const { return int(lstImagens.size()); }
    TItemCard *card(int i) const { return lstImagens.at(size_t(i)); }
    bool allLoaded() const;
    // The bottom edge of the lowest card plus the gap (0 without cards).
    int extentHeight() const;
    int extentWidth() const;

signals:
    void loaded();

private:
    QPointer<QWidget> FContent;
    std::function<int()> FBoxWidth;
    std::vector<TItemCard *> lstImagens; // children of FContent, destroyed by clear()
    std::unique_ptr<ThumbnailBatch> FBatch;
    int FPending = 0;
};

// A sheet picture: holds a picture and draws it stretched over the whole control.
class TImagePreview : public QWidget
{
    Q_OBJECT
public:
    explicit TImagePreview(QWidget *parent = nullptr);

    const QImage &Bitmap() const { return FBitmap; }
    void setBitmap(const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage FBitmap;
};
