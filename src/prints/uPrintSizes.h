#pragma once

#include "uDMClient.h"

#include <QRectF>
#include <QString>

// One way in which a picture of the digital-print browser is to be printed: a catalog print size
// on a paper finish, a number of copies from 1 to 100 and, when cropping is allowed, a crop
// rectangle in thumbnail coordinates. Plain data; the slide's tile shows it (forms/SlideTile.h).
class TPrintSize
{
public:
    static constexpr int kMinCopias = 1;
    static constexpr int kMaxCopias = 100;

    TPrintSize(const TTamanhos &PhotoSize, const TAcabamento &PhotoPaper, bool CanCrop);

    const TTamanhos &PhotoSize() const { return FPhotoSize; }
    const TAcabamento &PhotoPaper() const { return FPhotoPaper; }
    // Tam_Hor / Tam_Vert of the size, as a 32-bit float (0 for a size without height).
    float Proporcao() const { return FProporcao; }
    bool CanCrop() const { return FCanCrop; }

    // The crop rectangle over the thumbnail (x, y, width, height).
    const QRectF &CropRect() const { return FCropRect; }
    void setCropRect(const QRectF &r) { FCropRect = r; }

    int Copias() const { return FCopias; }
    // Takes a value from 1 to 100 and answers true; any other value is ignored (false).
    bool setCopias(int value);
    // One of the "-"/"+" buttons: the copies plus delta, when the result is from 1 to 100.
    bool changeCopias(int delta) { return setCopias(FCopias + delta); }

    // The tab caption: size description, " (", paper name, ")".
    QString Text() const;
    // The size label: "10,2 X 15,2 cm".
    QString SizeText() const;

    // The file written for this entry when the order is rendered; empty before.
    const QString &FileNameRender() const { return FFileNameRender; }
    void setFileNameRender(const QString &v) { FFileNameRender = v; }

    // The print's pixel measures at a resolution: millimetres / 10 / 2.54 x dpi.
    static double pixels(int millimetres, int dpi);
    double VertPx(int dpi) const { return pixels(FPhotoSize.Tam_Vert(), dpi); }
    double HorPx(int dpi) const { return pixels(FPhotoSize.Tam_Hor(), dpi); }

private:
    TTamanhos FPhotoSize;
    TAcabamento FPhotoPaper;
    float FProporcao = 0;
    bool FCanCrop = false;
    QRectF FCropRect;
    int FCopias = 1;
    QString FFileNameRender;
};
