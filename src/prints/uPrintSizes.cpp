/*
 * Implements the derived values of TPrintSize: the proportion fixed at construction, the guard on
 * the copy count, the two captions and the conversion from millimetres to pixels.
 */
#include "uPrintSizes.h"

TPrintSize::TPrintSize(const TTamanhos &PhotoSize, const TAcabamento &PhotoPaper, bool CanCrop)
    : FPhotoSize(PhotoSize), FPhotoPaper(PhotoPaper), FCanCrop(CanCrop)
{
    // A height of zero gives 0, which the crop gestures treat as having no shape; Tam_Hor 152 over
    // Tam_Vert 102 gives about 1.49.
    FProporcao = PhotoSize.Tam_Vert() != 0
                     ? float(double(PhotoSize.Tam_Hor()) / double(PhotoSize.Tam_Vert()))
                     : 0.0f;
}

bool TPrintSize::setCopias(int value)
{
    if (value < kMinCopias || value > kMaxCopias)
        return false;
    FCopias = value;
    return true;
}

QString TPrintSize::Text() const
{
    return FPhotoSize.Descricao() + QStringLiteral(" (") + FPhotoPaper.Acabamento()
           + QLatin1Char(')');
}

QString TPrintSize::SizeText() const
{
    return formatTamanhoCm(FPhotoSize.Tam_Vert(), FPhotoSize.Tam_Hor());
}

double TPrintSize::pixels(int millimetres, int dpi)
{
    // 150 mm at 300 dpi: 150 / 10 / 2.54 x 300 ≈ 1771.65 pixels.
    return double(millimetres) / 10.0 / 2.54 * double(dpi);
}
