// The picture browser's geometry and the pictures a folder offers.
#include "BrowserLayout.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using BrowserLayout::Item;

TEST(BrowserLayout, ColumnsRowWidthAndLeftEdge)
{
    const auto c = BrowserLayout::columns(1000, 300);
    EXPECT_EQ(c.n, 3);     // trunc(985 / 310)
    EXPECT_EQ(c.R, 920);   // 3 x 310 - 10
    EXPECT_EQ(c.x0, 32);   // rounded(65 / 2), halves to even
    const auto narrow = BrowserLayout::columns(400, 200);
    EXPECT_EQ(narrow.n, 1);
    EXPECT_EQ(narrow.R, 200);
}

TEST(BrowserLayout, AHeaderAfterAPartlyFilledRowStartsBelowIt)
{
    // Two folders, the first with 4 pictures, at 3 columns.
    const std::vector<Item> items{Item::Header, Item::Slide, Item::Slide, Item::Slide, Item::Slide,
                                  Item::Header, Item::Slide};
    const auto p = BrowserLayout::place(1000, 300, 300, items);
    ASSERT_EQ(p.size(), items.size());
    EXPECT_EQ(p[0], QPointF(32, 20));
    EXPECT_EQ(p[1], QPointF(32, 65));
    EXPECT_EQ(p[2], QPointF(342, 65));
    EXPECT_EQ(p[3], QPointF(652, 65));
    EXPECT_EQ(p[4], QPointF(32, 375));  // second row
    EXPECT_EQ(p[5], QPointF(32, 695));  // below the second row: 375 + 310 + 10
    EXPECT_EQ(p[6], QPointF(32, 740));
    EXPECT_EQ(BrowserLayout::contentHeight(1000, 300, 300, items), 740 + 310);

    // Wider list: 4 columns, the second folder's header right below the first row.
    const auto wide = BrowserLayout::place(1400, 300, 300, items);
    EXPECT_EQ(wide[4].y(), 65);
    EXPECT_EQ(wide[5].y(), 65 + 310 + 10);
}

TEST(BrowserLayout, OnlyVisibleJpegFilesOfTheFolderItselfByName)
{
    TempProgramFolder dir;
    for (const char *name : {"b.JPG", "a.jpeg", "c.png", ".hidden.jpg", "sub/d.jpg", "10.jpg", "9.jpg"})
        dir.write(QStringLiteral("fotos/") + QLatin1String(name), "x");
    const QStringList files = BrowserLayout::pictureFiles(dir.file(QStringLiteral("fotos")));
    QStringList names;
    for (const QString &f : files)
        names << f.section(QLatin1Char('/'), -1);
    EXPECT_EQ(names, (QStringList{QStringLiteral("10.jpg"), QStringLiteral("9.jpg"), QStringLiteral("a.jpeg"),
                                  QStringLiteral("b.JPG")}));
    EXPECT_TRUE(BrowserLayout::pictureFiles(dir.file(QStringLiteral("gone"))).isEmpty());
}
