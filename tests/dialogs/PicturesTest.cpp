/*
 * Checks that the program's pictures can be had by function and by name, with the right size,
 * pixel format and content, and that each is loaded on first use and then held. Two tests compare
 * the real resources with a table and with the PNG files in the source tree. Two others put their
 * own loader into the picture seam, so that they can count how often a picture is asked for. The
 * last draws all the pictures on one sheet and saves it.
 */
#include "dialogs/Pictures.h"

#include "platform/Seams.h"
#include "support/TestEnv.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Every picture in the program's resources, at the size in points the windows draw it, with twice the pixels.
TEST(Pictures, EachIsInTheResourcesAtItsDrawnSize) {
    // Each row pairs a picture's function with its name, so that both ways of getting it can be
    // compared.
    const struct {
        QImage (*get)();
        const char* name;
        QSize points;
    } pictures[] = {
        {&Pictures::calibrate, "calibrate", {40, 40}},
        {&Pictures::cut_list, "cut_list", {40, 40}},
        {&Pictures::cut_list_blue, "cut_list_blue", {40, 40}},
        {&Pictures::nest_icon, "nest_icon", {40, 40}},
        {&Pictures::nest_icon_blue, "nest_icon_blue", {40, 40}},
        {&Pictures::UpdateIcon, "UpdateIcon", {40, 40}},
        {&Pictures::update_green, "update_green", {40, 40}},
        {&Pictures::WindowMainLogo, "WindowMainLogo", {348, 57}},
        {&Pictures::add_template, "add_template", {26, 26}},
        {&Pictures::cut_template, "cut_template", {26, 26}},
        {&Pictures::cut_all, "cut_all", {30, 30}},
        {&Pictures::delete_cut_list, "delete_cut_list", {30, 30}},
        {&Pictures::remove_template, "remove_template", {26, 26}},
        {&Pictures::Cut_Nest_Green, "Cut_Nest_Green", {30, 30}},
        {&Pictures::Cut_Nest_Red, "Cut_Nest_Red", {30, 30}},
        {&Pictures::WindowAboutLogo, "WindowAboutLogo", {520, 85}},
    };
    // Ties the table to the full list of names: a picture added to the program fails here until it
    // has a row.
    ASSERT_EQ(std::size(pictures), size_t(Pictures::names().size()));
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        const QImage picture = p.get();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), p.points);
        EXPECT_EQ(picture.size(), p.points * 2);
        // Equal cache keys mean that both calls share the same image data, which is stricter than
        // having equal pixels.
        EXPECT_EQ(Pictures::named(p.name).cacheKey(), picture.cacheKey());
    }
    EXPECT_TRUE(Pictures::named("no_such_picture").isNull());
}

// The build packs each picture as the pixels the windows draw: its PNG's, premultiplied, nothing lost or moved.
TEST(Pictures, EachIsItsPngsPixelsReadyToDraw) {
    for (const QString& name : Pictures::names()) {
        SCOPED_TRACE(name.toStdString());
        const QImage png(TestEnv::sourceDir() + QStringLiteral("/src/dialogs/pictures/") + name +
                         QStringLiteral("@2x.png"));
        ASSERT_FALSE(png.isNull());
        const QImage picture = Pictures::named(name);
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(picture.devicePixelRatio(), 2.0);
        // Image comparison needs equal formats, hence the conversion of the PNG. It does not cover
        // the device pixel ratio, so that has its own check above.
        EXPECT_TRUE(picture == png.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(Pictures, AreLoadedOnceAndHeld) {
    QStringList loads;
    // This loader makes a new image on each call. Equal cache keys below can therefore only come
    // from a held picture, and `loads` shows which names were asked for.
    Seams::active().picture = [&loads](const QString& name) {
        loads << name;
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        return picture;
    };
    const QImage first = Pictures::cut_template();
    const QImage second = Pictures::cut_template();
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    EXPECT_EQ(loads, QStringList({"cut_template"})); // and no other picture was loaded with it
    Pictures::WindowMainLogo();
    Pictures::WindowMainLogo();
    EXPECT_EQ(loads, QStringList({"cut_template", "WindowMainLogo"}));
}

TEST(Pictures, AMissingPictureIsSoughtAgainUntilItCanBeHad) {
    int asked = 0;
    bool present = false;
    Seams::active().picture = [&](const QString&) {
        ++asked;
        QImage picture;
        if (present) {
            picture = QImage(4, 4, QImage::Format_ARGB32);
            picture.fill(Qt::green);
        }
        return picture;
    };
    // A null result is not held, so both of these calls reach the loader and `asked` becomes 2.
    // Once the picture is present, the third request gets it and the call after that is served
    // from the held copy, leaving the count at 3.
    EXPECT_TRUE(Pictures::nest_icon().isNull());
    EXPECT_TRUE(Pictures::nest_icon().isNull());
    EXPECT_EQ(asked, 2);
    present = true;
    EXPECT_FALSE(Pictures::nest_icon().isNull());
    EXPECT_FALSE(Pictures::nest_icon().isNull());
    EXPECT_EQ(asked, 3);
}

// All sixteen at their drawn sizes on one sheet, to look at.
TEST(Pictures, SheetForALook) {
    QImage sheet(560, 300, QImage::Format_ARGB32);
    sheet.fill(QColor(230, 230, 230));
    QPainter p(&sheet);
    // The pictures have twice the pixels of the size they are drawn at, so an 80 x 80 image is
    // scaled down to 40 x 40 here. Smoothing keeps that from looking ragged.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    int x = 10, y = 10, rowHeight = 0;
    for (const QString& name : Pictures::names()) {
        const QImage picture = Pictures::named(name);
        const QSize size = picture.deviceIndependentSize().toSize();
        // Starts a new row when the picture would cross the right margin at 550. The 520 wide logo
        // fits only at x = 10, where it ends at 530, so it moves down from any later position.
        if (x + size.width() > sheet.width() - 10)
            x = 10, y += rowHeight + 10, rowHeight = 0;
        p.drawImage(QRect(QPoint(x, y), size), picture);
        x += size.width() + 10;
        // The tallest picture so far sets the row's height, so the next row clears all of them.
        rowHeight = std::max(rowHeight, size.height());
    }
    // The painter has to finish with the image before it is saved.
    p.end();
    EXPECT_TRUE(sheet.save(TestEnv::screenshotPath("Pictures_sheet")));
}

} // namespace
