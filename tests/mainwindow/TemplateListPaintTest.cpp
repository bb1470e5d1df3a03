// The template list's painting in both modes (the cut cell's icon, or its text where a stored correction covers
// the icon; the description's two baselines) and the step every click on it ends with: the cut list loses its
// selection.
#include "mainwindow/WindowMain.h"

#include "data/Module1.h"
#include "platform/Seams.h"
#include "support/windows/OfflineWindow.h"
#include "support/TestEnv.h"
#include "templates/ListColumns.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QColor kCutIcon(200, 0, 0);
const QColor kAddIcon(0, 0, 200);
const QColor kSelected(201, 201, 201);

// A solid square of that many points at density 2: a cell's pixels then tell which icon stands where.
QImage square(const QColor& colour, int points) {
    QImage image(points * 2, points * 2, QImage::Format_ARGB32);
    image.fill(colour);
    image.setDevicePixelRatio(2);
    return image;
}

// Whether the pixels of this colour are exactly those of the area; the first one that is not, when not.
::testing::AssertionResult exactly(const QImage& image, const QColor& colour, const QRegion& area) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixelColor(x, y) == colour) != area.contains(QPoint(x, y)))
                return ::testing::AssertionFailure()
                       << "at " << x << "," << y << ": " << image.pixelColor(x, y).name().toStdString();
    return ::testing::AssertionSuccess();
}

// The first and last rows and the first column of an image holding anything but white.
struct Ink {
    int top = -1;
    int bottom = -1;
    int left = -1;
};
Ink inkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) {
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
                if (ink.left < 0 || x < ink.left)
                    ink.left = x;
            }
    return ink;
}

class TemplateListPaint : public OfflineWindowFixture {
protected:
    void SetUp() override {
        OfflineWindowFixture::SetUp();
        // The add icon is smaller than its square: the background centres it by its own size.
        Seams::active().picture = [](const QString& name) {
            if (name == u"cut_template")
                return square(kCutIcon, 26);
            if (name == u"add_template")
                return square(kAddIcon, 20);
            return QImage();
        };
    }

    // The mode switch takes the name of the mode being left.
    static void enter(WindowMain& w, const char* mode) {
        w.ShowAdvancedSimple(QString::fromLatin1(mode) == u"Advanced" ? "Simple" : "Advanced");
        ASSERT_EQ(Module1::Advanced, QString::fromLatin1(mode) == u"Advanced" ? 1 : 0);
    }

    // A mouse click into a cell of the list, as the user clicks there.
    static void clickCell(Listbox& list, int row, int column) {
        const QRect cell = list.visualRect(list.model()->index(row, column));
        ASSERT_FALSE(cell.isEmpty()) << row << "," << column;
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    }

    static WindowMain& open() {
        return windowWithTemplates({{"T/Hood", " ", "60.0", "40.0", "", "Cut", "Hood", "", ""},
                                    {"T/Door", " ", "32.0", ".5", "", "Cut", "Front Door Left", "-.10", ""},
                                    {"T/Roof", " ", "48.0", "20.0", "", "Cut", "Roof", "", "1.5"}},
                                   32);
    }

    // One cell painted onto white by the background handler, the text handler or both, in the list's font, as
    // the list paints it; the handlers' answers are checked on the way.
    static QImage paintCell(WindowMain& w, int row, int column, bool background, bool text) {
        Listbox& l = w.ListboxTemplates();
        QImage image(l.columnWidth(column), 32, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(l.font());
        Graphics g(p, image.width(), image.height());
        if (background) {
            EXPECT_TRUE(w.ListboxTemplates_CellBackgroundPaint(l, g, row, column)) << "the list draws no background";
        }
        if (text) {
            // The cut cell's answer depends on its icon (tested on its own); every other cell's text is the list's.
            const bool drawn = w.ListboxTemplates_CellTextPaint(l, g, row, column, 3, 16);
            if (column != TemplateListColumn::Cut) {
                EXPECT_FALSE(drawn) << "the list draws the text";
            }
        }
        p.end();
        return image;
    }
};

TEST_F(TemplateListPaint, TheCutCellShowsTheModesIconCentredAndNothingOverIt) {
    WindowMain& w = open();
    ASSERT_EQ(w.ListboxTemplates().columnWidth(TemplateListColumn::Cut), 38);
    struct Case {
        const char* mode;
        QColor icon;
        QRect centred; // 26 x 26, placed by half the difference of the picture's own size to the cell's
    };
    for (const Case& c :
         {Case{"Simple", kCutIcon, QRect(6, 3, 26, 26)}, Case{"Advanced", kAddIcon, QRect(9, 6, 26, 26)}}) {
        SCOPED_TRACE(c.mode);
        enter(w, c.mode);
        const QImage background = paintCell(w, 0, TemplateListColumn::Cut, true, false);
        EXPECT_TRUE(exactly(background, c.icon, QRegion(c.centred)));
        EXPECT_TRUE(exactly(background, Qt::white, QRegion(background.rect()) - c.centred));

        // The text step keeps the icon as the cell's face: it draws nothing and tells the list to draw no text.
        Listbox& l = w.ListboxTemplates();
        QImage text(l.columnWidth(TemplateListColumn::Cut), 32, QImage::Format_ARGB32);
        text.fill(Qt::white);
        {
            QPainter p(&text);
            Graphics g(p, text.width(), text.height());
            EXPECT_TRUE(w.ListboxTemplates_CellTextPaint(l, g, 0, TemplateListColumn::Cut, 3, 16));
        }
        EXPECT_TRUE(exactly(text, Qt::white, QRegion(text.rect())));

        // No icon in another column, nor for a slot below the last row (whose background is still asked for).
        const QImage length = paintCell(w, 0, TemplateListColumn::Length, true, true);
        EXPECT_TRUE(exactly(length, Qt::white, QRegion(length.rect())));
        const QImage below = paintCell(w, 3, TemplateListColumn::Cut, true, false);
        EXPECT_TRUE(exactly(below, Qt::white, QRegion(below.rect())));
    }
}

// The cut cell as the list itself paints it, filled as a vehicle's templates fill it (the service's text "Cut",
// right-aligned): the icon alone where the row shows one, the text alone, at the right, where a stored correction
// covers the icon. Text over the icon showed as a smudge of "Cut" across the scissors.
TEST_F(TemplateListPaint, TheListPaintsTheCutCellsIconOrItsTextNeverOneOverTheOther) {
    WindowMain& w = open();
    Listbox& l = w.ListboxTemplates();
    for (int column = 2; column < TemplateListColumn::Count; ++column)
        l.setColumnAlignmentAt(column, 3);
    w.Show();
    struct Case {
        const char* mode;
        int row;
        QColor icon; // none: the row's correction covers it
        QRect centred;
    };
    for (const Case& c :
         {Case{"Simple", 0, kCutIcon, QRect(6, 3, 26, 26)}, Case{"Advanced", 0, kAddIcon, QRect(9, 6, 26, 26)},
          Case{"Simple", 1, QColor(), QRect()}, Case{"Advanced", 2, QColor(), QRect()}}) {
        SCOPED_TRACE(std::string(c.mode) + " row " + std::to_string(c.row));
        enter(w, c.mode);
        l.setSelectedRowIndex(-1);
        const QRect cell = l.visualRect(l.model()->index(c.row, TemplateListColumn::Cut));
        ASSERT_EQ(cell.size(), QSize(38, 32));
        QImage shot = l.viewport()->grab(cell).toImage().convertToFormat(QImage::Format_ARGB32);
        shot.setDevicePixelRatio(1);
        ASSERT_EQ(shot.size(), cell.size());
        if (c.icon.isValid()) {
            EXPECT_TRUE(exactly(shot, c.icon, QRegion(c.centred)));
            EXPECT_TRUE(exactly(shot, Qt::white, QRegion(shot.rect()) - c.centred))
                << "nothing beside or over the icon";
        } else {
            EXPECT_TRUE(exactly(shot, kCutIcon, QRegion()));
            EXPECT_TRUE(exactly(shot, kAddIcon, QRegion()));
            // The text ends at the cell's right edge less the list's margin, as a right-aligned column does.
            const Ink ink = inkOf(shot);
            ASSERT_GE(ink.left, 0) << "the service's text";
            int right = -1;
            for (int x = 0; x < shot.width(); ++x)
                for (int y = 0; y < shot.height(); ++y)
                    if (shot.pixelColor(x, y) != QColor(Qt::white))
                        right = x;
            EXPECT_GE(right, shot.width() - 6);
            EXPECT_LT(right, shot.width() - 2);
        }
    }
}

TEST_F(TemplateListPaint, AStoredCorrectionFillsTheRowsCellsOverTheIconsWhiteOrGreyWhenSelected) {
    WindowMain& w = open();
    for (const char* mode : {"Simple", "Advanced"}) {
        enter(w, mode);
        w.ListboxTemplates().setSelectedRowIndex(2);
        // Row 1 has a width correction, row 2 (selected) a length correction: the fill covers both icons.
        for (int row : {1, 2}) {
            SCOPED_TRACE(std::string(mode) + " row " + std::to_string(row));
            const QColor fill = row == 2 ? kSelected : QColor(Qt::white);
            for (int column : {TemplateListColumn::Length, TemplateListColumn::Cut}) {
                const QImage cell = paintCell(w, row, column, true, true);
                EXPECT_TRUE(exactly(cell, fill, QRegion(cell.rect())) << "column " << column);
            }
        }
        // The row without a correction keeps its icon.
        const QColor icon = QString::fromLatin1(mode) == u"Advanced" ? kAddIcon : kCutIcon;
        EXPECT_FALSE(exactly(paintCell(w, 0, TemplateListColumn::Cut, true, true), icon, QRegion()));
    }
}

TEST_F(TemplateListPaint, TheDescriptionStandsAtTheLeftEdgeAboutTheMiddleOrFromTheTopPastFortyFiveCharacters) {
    WindowMain& w = *WindowMain::instance();
    Listbox& l = w.ListboxTemplates();
    const QFontMetrics metrics(l.font());
    const int ascent = metrics.ascent();
    const int middle = 16 + int(std::ceil(0.3 * ascent));
    const int top = int(std::ceil(0.9 * ascent));
    // Narrow letters keep 46 of them on one line of the 300-pixel cell; wide ones wrap.
    const QString narrow45 = QString("II ").repeated(15);
    struct Case {
        QString description;
        int baseline;
        bool twoLines;
    };
    const std::vector<Case> cases{
        {narrow45, middle, false}, {narrow45 + "I", top, false}, {QString("HHHHHHHH ").repeated(5) + "H", top, true}};
    ASSERT_EQ(cases[0].description.size(), 45);
    ASSERT_EQ(cases[2].description.size(), 46);
    std::vector<QStringList> rows;
    for (const Case& c : cases)
        rows.push_back({"T/" + QString::number(rows.size()), " ", "1.0", "1.0", "", "Cut", c.description, "", ""});
    windowWithTemplates(rows, 32);
    ASSERT_EQ(l.columnWidth(TemplateListColumn::Name), 300);

    for (int row = 0; row < int(cases.size()); ++row) {
        const Case& c = cases[size_t(row)];
        SCOPED_TRACE(c.description.toStdString());
        // Where the first letter stands in the list's font with its baseline there, at x = 0.
        QImage reference(300, 32, QImage::Format_ARGB32);
        reference.fill(Qt::white);
        {
            QPainter p(&reference);
            p.setFont(l.font());
            p.setPen(Qt::black);
            p.drawText(QPoint(0, c.baseline), c.description.left(1));
        }
        const Ink expected = inkOf(reference);
        const Ink ink = inkOf(paintCell(w, row, TemplateListColumn::Name, true, true));
        EXPECT_EQ(ink.top, expected.top);
        EXPECT_EQ(ink.left, expected.left);
        if (c.twoLines) {
            EXPECT_GT(ink.bottom, c.baseline + metrics.descent()) << "a second line";
        } else {
            EXPECT_EQ(ink.bottom, expected.bottom);
        }
    }
}

TEST_F(TemplateListPaint, BothModesRenderedWithACorrectedAndASelectedRow) {
    Seams::active().picture = nullptr; // the program's own icons
    WindowMain& w = *WindowMain::instance();
    // Filled as a vehicle's answer fills it (columns, widths, alignment), then one template given a correction.
    w.RefreshListBoxTemplatesJSON(R"([
        {"Path": "T/Hood", "Description": "Hood", "Length": 60, "Width": 40, "Preview": "", "Cut": "Cut"},
        {"Path": "T/Door", "Description": "Front Door Left", "Length": 32, "Width": 0.5, "Preview": "", "Cut": "Cut"},
        {"Path": "T/Roof", "Description": "Roof", "Length": 48, "Width": 20, "Preview": "", "Cut": "Cut"},
        {"Path": "T/Mirror", "Description": "Mirror Cap Right", "Length": 9, "Width": 6.5, "Preview": "", "Cut": "Cut"}
    ])");
    Listbox& l = w.ListboxTemplates();
    ASSERT_EQ(l.RowCount(), 4);
    l.setCellValueAt(2, TemplateListColumn::ScaleY, QStringLiteral("1.5"));
    w.Show();
    for (const char* mode : {"Simple", "Advanced"}) {
        enter(w, mode);
        l.setSelectedRowIndex(0);
        const QString name = QStringLiteral("template_list_") + QString::fromLatin1(mode).toLower();
        ASSERT_FALSE(TestEnv::renderToPng(&l, name).isEmpty());
        ASSERT_FALSE(TestEnv::renderToPng(&w, "WindowMain_" + name).isEmpty());
    }
}

// Every click on the template list ends the same way, whatever the column and the mode: the template list is the
// list clicked last and the cut list has no selected row.
class TemplateListClick : public TemplateListPaint {};

TEST_F(TemplateListClick, AnyClickDeselectsTheCutList) {
    WindowMain& w = open();
    w.Show();
    struct Case {
        const char* mode;
        int column;
        int queued; // rows the click adds to the cut list
    };
    for (const Case& c : {Case{"Advanced", TemplateListColumn::Name, 0}, Case{"Advanced", TemplateListColumn::Cut, 1},
                          Case{"Simple", TemplateListColumn::Length, 0}}) {
        SCOPED_TRACE(std::string(c.mode) + " column " + std::to_string(c.column));
        enter(w, c.mode);
        Listbox& queue = w.ListboxCutQ();
        while (queue.RowCount() < 2)
            w.AddTemplatetoCutQ(queue.RowCount());
        queue.setSelectedRowIndex(1);
        Module1::listboxselected = QStringLiteral("LIstboxCutQ");
        const int before = queue.RowCount();

        clickCell(w.ListboxTemplates(), 2, c.column);
        EXPECT_EQ(queue.SelectedRowIndex(), -1);
        EXPECT_EQ(Module1::listboxselected, "ListboxTemplates");
        EXPECT_EQ(w.ListboxTemplates().SelectedRowIndex(), 2);
        EXPECT_EQ(Module1::currentPath, "T/Roof") << "the template taken up anew after the cut list";
        EXPECT_EQ(queue.RowCount(), before + c.queued);
    }
}

} // namespace
