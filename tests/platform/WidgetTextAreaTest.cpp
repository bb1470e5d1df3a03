// The text area: text of many lines kept exactly as set, shown wrapped, read-only or typed into.
#include "platform/widgets/Controls.h"
#include "platform/widgets/FormBuilder.h"
#include "support/TestEnv.h"

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// Value() must hand back the exact string it was given, while the document behind it holds one
// block per line. The two CRLF pairs, the lone CR and the lone LF make four breaks, so five
// blocks, the second one empty. Counting CR and LF of a pair separately would give seven.
TEST(WidgetTextArea, ValueKeepsTheTextAsSetAndEveryKindOfBreakEndsALine) {
    TextArea a;
    const QString text = QStringLiteral("TITLE\r\n\r\nFirst paragraph\rsecond line\nthird line");
    a.setValue(text);
    EXPECT_EQ(a.Value(), text);
    EXPECT_EQ(a.Text(), text);
    EXPECT_EQ(a.StoredProperty("Value"), QVariant()) << "set by code, not by the form";
    EXPECT_EQ(a.document()->blockCount(), 5);
    EXPECT_EQ(a.toPlainText(), QStringLiteral("TITLE\n\nFirst paragraph\nsecond line\nthird line"));

    // Two CRs in a row are two breaks with an empty line between them, so three blocks; they must
    // not be merged into one.
    a.SetProperty("Text", QStringLiteral("a\r\rb"));
    EXPECT_EQ(a.Value(), QStringLiteral("a\r\rb"));
    EXPECT_EQ(a.document()->blockCount(), 3);
}

TEST(WidgetTextArea, TextChangeForCodeAndForTyping) {
    TextArea a;
    QStringList seen;
    // The handler reads Value() while the change is being raised, so the value has to be up to
    // date before TextChange is called.
    a.TextChange = [&](TextArea& area) { seen << area.Value(); };
    a.setValue(QStringLiteral("ab"));
    // Setting the text leaves the cursor at the start; without this move the typed "c" would land
    // before "ab". The move itself raises no TextChange, as the list of three entries shows.
    a.moveCursor(QTextCursor::End);
    QTest::keyClicks(&a, QStringLiteral("c"));
    QTest::keyClick(&a, Qt::Key_Return);
    EXPECT_EQ(seen, QStringList({"ab", "abc", "abc\n"}));
    EXPECT_EQ(a.Value(), QStringLiteral("abc\n"));
}

TEST(WidgetTextArea, ReadOnlyAreaTakesNoTypingButScrolls) {
    TextArea a;
    a.resize(200, 80);
    a.ApplyProperties({{"ReadOnly", true}, {"HasVerticalScrollbar", true}, {"HasHorizontalScrollbar", false}});
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("Line %1 of a text that is much longer than the area is wide\r\n").arg(i);
    a.setValue(text);
    int changes = 0;
    // Attached only after setValue, which raises TextChange too; the counter then sees nothing but
    // the effect of the keys.
    a.TextChange = [&](TextArea&) { ++changes; };
    a.show();
    QTest::keyClicks(&a, QStringLiteral("typed"));
    QTest::keyClick(&a, Qt::Key_Delete);
    // The text has CRLF breaks, so this also fails if a refused key makes the value be read back
    // from the document, where breaks are plain LF.
    EXPECT_EQ(a.Value(), text);
    EXPECT_EQ(changes, 0);

    // Forty lines cannot fit into a height of 80, so the scroll bar must have a range, and moving
    // it must work although the area is read-only.
    EXPECT_GT(a.verticalScrollBar()->maximum(), 0);
    a.verticalScrollBar()->setValue(a.verticalScrollBar()->maximum());
    EXPECT_GT(a.verticalScrollBar()->value(), 0);
    EXPECT_EQ(a.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_LE(a.document()->size().width(), a.viewport()->width()) << "long lines wrap";
}

TEST(WidgetTextArea, ATypedEditBeyondTheLimitIsRefused) {
    TextArea a;
    a.SetProperty("MaximumCharactersAllowed", 5);
    a.setValue(QStringLiteral("abc"));
    a.moveCursor(QTextCursor::End);
    // The keys arrive one at a time: "d" and "e" fill the text up to 5 characters, "f" and "g" are
    // refused.
    QTest::keyClicks(&a, QStringLiteral("defg"));
    EXPECT_EQ(a.Value(), QStringLiteral("abcde"));
    EXPECT_EQ(a.toPlainText(), QStringLiteral("abcde"));
    // Refusing a key must also leave the cursor where it was, behind the "e", and not throw it
    // back to the start.
    EXPECT_EQ(a.textCursor().position(), 5);
    // These 26 characters exceed the limit of 5, which binds typing only.
    a.setValue(QStringLiteral("code may set a longer text"));
    EXPECT_EQ(a.Value(), QStringLiteral("code may set a longer text"));
}

TEST(WidgetTextArea, TabsAndKeys) {
    TextArea a;
    // Qt's text editors start with this off, so the area has to turn it on itself; AllowTabs then
    // lets Tab insert a character.
    EXPECT_TRUE(a.tabChangesFocus());
    a.SetProperty("AllowTabs", true);
    QTest::keyClick(&a, Qt::Key_Tab);
    EXPECT_EQ(a.Value(), QStringLiteral("\t"));

    // A handler that returns true consumes the key. Of "xyx" only the "y" gets through, behind the
    // tab typed earlier.
    a.KeyDown = [](TextArea&, const QString& key) { return key == u"x"; };
    QTest::keyClicks(&a, QStringLiteral("xyx"));
    EXPECT_EQ(a.Value(), QStringLiteral("\ty"));
}

TEST(WidgetTextArea, BuiltFromAFormWithEveryPropertyItsFormsGive) {
    struct Host : Window {
        Host() {
            // The size is set before the form is built, so that the locks start from 20 to the
            // right edge (300 - 20 - 260) and 40 to the bottom (200 - 20 - 140).
            ApplyProperties({{"Width", 300}, {"Height", 200}});
            const Form<Host> form = {
                {.name = "TextAreaNotes",
                 .kind = "TextArea",
                 .left = 20,
                 .top = 20,
                 .width = 260,
                 .height = 140,
                 .locks = Lock::All,
                 .properties = {{"ReadOnly", true},
                                {"Multiline", true},
                                {"HasVerticalScrollbar", true},
                                {"HasHorizontalScrollbar", false},
                                {"AllowStyledText", true},
                                {"HasBorder", true},
                                {"BackgroundColor", QColor(255, 255, 255)},
                                {"TextColor", QColor(0, 0, 0)},
                                {"TextAlignment", 3},
                                {"LineSpacing", 1.0},
                                {"LineHeight", 0.0},
                                {"HideSelection", true},
                                {"AllowFocusRing", true},
                                {"AllowTabs", false},
                                {"AllowSpellChecking", false},
                                {"MaximumCharactersAllowed", 0},
                                {"UnicodeMode", 0},
                                {"Format", ""},
                                {"ValidationMask", ""},
                                {"DataSource", ""},
                                {"DataField", ""},
                                {"FontName", "System"},
                                {"FontSize", 0},
                                {"Text", "Right\raligned"}}},
            };
            FormBuilder::build(*this, form);
        }
    } host;
    auto& area = host.ControlNamed<TextArea>("TextAreaNotes");
    EXPECT_TRUE(area.ReadOnly());
    EXPECT_EQ(area.Value(), QStringLiteral("Right\raligned"));
    EXPECT_EQ(area.TextAlignment(), 3);
    // Qt keeps alignment per block, and the CR splits the text in two, so each block is checked.
    // The bit test allows for other alignment flags beside it.
    for (QTextBlock b = area.document()->begin(); b.isValid(); b = b.next())
        EXPECT_TRUE(b.blockFormat().alignment() & Qt::AlignRight);
    EXPECT_EQ(area.palette().color(QPalette::Text), QColor(0, 0, 0));

    host.setWidth(400);
    host.setHeight(260);
    // The distances to the edges stay 20 and 40: the width becomes 400 - 20 - 20 = 360, the height
    // 260 - 20 - 40 = 200.
    EXPECT_EQ(area.Bounds(), QRect(20, 20, 360, 200)) << "locked to every edge, it stretches";
    TestEnv::renderToPng(&host, QStringLiteral("WidgetTextArea_form"));
}

} // namespace
