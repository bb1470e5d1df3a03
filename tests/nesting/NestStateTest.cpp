/*
 * Checks the shared values of PLTUtilities as they start and once the nesting panel has opened,
 * then the film width field and a group built over the nest. All the tests work on the same state,
 * so the starting values hold only if nothing has changed them before.
 */
#include "nesting/NestState.h"
#include "templates/PLTUtilities.h"

#include "geometry/TemplateGroup.h"

#include <gtest/gtest.h>

namespace {

TEST(NestState, InitialValues) {
    EXPECT_TRUE(PLTUtilities::PLTO.empty());
    EXPECT_TRUE(PLTUtilities::PLTOC.empty());
    EXPECT_TRUE(PLTUtilities::LBD.empty());
    EXPECT_EQ(PLTUtilities::DrawingScale, 0.0);
    EXPECT_EQ(PLTUtilities::Zoom, 1);
    EXPECT_EQ(PLTUtilities::UnitM, 1016);
    EXPECT_EQ(PLTUtilities::PinchRollerWidth, 508);
    EXPECT_EQ(PLTUtilities::DScale, 100);
    EXPECT_EQ(PLTUtilities::WidthBoundary, 0);
    EXPECT_EQ(PLTUtilities::LengthBoundary, 0.0);
    EXPECT_FALSE(PLTUtilities::Nesting);
    EXPECT_TRUE(PLTUtilities::nsetting.isEmpty());
    EXPECT_EQ(PLTUtilities::EmptyTemplate, nullptr);
    EXPECT_EQ(PLTUtilities::EmptyTemplateGroup, nullptr);
}

TEST(NestState, AfterTheNestingPanelOpens) {
    // Moved off its starting value, so that the 1 below shows a reset.
    PLTUtilities::Zoom = 3;
    PLTUtilities::NestPanelOpened();
    EXPECT_EQ(PLTUtilities::FilmWidthText("60", false), "60");
    EXPECT_EQ(PLTUtilities::DrawingScale, 100.0);
    EXPECT_EQ(PLTUtilities::Zoom, 1);
    EXPECT_EQ(PLTUtilities::WidthBoundary, 60452);
    ASSERT_NE(PLTUtilities::EmptyTemplate, nullptr);
    EXPECT_TRUE(PLTUtilities::EmptyTemplate->Cuts.empty());
    ASSERT_NE(PLTUtilities::EmptyTemplateGroup, nullptr);
    EXPECT_TRUE(PLTUtilities::EmptyTemplateGroup->Templates.empty());
}

TEST(NestState, FilmWidthField) {
    struct Case {
        const char* text;
        bool changed;
        const char* shown;
        qint64 boundary;
    };
    // Whole inches count, up to 120: 54.9 gives 54 * 1016 - 508 = 54356, and text without a number
    // counts as 0, giving -508. The shown text is corrected only when changed is true; 1e30 stays
    // as typed, yet its boundary is capped.
    const Case cases[] = {
        {"60", false, "60", 60452},   {"54.9", true, "54.9", 54356}, {"121", true, "120", 121412},
        {"120", true, "120", 121412}, {"abc", true, "abc", -508},    {"1e30", false, "1e30", 121412},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PLTUtilities::FilmWidthText(c.text, c.changed), c.shown) << c.text;
        EXPECT_EQ(PLTUtilities::WidthBoundary, c.boundary) << c.text;
    }
}

TEST(NestState, GroupsBuiltOverTheNestShareItsArray) {
    auto g = TemplateGroup::Create(PLTUtilities::PLTO);
    // Appended after the group was made, so a copied array would still be empty.
    PLTUtilities::PLTO.append(Template::Create());
    EXPECT_EQ(g->Templates.size(), 1u);
}

} // namespace
