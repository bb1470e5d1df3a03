// The nest canvas in a small host of its own, driven by real mouse events: the kinds of press, the drag and its
// release, edit-mode picking, the banner, the selection band, the scroll bars and the paint order.
#include "nesting/windows/DragCanvasFixture.h"

#include "data/Module1.h"
#include "geometry/TemplateGroup.h"
#include "support/TestEnv.h"

#include <QFileInfo>
#include <QPainter>

namespace {

// Every kind of press, from one starting nest: a (0..) at 1000,1000 size 2000 selected; b at 5000,1000 size
// 2000; c at 6000,1500 size 2000 overlapping b (drawn later, on top); plus, in edit mode, the pieces of a
// template of two strokes around 20000,20000 (the outer one first). Pixels are plotter units / 100.
TEST_F(DragCanvasTest, PressStateTable) {
    struct Case {
        const char* what;
        bool editMode;
        bool shift, alt;
        Qt::MouseButton button;
        QPoint at;
        std::vector<int> selected; // placed templates selected afterwards, by description order a, b, c
        bool editAfter;
        bool lastMoved; // mLastX, mLastY take the point
        bool bannerSet; // the banner text is rewritten (and the host told)
        const char* banner;
        bool centreSet; // oX, oY are taken
        QPoint centre;
        bool mouseClick;
    };
    const Case cases[] = {
        {"contextual click",
         false,
         false,
         false,
         Qt::RightButton,
         {60, 20},
         {0},
         false,
         true,
         false,
         "old",
         false,
         {},
         false},
        {"edit mode, inside the first piece",
         true,
         false,
         false,
         Qt::LeftButton,
         {205, 205},
         {0},
         true,
         false,
         false,
         "old",
         false,
         {},
         true},
        {"Alt on a template",
         false,
         false,
         true,
         Qt::LeftButton,
         {55, 15},
         {0},
         false,
         true,
         true,
         "b  Path: p/b",
         false,
         {},
         true},
        {"bare film ends edit mode",
         true,
         false,
         false,
         Qt::LeftButton,
         {150, 150},
         {},
         false,
         true,
         true,
         "",
         false,
         {},
         true},
        {"Shift adds",
         false,
         true,
         false,
         Qt::LeftButton,
         {55, 15},
         {0, 1},
         false,
         true,
         true,
         "b  Path: p/b",
         false,
         {},
         true},
        {"Shift removes",
         false,
         true,
         false,
         Qt::LeftButton,
         {15, 15},
         {},
         false,
         true,
         true,
         "a  Path: p/a",
         false,
         {},
         true},
        {"overlap: the top-most is hit",
         false,
         false,
         false,
         Qt::LeftButton,
         {65, 20},
         {2},
         false,
         true,
         true,
         "c  Path: p/c",
         true,
         {70, 25},
         true},
        {"plain on the selected keeps it",
         true,
         false,
         false,
         Qt::LeftButton,
         {15, 15},
         {0},
         false,
         true,
         true,
         "a  Path: p/a",
         true,
         {20, 20},
         true},
        {"plain on another selects it alone",
         true,
         false,
         false,
         Qt::LeftButton,
         {55, 15},
         {1},
         false,
         true,
         true,
         "b  Path: p/b",
         true,
         {60, 20},
         true},
    };
    for (const Case& c : cases) {
        PLTUtilities::PLTO =
            RefArray<TemplateRef>({placed(1000, 1000, 2000, true, "a"), placed(5000, 1000, 2000, false, "b"),
                                   placed(6000, 1500, 2000, false, "c")});
        PLTUtilities::PLTOC.clear();
        if (c.editMode)
            PLTUtilities::EditTemplate(templateOf({square(20000, 20000, 3000), square(21000, 21000, 500)}));
        Module1::BottomBannerText = "old";
        canvas->mLastX = canvas->mLastY = 7;
        canvas->oX = canvas->oY = 3;
        shift = c.shift;
        alt = c.alt;
        const int banners = host.bannerChanges;

        press(c.at.x(), c.at.y(), c.button);
        release(c.at.x(), c.at.y(), c.button);

        const RefArray<TemplateRef>& nestNow = PLTUtilities::PLTO;
        std::vector<int> selectedNames;
        for (std::size_t i = 0; i < nestNow.size(); ++i)
            if (nestNow[i]->Selected)
                selectedNames.push_back(
                    int(nestNow[i]->Description.isEmpty() ? -1 : nestNow[i]->Description[0].unicode() - 'a'));
        std::sort(selectedNames.begin(), selectedNames.end());
        EXPECT_EQ(selectedNames, c.selected) << c.what;
        EXPECT_EQ(!PLTUtilities::PLTOC.empty(), c.editAfter) << c.what;
        if (c.editMode && !c.editAfter) {
            // The re-joined template is placed again, unselected, holding both strokes.
            const auto rejoined = std::find_if(nestNow.begin(), nestNow.end(),
                                               [](const TemplateRef& t) { return t->Description.isEmpty(); });
            ASSERT_NE(rejoined, nestNow.end()) << c.what;
            EXPECT_FALSE((*rejoined)->Selected) << c.what;
            EXPECT_EQ((*rejoined)->Cuts.size(), 2u) << c.what;
        }
        EXPECT_EQ(canvas->mLastX == c.at.x() && canvas->mLastY == c.at.y(), c.lastMoved) << c.what;
        EXPECT_EQ(Module1::BottomBannerText, QString::fromUtf8(c.banner)) << c.what;
        EXPECT_EQ(host.bannerChanges > banners, c.bannerSet) << c.what;
        EXPECT_EQ(QPoint(int(canvas->oX), int(canvas->oY)), c.centreSet ? c.centre : QPoint(3, 3)) << c.what;
        if (c.button == Qt::RightButton) {
            EXPECT_EQ(canvas->mouseClick(), c.mouseClick) << c.what;
        }
    }
}

TEST_F(DragCanvasTest, PressInsideTheEditedTemplatePicksItsPieces) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(1000, 1000, 2000, false, "a")});
    PLTUtilities::EditTemplate(
        templateOf({square(20000, 20000, 5000), square(21000, 21000, 1000), square(23000, 23000, 1000)}));
    ASSERT_EQ(PLTUtilities::PLTOC.size(), 3u);
    const auto selectedPieces = [] {
        std::vector<int> out;
        for (std::size_t i = 0; i < PLTUtilities::PLTOC.size(); ++i)
            if (PLTUtilities::PLTOC[i]->Selected)
                out.push_back(int(i));
        return out;
    };
    struct Step {
        const char* what;
        bool shift;
        QPoint at;
        std::vector<int> selected;
    };
    const Step steps[] = {
        {"plain on a piece selects it", false, {215, 215}, {1}},
        {"Shift adds another", true, {235, 235}, {1, 2}},
        {"plain on a selected piece changes nothing", false, {215, 215}, {1, 2}},
        {"Shift on a selected piece deselects it", true, {215, 215}, {2}},
        {"plain on another deselects the rest", false, {215, 215}, {1}},
        {"inside the first piece only: nothing stays selected", false, {205, 205}, {}},
    };
    for (const Step& s : steps) {
        shift = s.shift;
        press(s.at.x(), s.at.y());
        release(s.at.x(), s.at.y());
        EXPECT_EQ(selectedPieces(), s.selected) << s.what;
        EXPECT_FALSE(PLTUtilities::PLTOC.empty()) << s.what;
        for (const TemplateRef& piece : PLTUtilities::PLTOC)
            EXPECT_TRUE(piece->Editing) << s.what;
    }
    // The outline tells selected pieces (bright green) from the others (dark green).
    EXPECT_EQ(PLTUtilities::PLTOC[1]->OutLineColor(), QColor(0, 100, 0));
    shift = true;
    press(215, 215);
    release(215, 215);
    EXPECT_EQ(PLTUtilities::PLTOC[1]->OutLineColor(), QColor(0, 255, 0));
    shift = false;
    // Drags do nothing in edit mode.
    press(215, 215);
    moveTo(300, 300);
    release(300, 300);
    EXPECT_EQ(PLTUtilities::PLTOC[1]->Left, 21000);
}

TEST_F(DragCanvasTest, DragMovesTheSelectionByThePointerAndTheReleaseCommitsIt) {
    const auto b = placed(30000, 10000, 2000, false, "b");
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(19000, 14000, 2000, true, "a"), b});
    const TemplateRef before = PLTUtilities::PLTO[0];
    press(200, 150);
    moveTo(203, 148);
    ASSERT_EQ(canvas->mMoved->Templates.size(), 1u);
    EXPECT_EQ(canvas->mMoved->Templates[0], before); // the ghost keeps the template where it stood
    const TemplateRef moving = PLTUtilities::PLTO[0];
    EXPECT_EQ(moving->Left, 19300);
    EXPECT_EQ(moving->Top, 13800);
    EXPECT_EQ(moving->PriorLeft, 19000); // shown, not yet in its paths
    EXPECT_EQ(PLTUtilities::PLTO[1], b);
    release(203, 148);

    const auto moved = std::find_if(PLTUtilities::PLTO.begin(), PLTUtilities::PLTO.end(),
                                    [](const TemplateRef& t) { return t->Description == "a"; });
    ASSERT_NE(moved, PLTUtilities::PLTO.end());
    EXPECT_EQ((*moved)->PriorLeft, 19300);
    EXPECT_EQ((*moved)->PriorTop, 13800);
    EXPECT_EQ(coords((*moved)->Points()).front(), (std::pair<qint64, qint64>(19300, 13800)));
    EXPECT_TRUE(canvas->mMoved->Templates.empty());
    EXPECT_EQ(canvas->mMoved, PLTUtilities::EmptyTemplateGroup);
    EXPECT_TRUE(PLTUtilities::EmptyTemplateGroup->Templates.empty());
    EXPECT_FALSE(canvas->mouseClick());
}

TEST_F(DragCanvasTest, ARefusedStepIsLost) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(100, 1000, 2000, true, "a")});
    press(10, 15);
    moveTo(8, 15); // Left would be -100: refused
    EXPECT_EQ(PLTUtilities::PLTO[0]->Left, 100);
    EXPECT_EQ(canvas->mLastX, 8); // the pointer's place is taken all the same
    moveTo(10, 15);
    EXPECT_EQ(PLTUtilities::PLTO[0]->Left, 300);
    release(10, 15);
    EXPECT_EQ(PLTUtilities::PLTO[0]->PriorLeft, 300);
}

TEST_F(DragCanvasTest, TheRotateKeyFreezesTheSelectionUntilItIsLetGo) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(10000, 10000, 2000, true, "a")});
    press(110, 110);
    alt = true;
    moveTo(120, 110);
    EXPECT_EQ(PLTUtilities::PLTO[0]->Left, 10000);
    EXPECT_EQ(canvas->mLastX, 110);
    EXPECT_EQ(canvas->mMoved->Templates.size(), 1u); // the ghost is made all the same
    alt = false;
    moveTo(125, 110);
    EXPECT_EQ(PLTUtilities::PLTO[0]->Left, 11500); // the whole movement since the freeze, in one step
    release(125, 110);
}

TEST_F(DragCanvasTest, TheReleaseMarksOverlapsOfTheCommittedPlaces) {
    const auto a = placed(1000, 1000, 2000, true, "a");
    const auto b = placed(5000, 1000, 2000, false, "b");
    PLTUtilities::PLTO = RefArray<TemplateRef>({a, b});
    press(20, 20);
    moveTo(50, 25); // a now lies across b
    release(50, 25);
    ASSERT_EQ(PLTUtilities::PLTO.size(), 2u);
    for (const TemplateRef& t : PLTUtilities::PLTO)
        EXPECT_TRUE(t->Overlapped) << t->Description.toStdString();
}

TEST_F(DragCanvasTest, NothingHappensBeforeTheNestHasAScale) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(1000, 1000, 2000, true, "a")});
    PLTUtilities::DrawingScale = 0;
    EXPECT_FALSE(nest.plotterPoint(10, 10).has_value());
    press(15, 15);
    moveTo(40, 40);
    release(40, 40);
    EXPECT_EQ(PLTUtilities::PLTO[0]->Left, 1000);
    canvas->AdjustScrollbars();
    QImage img(canvas->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    canvas->render(&img);
    EXPECT_EQ(img.pixel(300, 0), img.pixel(800, 650)); // not even the film's lines: all background
}

TEST_F(DragCanvasTest, BannerNamesTheTopMostTemplateUnderThePointer) {
    auto blank = placed(6000, 1500, 2000);
    PLTUtilities::PLTO = RefArray<TemplateRef>({placed(5000, 1000, 2000, false, "b"), blank});
    PLTUtilities::mYScroll = -120;
    canvas->SetBanner(55, 130); // y 130 is plotter y 25000: nothing there
    EXPECT_EQ(Module1::BottomBannerText, "");
    PLTUtilities::mYScroll = 0;
    canvas->SetBanner(55, 15);
    EXPECT_EQ(Module1::BottomBannerText, "b  Path: p/b");
    canvas->SetBanner(65, 20);
    EXPECT_EQ(Module1::BottomBannerText, "  Path: ");
}

TEST_F(DragCanvasTest, SelectionBandKeyRotateAndZoomStep) {
    PLTUtilities::PLTO = RefArray<TemplateRef>();
    struct Box {
        qint64 left, top, width, height;
        bool selected;
    };
    const Box boxes[] = {{2000, 1500, 1000, 500, true},
                         {1000, 1500, 500, 500, true},
                         {0, 0, 10000, 10000, false},
                         {4000, 500, 2000, 1000, true},
                         {4000, 1000, 2000, 500, false}};
    for (const Box& b : boxes)
        PLTUtilities::PLTO.append(templateOf({pathOf({{b.left, b.top},
                                                      {b.left + b.width, b.top},
                                                      {b.left + b.width, b.top + b.height},
                                                      {b.left, b.top + b.height},
                                                      {b.left, b.top}})}));
    for (const bool swapped : {false, true}) {
        for (const TemplateRef& t : PLTUtilities::PLTO)
            t->Selected = false;
        canvas->oX = swapped ? 50 : 10;
        canvas->oY = swapped ? 30 : 10;
        canvas->mLastX = swapped ? 10 : 50;
        canvas->mLastY = swapped ? 10 : 30;
        canvas->SetSelected();
        for (std::size_t i = 0; i < std::size(boxes); ++i)
            EXPECT_EQ(PLTUtilities::PLTO[i]->Selected, boxes[i].selected) << i << " swapped " << swapped;
    }

    for (const auto& [a, expected] : std::vector<std::pair<bool, bool>>{{false, false}, {true, true}}) {
        alt = a;
        EXPECT_EQ(canvas->KeyRotate(), expected);
    }

    struct ZoomCase {
        int zoom, delta, after;
    };
    for (const ZoomCase z : {ZoomCase{1, -1, 2}, {5, -1, 5}, {1, 0, 1}, {3, 4, 2}, {7, -1, 7}}) {
        PLTUtilities::Zoom = z.zoom;
        canvas->AdjustZoom(z.delta);
        EXPECT_EQ(PLTUtilities::Zoom, z.after) << z.zoom << " " << z.delta;
    }
}

TEST_F(DragCanvasTest, ScrollBarsFollowTheLayoutAndTheHostHearsOnlyOfChanges) {
    struct Case {
        int filmInches;
        double length;
        qint64 bottom, right; // the layout's far edges, 0 for none placed
        DragCanvasHost::ScrollBarState vertical, horizontal;
    };
    // A line of either bar is a twentieth of the view: 665 / 20 across, 905 / 20 along.
    const Case cases[] = {
        {60, 60960, 0, 0, {false, 0, 33}, {false, 0, 45}},          {72, 60960, 0, 0, {true, 86, 33}, {false, 0, 45}},
        {72, 60960, 80000, 50000, {true, 160, 33}, {false, 0, 45}}, {60, 121920, 0, 0, {false, 0, 33}, {true, 339, 45}},
        {60, 60960, 66500, 0, {false, 0, 33}, {false, 0, 45}}, // exactly the area: it fits
        {60, 60960, 66600, 0, {true, 26, 33}, {false, 0, 45}},
    };
    for (const Case& c : cases) {
        PLTUtilities::FilmWidthText(QString::number(c.filmInches), false);
        PLTUtilities::LengthBoundary = c.length;
        PLTUtilities::PLTO.clear();
        if (c.bottom > 0)
            PLTUtilities::PLTO.append(templateOf({square(c.right > 0 ? c.right - 1000 : 0, c.bottom - 1000, 1000)}));
        PLTUtilities::mXScroll = -40;
        PLTUtilities::mYScroll = -30;
        canvas->NestChanged();
        EXPECT_EQ(canvas->verticalBar(), c.vertical) << c.filmInches << " " << c.bottom;
        EXPECT_EQ(canvas->horizontalBar(), c.horizontal) << c.filmInches << " " << c.bottom;
        EXPECT_EQ(PLTUtilities::mYScroll, c.vertical.shown ? -30 : 0);
        EXPECT_EQ(PLTUtilities::mXScroll, c.horizontal.shown ? -40 : 0);
        EXPECT_EQ(host.vertical, c.vertical);
        EXPECT_EQ(host.horizontal, c.horizontal);
        // Asked again with nothing changed, the host hears nothing.
        const int told = host.barChanges;
        canvas->NestChanged();
        EXPECT_EQ(host.barChanges, told);
    }
    // A paint never sizes the bars: painting with a layout that would need them changes nothing.
    const int told = host.barChanges;
    PLTUtilities::PLTO.append(templateOf({square(0, 200000, 1000)}));
    QImage img(canvas->size(), QImage::Format_ARGB32);
    canvas->render(&img);
    EXPECT_EQ(host.barChanges, told);
    // A resize does.
    canvas->resize(900, 600);
    EXPECT_GT(host.barChanges, told);
}

// The paint order, by pixels: lines, placed templates, the ghost, the pieces under edit.
TEST_F(DragCanvasTest, PaintOrder) {
    const auto solid = [](const QColor& colour) {
        auto t = templateOf({square(10000, 10000, 2000)});
        t->Pic = QImage(20, 20, QImage::Format_ARGB32_Premultiplied);
        t->Pic.fill(colour);
        return t;
    };
    const auto pixel = [this](int x, int y) {
        QImage img(canvas->size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        canvas->render(&img);
        return QColor(img.pixel(x, y));
    };
    // The film's lines with zoom 1, scale 100, 60 by 60 inches: the top edge at y 0, the pinch-roller line at
    // 599.44, the usable width at 604.52, the end of the film at x 619.76.
    const auto near = [&](int x, int y, int dx, int dy, const QColor& colour) {
        return pixel(x, y) == colour || pixel(x + dx, y + dy) == colour;
    };
    EXPECT_EQ(pixel(300, 0), QColor(Qt::black));
    EXPECT_TRUE(near(300, 599, 0, 1, QColor(206, 22, 32)));
    EXPECT_TRUE(near(300, 604, 0, 1, Qt::black));
    EXPECT_TRUE(near(619, 300, 1, 0, Qt::black));
    const QColor background = pixel(800, 650); // past the film's end and its far edge
    EXPECT_NE(background, QColor(Qt::black));
    EXPECT_EQ(pixel(300, 300), background);
    EXPECT_EQ(pixel(700, 300), background);

    PLTUtilities::PLTO = RefArray<TemplateRef>({solid(Qt::red)});
    canvas->mMoved = TemplateGroup::Create(RefArray<TemplateRef>({solid(Qt::green)}));
    PLTUtilities::PLTOC = RefArray<TemplateRef>({solid(Qt::blue)});
    EXPECT_EQ(pixel(105, 105), QColor(Qt::blue));
    PLTUtilities::PLTOC.clear();
    EXPECT_EQ(pixel(105, 105), QColor(Qt::green));
    canvas->mMoved = PLTUtilities::EmptyTemplateGroup;
    EXPECT_EQ(pixel(105, 105), QColor(Qt::red));
    // Scrolled by (-50, -30), the template's picture moves with the offsets.
    PLTUtilities::mXScroll = -50;
    PLTUtilities::mYScroll = -30;
    EXPECT_EQ(pixel(105 - 50, 105 - 30), QColor(Qt::red));
    // An empty nest draws no ghost.
    PLTUtilities::PLTO.clear();
    canvas->mMoved = TemplateGroup::Create(RefArray<TemplateRef>({solid(Qt::green)}));
    EXPECT_EQ(pixel(105 - 50, 105 - 30), background);
}

// A nest of five templates, two of them overlapping (marked), and a drag in progress, for a look.
TEST_F(DragCanvasTest, RenderANestWithADragInProgress) {
    PLTUtilities::PLTO = RefArray<TemplateRef>({
        placed(2000, 2000, 8000, false, "hood"),
        placed(14000, 3000, 6000, false, "fender"),
        placed(18000, 6000, 6000, true, "mirror"),
        placed(30000, 2000, 10000, false, "bumper"),
        placed(5000, 30000, 12000, false, "door"),
    });
    PLTUtilities::DetectOverlap();
    int marked = 0;
    for (TemplateRef& t : PLTUtilities::PLTO) {
        if (t->Selected) {
            t = t->SelectTemplate(false);
            t->Draw(PLTUtilities::DrawingScale);
        }
        t->HasOutline();
        marked += t->Overlapped ? 1 : 0;
    }
    EXPECT_EQ(marked, 2);
    press(350, 70);   // the bumper
    moveTo(380, 150); // dragged down and right, still held
    EXPECT_EQ(canvas->mMoved->Templates.size(), 1u);
    const QString png = TestEnv::renderToPng(canvas.get(), QStringLiteral("nest_canvas_drag"));
    EXPECT_TRUE(QFileInfo::exists(png));
    release(380, 150);
}

} // namespace
