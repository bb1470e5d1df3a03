// Dropping a library row on the nest, as the list's drag delivers it (a picture, the text "path|description" and
// the row's plotter text in the nest's drop data): where the templates land, how they are named and selected.
#include "nesting/windows/DragCanvasFixture.h"

#include "cutter/CutterUtilities.h"
#include "geometry/TemplateGroup.h"
#include "platform/widgets/DragItem.h"

#include <QDropEvent>
#include <QMimeData>

namespace {

// A square outline of `size` units with its top-left corner at (x, y), as a library row's plotter text.
QString squareText(qint64 x, qint64 y, qint64 size) {
    return QStringLiteral("IN;PU%1,%2;PD%3,%2;PD%3,%4;PD%1,%4;PD%1,%2;PU;").arg(x).arg(y).arg(x + size).arg(y + size);
}

class DragCanvasDropTest : public DragCanvasTest {
protected:
    // A drop at a canvas point, through Qt's drop events; answers whether the canvas accepted it.
    bool drop(int x, int y, const QString& text, bool withPicture = true) {
        QMimeData data;
        if (!text.isEmpty())
            data.setText(text);
        if (withPicture) {
            QImage picture(20, 20, QImage::Format_ARGB32);
            picture.fill(Qt::black);
            data.setImageData(picture);
        }
        QDragEnterEvent enter(QPoint(x, y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent e(QPointF(x, y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &e);
        return e.isAccepted();
    }
    static std::vector<TemplateRef> selectedOnes() {
        std::vector<TemplateRef> out;
        for (const TemplateRef& t : PLTUtilities::PLTO)
            if (t->Selected)
                out.push_back(t);
        return out;
    }
};

TEST_F(DragCanvasDropTest, ADroppedRowLandsAtTheDropPointSelectedAndNamed) {
    const TemplateRef before = placed(1000, 1000, 2000, true, "before");
    PLTUtilities::PLTO = RefArray<TemplateRef>({before});
    PLTUtilities::DropData = squareText(0, 0, 1000);
    PLTUtilities::CheckLength(90000); // longer than the nest: the drop shortens it to the nest's right edge
    PLTUtilities::mYScroll = -300;
    ASSERT_TRUE(drop(150, 20, "Windshield/hood.plt|Ford Focus Hood"));

    const auto dropped = selectedOnes();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0]->Left, 15000);
    EXPECT_EQ(dropped[0]->Top, 32000);
    EXPECT_EQ(dropped[0]->Path, "Windshield/hood.plt");
    EXPECT_EQ(dropped[0]->Description, "Ford Focus Hood");
    EXPECT_FALSE(dropped[0]->Pic.isNull());
    EXPECT_FALSE(named("before")->Selected);
    EXPECT_EQ(PLTUtilities::PLTO.size(), 2u);
    EXPECT_EQ(PLTUtilities::PLTO[0], dropped[0]);      // the overlap pass puts the selection first
    EXPECT_EQ(PLTUtilities::FilmLengthText(), "15.8"); // 16,000 units up to the next tenth of an inch
    EXPECT_EQ(CutterUtilities::pltData, PLTUtilities::DropData);
    EXPECT_EQ(PLTUtilities::DropData, squareText(0, 0, 1000)); // kept for the next drop
}

TEST_F(DragCanvasDropTest, WhereTheGroupLands) {
    struct Case {
        const char* what;
        QPoint at;
        int scrollY;
        qint64 x0, y0, size; // the outline in the row's text
        qint64 left, top;    // where it lands
    };
    const Case cases[] = {
        {"origin at the drop point, the text's own offset kept", {100, 100}, 0, 300, 200, 1000, 10300, 10200},
        {"left of and above the film's origin: 0", {-20, -5}, 0, 0, 0, 1000, 0, 0},
        {"bottom edge exactly at the limit stays", {0, 1000}, 0, 0, 20920, 1000, 0, 121920 - 1000},
        {"one unit further moves up inside the limit", {0, 1000}, 0, 0, 20921, 1000, 0, 121920 - 508 - 1000},
        // The view scrolled down: the correction is in plotter units only, the offset's pixels not added to it.
        {"scrolled, past the limit", {0, 700}, -300, 0, 20921, 1000, 0, 121920 - 508 - 1000},
        {"far past the limit", {0, 1200}, 0, 0, 30000, 2000, 0, 121920 - 508 - 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLTUtilities::PLTO.clear();
        PLTUtilities::mXScroll = 0;
        PLTUtilities::mYScroll = c.scrollY;
        PLTUtilities::DropData = squareText(c.x0, c.y0, c.size);
        ASSERT_TRUE(drop(c.at.x(), c.at.y(), "p|d"));
        ASSERT_EQ(PLTUtilities::PLTO.size(), 1u);
        EXPECT_EQ(PLTUtilities::PLTO[0]->Left, c.left);
        EXPECT_EQ(PLTUtilities::PLTO[0]->Top, c.top);
        EXPECT_LE(PLTUtilities::PLTO[0]->Top + PLTUtilities::PLTO[0]->Height, 121920);
    }
}

TEST_F(DragCanvasDropTest, TwoOuterContoursBecomeTwoTemplatesWithTheSameNames) {
    PLTUtilities::DropData = squareText(0, 0, 1000) + squareText(2000, 0, 1000) + squareText(200, 200, 300);
    ASSERT_TRUE(drop(10, 10, "p/doors|Front doors"));
    const auto dropped = selectedOnes();
    ASSERT_EQ(dropped.size(), 2u);
    for (const TemplateRef& t : dropped) {
        EXPECT_EQ(t->Path, "p/doors");
        EXPECT_EQ(t->Description, "Front doors");
    }
    // The inner contour travels with its outer one.
    EXPECT_EQ(dropped[0]->Cuts.size() + dropped[1]->Cuts.size(), 3u);
    // A text without "|" is all path; an empty one names nothing.
    PLTUtilities::PLTO.clear();
    ASSERT_TRUE(drop(10, 10, "p/hood"));
    EXPECT_EQ(PLTUtilities::PLTO[0]->Path, "p/hood");
    EXPECT_EQ(PLTUtilities::PLTO[0]->Description, "");
}

TEST_F(DragCanvasDropTest, ADropEndsAnEditFirstAndOnlyPicturesArePlaced) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(1000, 1000, 2000, true, "a")});
    PLTUtilities::EditTemplate(templateOf({square(20000, 20000, 3000), square(21000, 21000, 500)}));
    PLTUtilities::DropData = squareText(0, 0, 1000);
    // The canvas takes no drop without a picture.
    EXPECT_FALSE(drop(10, 10, "p|d", false));
    EXPECT_FALSE(PLTUtilities::PLTOC.empty());
    // Raised without one all the same, the drop only ends the edit.
    DragItem textOnly;
    textOnly.Text = "p|d";
    canvas->Event_DropObject(textOnly, 0);
    EXPECT_TRUE(PLTUtilities::PLTOC.empty());
    ASSERT_EQ(PLTUtilities::PLTO.size(), 2u);

    PLTUtilities::EditTemplate(templateOf({square(40000, 40000, 3000), square(41000, 41000, 500)}));
    ASSERT_TRUE(drop(10, 10, "p|dropped"));
    EXPECT_TRUE(PLTUtilities::PLTOC.empty());
    ASSERT_EQ(PLTUtilities::PLTO.size(), 4u);
    const auto selected = selectedOnes();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->Description, "dropped");
}

TEST_F(DragCanvasDropTest, TextWithoutAPathStillDeselectsAndRefits) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(1000, 1000, 2000, true, "a")});
    PLTUtilities::DropData = "IN;PU0,0;PD100,0;";
    PLTUtilities::CheckLength(90000);
    ASSERT_TRUE(drop(10, 10, "p|d"));
    ASSERT_EQ(PLTUtilities::PLTO.size(), 1u);
    EXPECT_FALSE(PLTUtilities::PLTO[0]->Selected);
    EXPECT_EQ(PLTUtilities::FilmLengthText(), "3.0"); // 3,000 units
    EXPECT_TRUE(PLTUtilities::EmptyTemplateGroup->Templates.empty());
}

} // namespace
