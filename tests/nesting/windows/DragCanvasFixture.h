#pragma once
// The nest canvas in a small host of its own: a recording window around it (its scroll bar kept as the panel
// keeps it), the nest opened on 60-inch film, Shift and Alt answered by the test, real Qt events.
#include "nesting/windows/DragCanvas.h"

#include "geometry/GeometryTestUtil.h"
#include "nesting/Nest.h"
#include "nesting/NestState.h"
#include "platform/Seams.h"

#include <QMenu>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// What the canvas and the nest tell the window around them (the host is the nest's view too). The vertical bar
// behaves as the panel's: its value stays within its range and each change moves the vertical offset the other
// way; a reset brings both values and offsets to 0.
struct RecordingHost : DragCanvasHost, Nesting::NestView {
    int barChanges = 0;
    int bannerChanges = 0;
    int rulerRepaints = 0;
    int barResets = 0;
    int windowRefreshes = 0;
    ScrollBarState vertical, horizontal;
    QStringList keys; // every key the window heard
    int verticalValue = 0;
    std::vector<int> scrolled; // pixels asked for, in order

    void scrollBarsChanged(const ScrollBarState& v, const ScrollBarState& h) override {
        ++barChanges;
        vertical = v;
        horizontal = h;
        if (!v.shown)
            verticalValue = 0;
    }
    void footerBannerChanged() override { ++bannerChanges; }
    void rulersChanged() override { ++rulerRepaints; }
    bool keyReachedWindow(const QString& key) override {
        keys << key;
        return false;
    }
    void scrollVertically(int pixels) override {
        scrolled.push_back(pixels);
        const int now = std::clamp(verticalValue + pixels, 0, vertical.maximum);
        PLTUtilities::mYScroll += verticalValue - now;
        verticalValue = now;
    }
    void scrollBarsReset() override {
        ++barResets;
        PLTUtilities::mYScroll += verticalValue;
        verticalValue = 0;
        PLTUtilities::mXScroll = 0;
    }
    void refreshWindow() override { ++windowRefreshes; }
};

// A placed template: a square of size units at (x, y), drawn at the nest's scale.
inline TemplateRef placed(qint64 x, qint64 y, qint64 size, bool selected = false, const QString& name = QString()) {
    auto t = templateOf({square(x, y, size)});
    t->Selected = selected;
    t->Description = name;
    t->Path = name.isEmpty() ? QString() : "p/" + name;
    t->Draw(PLTUtilities::DrawingScale);
    if (selected)
        t->HasOutline();
    return t;
}

class DragCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        PLTUtilities::NestPanelOpened();
        PLTUtilities::FilmWidthText("60", false);
        PLTUtilities::CheckLength(60960);
        Seams::active().shiftKey = [this] { return shift; };
        Seams::active().altKey = [this] { return alt; };
        // A context menu nobody answers closes at once instead of waiting for a user.
        Seams::active().popupMenu = [](QMenu&, const QPoint&) -> QAction* { return nullptr; };
        nest.setView(&host);
        canvas = std::make_unique<DragCanvas>(nest, &host);
        canvas->mMoved = PLTUtilities::EmptyTemplateGroup;
        canvas->resize(905, 665);
        canvas->Event_Open();
        canvas->show();
    }

    void press(int x, int y, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(canvas.get(), button, {}, QPoint(x, y));
    }
    void moveTo(int x, int y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), canvas->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &move);
    }
    void release(int x, int y, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(canvas.get(), button, {}, QPoint(x, y));
    }

    // Lets a key go and waits until the release has ended the series (it waits a moment for an auto-repeat's
    // press first).
    void releaseKey(int key) {
        QTest::keyRelease(canvas.get(), Qt::Key(key));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !canvas->keyReleasePending(); }));
    }

    // The indexes of the selected placed templates.
    static std::vector<int> selection() {
        std::vector<int> out;
        for (std::size_t i = 0; i < PLTUtilities::PLTO.size(); ++i)
            if (PLTUtilities::PLTO[i]->Selected)
                out.push_back(int(i));
        return out;
    }
    // The placed template of that description (the overlap pass reorders the nest).
    static TemplateRef named(const QString& description) {
        for (const TemplateRef& t : PLTUtilities::PLTO)
            if (t->Description == description)
                return t;
        return nullptr;
    }

    Nesting::Nest& nest = Nesting::Nest::instance();
    RecordingHost host;
    std::unique_ptr<DragCanvas> canvas;
    bool shift = false;
    bool alt = false;
};
