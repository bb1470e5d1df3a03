#include "platform/widgets/HTMLViewer.h"

#include "platform/BoundedHtml.h"

#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The marker put in front of the address of a link that asks for a new window. Qt's document keeps a link's
// address but not its target, so the target is carried in the address itself.
const QString kNewWindow = QStringLiteral("x-sorbane-new-window:");

// The value of an attribute in a tag's text and where it stands; nullopt when the tag has none.
struct Attribute {
    QString value;
    qsizetype start;
};
std::optional<Attribute> attribute(const QString& tag, const QString& name) {
    const QRegularExpression rx(QStringLiteral(R"rx(\s%1\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))rx").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = rx.match(tag);
    for (int group = 1; m.hasMatch() && group <= 3; ++group) {
        if (m.capturedStart(group) >= 0)
            return Attribute{m.captured(group), m.capturedStart(group)};
    }
    return std::nullopt;
}

bool opensNewWindow(const QString& target) {
    const QString t = target.trimmed().toLower();
    return !t.isEmpty() && t != u"_self" && t != u"_parent" && t != u"_top";
}

// The page with the address of every link that asks for a new window marked.
QString markNewWindowLinks(const QString& source) {
    static const QRegularExpression anchor(QStringLiteral(R"(<a\s[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype done = 0;
    auto it = anchor.globalMatch(source);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString tag = m.captured(0);
        const std::optional<Attribute> href = attribute(tag, QStringLiteral("href"));
        const std::optional<Attribute> target = attribute(tag, QStringLiteral("target"));
        if (href && target && opensNewWindow(target->value))
            tag.insert(href->start, kNewWindow);
        out += QStringView(source).mid(done, m.capturedStart(0) - done);
        out += tag;
        done = m.capturedEnd(0);
    }
    out += QStringView(source).mid(done);
    return out;
}

// Whether a face of the font, or of those the system has for what it lacks, has the character. The faces are asked
// once for each character of a page (they are looked through for one that has it).
BoundedHtml::HasFace facesOf(const QFont& font) {
    struct Known {
        explicit Known(const QFont& font) : metrics(font) {}
        QFontMetrics metrics;
        std::vector<signed char> plane = std::vector<signed char>(0x10000, -1); // the first plane's: -1 not asked
        QHash<char32_t, bool> others;
    };
    auto known = std::make_shared<Known>(font);
    return [known](char32_t c) {
        if (c < 0x10000) {
            signed char& answer = known->plane[c];
            if (answer < 0)
                answer = known->metrics.inFontUcs4(c) ? 1 : 0;
            return answer == 1;
        }
        auto it = known->others.constFind(c);
        if (it == known->others.constEnd())
            it = known->others.insert(c, known->metrics.inFontUcs4(c));
        return *it;
    };
}

} // namespace

HTMLViewer::HTMLViewer(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { linkActivated(url); });
}

const ControlProperties& HTMLViewer::classProperties() {
    static const ControlProperties table = [] {
        ControlProperties t = Control::classProperties();
        // One engine here, whichever the form names.
        t.add<HTMLViewer>("Renderer", [](HTMLViewer&, const QVariant&) {});
        return t;
    }();
    return table;
}

QVariant HTMLViewer::loadResource(int type, const QUrl&) {
    // An empty resource, not a missing one: for a missing one the document would read local files itself.
    if (type == QTextDocument::ImageResource) {
        QImage nothing(1, 1, QImage::Format_ARGB32);
        nothing.fill(Qt::transparent);
        return nothing;
    }
    if (type == QTextDocument::StyleSheetResource)
        return QString(QLatin1String(""));
    return QByteArray("");
}

bool HTMLViewer::refused(const QString& url) {
    return CancelLoad && CancelLoad(*this, url);
}

void HTMLViewer::LoadPage(const QString& source, const QString&) {
    if (refused(QStringLiteral("about:blank")))
        return;
    source_ = source;
    // A page from outside must not be able to overflow the document's stack or hold the program for minutes, nor
    // have the faces looked through for each character none has, at every layout.
    setHtml(markNewWindowLinks(BoundedHtml::bounded(source, {}, facesOf(document()->defaultFont()))));
}

void HTMLViewer::linkActivated(const QUrl& url) {
    QString address = url.toString();
    if (address.startsWith(kNewWindow)) {
        FollowLink(address.mid(kNewWindow.size()), true);
        return;
    }
    if (address.startsWith(u'#')) {
        scrollToAnchor(address.mid(1));
        return;
    }
    FollowLink(address, false);
}

void HTMLViewer::FollowLink(const QString& url, bool newWindow) {
    if (newWindow) {
        HTMLViewer* other = NewWindow ? NewWindow(*this) : nullptr;
        if (other)
            other->FollowLink(url, false);
        return;
    }
    if (refused(url))
        return;
    // Pages come only as text from the program: an address is never fetched here.
    if (Error)
        Error(*this, kErrorNotLoaded, QStringLiteral("The viewer does not load addresses"));
}

QList<QPair<QString, bool>> HTMLViewer::Links() const {
    QList<QPair<QString, bool>> links;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isAnchor() || f.anchorHref().isEmpty())
                continue;
            QString href = f.anchorHref();
            const bool marked = href.startsWith(kNewWindow);
            if (marked)
                href = href.mid(kNewWindow.size());
            if (links.isEmpty() || links.back().first != href || links.back().second != marked)
                links.push_back({href, marked});
        }
    }
    return links;
}
