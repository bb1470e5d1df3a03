// Release notes and the picture of an update entry, fetched from the stand-in update host.
#include "UpdaterFixture.h"

#include "service/URLConnection.h"

#include <QBuffer>
#include <QImage>

using namespace UpdaterTest;
using Rore::UpdateInformation;

namespace {

class NotesTest : public UpdaterFixture {
public:
    QString page(const std::string& name) {
        return QString::fromStdString(service().baseUrl() + "/upgrade/sorbane/v1/notes/" + name);
    }
    QString picture(const std::string& name) {
        return QString::fromStdString(service().baseUrl() + "/upgrade/sorbane/v1/pictures/" + name);
    }
    // Encodes a plain blue picture in memory, so the tests need no image files and can choose the
    // pixel size that the scaling cases calculate with.
    static std::string png(int w, int h) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes.toStdString();
    }
    // The callbacks are attached before the notes are set, because setting notes that name a page
    // starts its fetch. They capture the fixture, which outlives the entries made inside a test
    // body.
    std::unique_ptr<UpdateInformation> entryWithNotes(const QString& notes) {
        auto u = std::make_unique<UpdateInformation>();
        u->ReleaseNotesReceived = [this](UpdateInformation&) { ++noteEvents; };
        u->ImageReceived = [this](UpdateInformation&) { ++imageEvents; };
        u->setReleaseNotes(notes);
        return u;
    }
    int requestsTo(const std::string& pattern) { return static_cast<int>(service().requestsTo(pattern).size()); }
    int noteEvents = 0;
    int imageEvents = 0;
};

} // namespace

TEST_F(NotesTest, NotesThatNameAPageShowThatPageOnceItArrives) {
    host().addNotes("5.1.html", "<h1>What is new</h1>");
    // Four accepted ways to name a page: on the first line, inside an HTML comment, with spaces
    // around it and a \r\n break, and with https in capitals.
    for (const QString& notes :
         {page("5.1.html") + "\n<p>Fallback</p>", "<!-- " + page("5.1.html") + " --><p>Fallback</p>",
          "   " + page("5.1.html") + "  \r\n<p>Fallback</p>",
          page("5.1.html").replace("https", "HTTPS") + "\n<p>Fallback</p>"}) {
        noteEvents = 0;
        auto u = entryWithNotes(notes);
        EXPECT_EQ(u->DisplayReleaseNotes(), notes); // until the page is there
        EXPECT_TRUE(waitFor([&] { return noteEvents == 1; })) << notes.toStdString();
        EXPECT_EQ(u->DisplayReleaseNotes(), "<h1>What is new</h1>");
        // The text that was set stays as it was, and the page is kept beside it.
        // DisplayReleaseNotes chooses between the two, so a caller that saves the entry still gets
        // the original notes.
        EXPECT_EQ(u->ReleaseNotes(), notes);
        EXPECT_EQ(u->ReleaseNotesFromURL(), "<h1>What is new</h1>");
    }
}

TEST_F(NotesTest, NotesThatNameNoPageAreShownAsTheyAre) {
    // A tab or a line break before the address, or no line after it, means that no page is named.
    // Leading spaces are accepted, as the test above shows.
    for (const QString& notes : {"\t" + page("a.html") + "\n<p>x</p>", "\n" + page("a.html") + "\n<p>x</p>",
                                 page("a.html"), QString("<p>Plain notes</p>")}) {
        auto u = entryWithNotes(notes);
        EXPECT_EQ(u->DisplayReleaseNotes(), notes);
    }
    EXPECT_EQ(entryWithNotes("  \n ")->DisplayReleaseNotes(), "<b>NO UPDATE INFORMATION</b>");
    EXPECT_EQ(UpdateInformation().DisplayReleaseNotes(), "");
    // Events get their chance to run before the requests are counted; a count of zero taken at
    // once would prove nothing.
    EventLoop::quiet();
    EXPECT_EQ(requestsTo("/upgrade/sorbane/v1/notes/.*"), 0);
}

TEST_F(NotesTest, APageIsReadInTheCharsetItNames) {
    // The byte e9 is é in ISO-8859-1 and isn't valid UTF-8 on its own, so the expected text
    // appears only if the named charset is used.
    host().addNotes("latin.html", "<meta charset=\"ISO-8859-1\"><p>Caf\xe9</p>");
    // The bytes c3 a9 are é in UTF-8. An unknown charset falls back to UTF-8, and so does a
    // charset name without quotes in the next page, which would otherwise come out as two wrong
    // characters.
    host().addNotes("unknown.html", "<meta charset='x-no-such-charset'><p>Caf\xc3\xa9</p>");
    host().addNotes("unquoted.html", "<meta charset=ISO-8859-1><p>Caf\xc3\xa9</p>");
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {{"latin.html", "<meta charset=\"ISO-8859-1\"><p>Café</p>"},
                 {"unknown.html", "<meta charset='x-no-such-charset'><p>Café</p>"},
                 {"unquoted.html", "<meta charset=ISO-8859-1><p>Café</p>"}};
    for (const auto& c : cases) {
        noteEvents = 0;
        auto u = entryWithNotes(page(c.name) + "\nfallback");
        EXPECT_TRUE(waitFor([&] { return noteEvents == 1; }));
        EXPECT_EQ(u->DisplayReleaseNotes(), QString::fromUtf8(c.shown)) << c.name;
    }
}

TEST_F(NotesTest, MissingOrBlankPagesLeaveTheNotesAndAServerErrorPageIsShown) {
    host().setAnswer("notes", "blank.html", {"   \n", "text/html", 200, {}});
    host().setAnswer("notes", "error.html", {"<p>Server trouble</p>", "text/html", 500, {}});
    auto missing = entryWithNotes(page("none.html") + "\nfallback");
    auto blank = entryWithNotes(page("blank.html") + "\nfallback");
    // These two pages raise no event, so the test waits for their requests to be recorded instead.
    // The error page is asked for afterwards and supplies the single event expected.
    EXPECT_TRUE(waitFor([&] { return requestsTo("/upgrade/sorbane/v1/notes/(none|blank).html") == 2; }));
    auto error = entryWithNotes(page("error.html") + "\nfallback");
    EXPECT_TRUE(waitFor([&] { return noteEvents == 1; }));
    // Leaves time for a wrong event from the missing or the blank page; the count must still be 1.
    EventLoop::quiet();
    EXPECT_EQ(noteEvents, 1);
    EXPECT_EQ(missing->DisplayReleaseNotes(), page("none.html") + "\nfallback");
    EXPECT_EQ(blank->DisplayReleaseNotes(), page("blank.html") + "\nfallback");
    EXPECT_EQ(error->DisplayReleaseNotes(), "<p>Server trouble</p>");
}

TEST_F(NotesTest, NewNotesAbandonTheEarlierPage) {
    host().addNotes("slow.html", "slow");
    host().addNotes("fast.html", "fast");
    // Holding back the answer makes the order certain: the second page arrives while the first is
    // still outstanding, however fast the host is.
    const int held = service().hold("/upgrade/sorbane/v1/notes/slow.html");
    auto u = entryWithNotes(page("slow.html") + "\nA");
    u->setReleaseNotes(page("fast.html") + "\nB");
    // The new notes show at once, without waiting for their page or for the end of the earlier
    // fetch.
    EXPECT_EQ(u->DisplayReleaseNotes(), page("fast.html") + "\nB");
    EXPECT_TRUE(waitFor([&] { return noteEvents == 1; }));
    // The earlier page, answered only now, changes nothing.
    service().release(held);
    EventLoop::quiet();
    EXPECT_EQ(noteEvents, 1);
    EXPECT_EQ(u->DisplayReleaseNotes(), "fast");
}

TEST_F(NotesTest, ANotesAddressThatIsNoWebAddressFailsTheEntry) {
    // The \n is a JSON escape, so "httpx:nothing" stands alone on the first line and is taken for
    // an address. The constructor itself throws, since setting the notes already starts the fetch.
    const Json bad = Json::parse(R"({"Version": "5.1", "ReleaseNotes": "httpx:nothing\n<p>x</p>"})");
    EXPECT_THROW(UpdateInformation{bad}, NetworkException);
}

TEST_F(NotesTest, ThePictureIsFetchedWhenFirstAskedForAndScaled) {
    host().addPicture("big.png", png(400, 300));
    host().addPicture("odd.png", png(100, 100));
    // Width and Height are the pixel size divided by the scale in whole numbers: 400 x 300 at
    // scale 2 gives 200 x 150, and 100 at scale 3 gives 33. A scale of 0 or below leaves the size
    // as it is.
    const struct {
        const char* name;
        qint64 scale;
        int width, height;
    } cases[] = {{"big.png", 2, 200, 150},
                 {"odd.png", 3, 33, 33},
                 {"big.png", 1, 400, 300},
                 {"big.png", 0, 400, 300},
                 {"big.png", -2, 400, 300}};
    for (const auto& c : cases) {
        imageEvents = 0;
        auto u = entryWithNotes("<p>x</p>");
        // The spaces around the address must be trimmed before the fetch.
        u->ImageURL = " " + picture(c.name) + " ";
        u->ImageScale = c.scale;
        // The first call starts the fetch and returns null; the picture can be had after
        // ImageReceived. Address and scale are therefore set beforehand.
        EXPECT_EQ(u->Image(), nullptr);
        EXPECT_TRUE(waitFor([&] { return imageEvents == 1; }));
        const Rore::PicturePtr p = u->Image();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Width, c.width) << c.name << c.scale;
        EXPECT_EQ(p->Height, c.height);
        // The bitmap keeps its full pixel size, and the scale affects Width and Height alone. The
        // conversion to std::string makes this a comparison of text; two char pointers would be
        // compared by address.
        EXPECT_EQ(p->bitmap.width(), c.name == std::string("big.png") ? 400 : 100);
        EXPECT_EQ(u->Image(), p); // stored: no new fetch
    }
    // Five rows make five fetches, so the repeated Image() call in each row added none.
    EXPECT_EQ(host().served("pictures", "big.png") + host().served("pictures", "odd.png"), 5);
}

TEST_F(NotesTest, NoPictureMeansNoFetchAndNoEvent) {
    host().addPicture("junk.png", "this is no picture");
    auto blank = entryWithNotes("x");
    blank->ImageURL = "  ";
    EXPECT_EQ(blank->Image(), nullptr);
    auto junk = entryWithNotes("x");
    junk->ImageURL = picture("junk.png");
    EXPECT_EQ(junk->Image(), nullptr);
    auto missing = entryWithNotes("x");
    missing->ImageURL = picture("none.png");
    EXPECT_EQ(missing->Image(), nullptr);
    auto bad = entryWithNotes("x");
    // An address that isn't for the web gives no picture and no exception, unlike a bad address in
    // the notes, which fails the entry.
    bad->ImageURL = "file:///etc/passwd";
    EXPECT_EQ(bad->Image(), nullptr);
    // Of the four entries, the junk and the missing picture reach the host; the blank and the file
    // address send it nothing.
    EXPECT_TRUE(waitFor([&] { return requestsTo("/upgrade/sorbane/v1/pictures/.*") == 2; }));
    EventLoop::quiet();
    EXPECT_EQ(imageEvents, 0);
    EXPECT_EQ(junk->Image(), nullptr); // asked again: fetched again
    EXPECT_TRUE(waitFor([&] { return host().served("pictures", "junk.png") == 2; }));
}

TEST_F(NotesTest, ReadingThePictureTwiceBeforeItArrivesFetchesOnceMore) {
    host().addPicture("p.png", png(10, 10));
    auto u = entryWithNotes("x");
    u->ImageURL = picture("p.png");
    EXPECT_EQ(u->Image(), nullptr);
    EXPECT_EQ(u->Image(), nullptr); // no event loop in between: the first cannot have arrived
    EXPECT_TRUE(waitFor([&] { return imageEvents == 1; }));
    // Waits beyond the first event, so that a second one from the abandoned fetch would be
    // counted.
    EventLoop::quiet();
    EXPECT_EQ(imageEvents, 1); // the first fetch was abandoned (maybe before it was even sent)
}

TEST_F(NotesTest, AnEntryDroppedDuringItsFetchesHearsNothing) {
    host().addNotes("n.html", "n");
    host().addPicture("p.png", png(10, 10));
    // The pattern covers notes and pictures alike, so neither answer can arrive before the entry
    // is gone.
    const int held = service().hold("/upgrade/sorbane/v1/.*");
    {
        // The entry is destroyed at the end of this block with both fetches under way. The
        // counters belong to the fixture and live on, so a stray event would show up as a count.
        auto u = entryWithNotes(page("n.html") + "\nx");
        u->ImageURL = picture("p.png");
        u->Image();
    }
    // Whatever of them reached the server is answered only now.
    service().release(held);
    EventLoop::quiet();
    EXPECT_EQ(noteEvents, 0);
    EXPECT_EQ(imageEvents, 0);
}
