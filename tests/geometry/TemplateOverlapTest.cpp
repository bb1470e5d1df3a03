#include "GeometryTestUtil.h"

#include "geometry/DrawingScale.h"
#include "templates/PLTUtilities.h"

#include <gtest/gtest.h>

namespace {

// An L-shape whose corner is at (x, y), arms of the given length and thickness pointing right and down.
TemplateRef ell(qint64 x, qint64 y, qint64 len, qint64 th) {
    return templateOf(
        {pathOf({{x, y}, {x + len, y}, {x + len, y + th}, {x + th, y + th}, {x + th, y + len}, {x, y + len}, {x, y}})});
}

struct PairCase {
    const char* name;
    TemplateRef a;
    TemplateRef b;
    bool expected;
};

TEST(TemplateOverlap, Pairs) {
    const PairCase cases[] = {
        {"crossing squares", templateOf({square(0, 0, 100)}), templateOf({square(50, 50, 100)}), true},
        {"boxes apart by one unit", templateOf({square(0, 0, 100)}), templateOf({square(101, 0, 100)}), false},
        {"inside without crossing edges", templateOf({square(0, 0, 1000)}), templateOf({square(400, 400, 10)}), true},
        {"inside a hole's outline", templateOf({square(0, 0, 1000), square(300, 300, 400)}),
         templateOf({square(450, 450, 10)}), true},
        {"touching boxes, outlines apart", templateOf({pathOf({{0, 0}, {100, 0}, {0, 100}, {0, 0}})}),
         templateOf({pathOf({{100, 100}, {100, 50}, {50, 100}, {100, 100}})}), false},
        {"nested L-shapes apart", ell(0, 0, 1000, 100), ell(200, 200, 700, 100), false},
        {"L-shapes crossing", ell(0, 0, 1000, 100), ell(50, 50, 700, 100), true},
        {"no vertex at all", Template::Create(), templateOf({square(0, 0, 10)}), false},
    };
    for (const PairCase& c : cases) {
        EXPECT_EQ(c.a->Overlapping(c.b), c.expected) << c.name;
        EXPECT_EQ(c.b->Overlapping(c.a), c.expected) << c.name << " (other order)";
    }
}

// Rings of many vertices exercise the sweep rather than the pairwise loop.
TemplateRef ring(qint64 cx, qint64 cy, double r, int n) {
    RefArray<CutPoint> pts;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * (i % n) / n;
        pts.append(CutPoint(CutPoint::toUnits(cx + r * std::cos(a)), CutPoint::toUnits(cy + r * std::sin(a))));
    }
    RefArray<CutPath> cuts;
    cuts.append(CutPath(pts));
    return Template::Create(cuts);
}

TEST(TemplateOverlap, LargeOutlinesAgreeWithTheEdgeByEdgeAnswer) {
    // Hundreds of edges each already take the sweep. The grazing distances lie within the few units by which
    // the polygons fall inside their circles, where only exact edge tests tell meeting from missing.
    const auto base = ring(100000, 100000, 50000, 400);
    for (qint64 dx : {0, 50000, 99000, 99990, 99994, 99996, 99998, 100000, 100001, 120000}) {
        const auto other = ring(100000 + dx, 100000, 50000, 300);
        bool brute = false;
        for (const CutLine& a :
             base->Lines(other->Left, other->Top, other->Left + other->Width, other->Top + other->Height))
            for (const CutLine& b :
                 other->Lines(base->Left, base->Top, base->Left + base->Width, base->Top + base->Height))
                brute = brute || a.Intersects(b);
        const bool inside = other->Contains(base->Points()[0]) || base->Contains(other->Points()[0]);
        EXPECT_EQ(base->Overlapping(other), brute || inside) << dx;
        EXPECT_EQ(other->Overlapping(base), brute || inside) << dx;
    }
    EXPECT_TRUE(base->Overlapping(ring(100000, 100000, 20000, 300)));  // inside
    EXPECT_FALSE(base->Overlapping(ring(200001, 100000, 50000, 300))); // boxes apart
}

TEST(TemplateOverlap, RasterTest) {
    PLTUtilities::DrawingScale = 100.0;
    auto big = templateOf({square(10000, 10000, 20000)});
    const auto onIt = templateOf({square(15000, 15000, 1000)});
    const auto apart = templateOf({square(50000, 50000, 1000)});
    const auto near = templateOf({pathOf({{29000, 31000}, {29500, 31500}, {29000, 31500}})});
    EXPECT_TRUE(onIt->OverlappingPoint(big, QSize(800, 600)));
    EXPECT_FALSE(big->Pic.isNull()); // drawn on demand and kept
    EXPECT_FALSE(apart->OverlappingPoint(big, QSize(800, 600)));
    // Boxes meet, but the vertices fall off the painted pixels.
    EXPECT_FALSE(near->OverlappingPoint(big, QSize(800, 600)));
    // A canvas too small to reach the vertices: outside counts as untouched.
    EXPECT_FALSE(onIt->OverlappingPoint(big, QSize(50, 50)));
    PLTUtilities::DrawingScale = 0;
    EXPECT_FALSE(onIt->OverlappingPoint(big, QSize(800, 600)));
}

TEST(TemplateOverlap, VectorPointTest) {
    const auto t = templateOf({square(0, 0, 1000)});
    const auto probe = Template::Create();
    EXPECT_TRUE(probe->OverlapbyVectorPoint(t, CutPoint(500, 500)));
    EXPECT_FALSE(probe->OverlapbyVectorPoint(t, CutPoint(1200, 1200)));
    EXPECT_TRUE(probe->OverlapbyVectorPoint(t, CutPoint(600, 400)));
    // One ranking text per vertex, in the order of the paths' points.
    ASSERT_EQ(t->pD.size(), qsizetype(t->Cuts[0].Points.size()));
    for (std::size_t i = 0; i < t->Cuts[0].Points.size(); ++i) {
        const CutPoint& v = t->Cuts[0].Points[i];
        EXPECT_TRUE(t->pD[qsizetype(i)].endsWith(QStringLiteral("|%1|%2").arg(v.x).arg(v.y)))
            << t->pD[qsizetype(i)].toStdString();
    }
    EXPECT_EQ(t->pD[0].toStdString(), "721.1103|0|0");
    EXPECT_TRUE(probe->pD.isEmpty()); // the texts belong to the template ranked, not to the one asking
    EXPECT_FALSE(probe->OverlapbyVectorPoint(templateOf({pathOf({{5, 5}})}), CutPoint(5, 5)));
}

TEST(TemplateOverlap, RankingTextsStartEmptyTravelWithCopiesAndNotWithTransforms) {
    const auto t = templateOf({square(0, 0, 1000), square(200, 200, 100)});
    EXPECT_TRUE(t->pD.isEmpty());
    Template::Create()->OverlapbyVectorPoint(t, CutPoint(3, 4));
    ASSERT_EQ(t->pD.size(), qsizetype(t->Cuts[0].Points.size() + t->Cuts[1].Points.size()));
    // The second path's vertices follow the first's.
    EXPECT_TRUE(t->pD[qsizetype(t->Cuts[0].Points.size())].endsWith(QStringLiteral("|200|200")));
    const QStringList before = t->pD;
    const auto copy = t->Copy();
    EXPECT_EQ(copy->pD, before);
    copy->pD[0] = QStringLiteral("other");
    EXPECT_EQ(t->pD, before); // a copy's texts are its own
    EXPECT_EQ(t->AdjustPosition(10, 10)->pD, before);
    EXPECT_TRUE(t->Translate(CutPoint(1, 1))->pD.isEmpty());
    EXPECT_TRUE(t->Rotate(90, CutPoint(0, 0))->pD.isEmpty());
    // Ranking again replaces every text.
    Template::Create()->OverlapbyVectorPoint(t, CutPoint(0, 0));
    EXPECT_EQ(t->pD[0].toStdString(), "0|0|0");
}

} // namespace
