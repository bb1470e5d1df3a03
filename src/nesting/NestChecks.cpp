/*
 * Marks templates that overlap or cross the film's edges, moves a template in and out of edit
 * mode, and measures arrangements against the film. DetectOverlap sorts PLTO into three groups,
 * marks them through MutualOverlapping and cross tests, then rebuilds the list. EditTemplate and
 * SaveTemplate exchange pieces through PLTOC as plotter text. BorderCheck judges a candidate list
 * and, through CheckLength, lets the film length follow it.
 */
#include "nesting/NestState.h"

#include "geometry/TemplateGroup.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

#include <cmath>

namespace PLTUtilities {
namespace {

const TemplateRef& required(const TemplateRef& t) {
    if (!t)
        throw NilObjectException(QStringLiteral("The nest holds a missing template"));
    return t;
}

} // namespace

RefArray<TemplateRef> MutualOverlapping(const RefArray<TemplateRef>& list) {
    RefArray<TemplateRef> result;
    std::vector<TemplateRef> current = list.vec();
    // Each pass settles the front template and carries the others, with any new marks, into the
    // next pass, so a pair is tested once: three templates take 2 + 1 + 0 tests.
    while (!current.empty()) {
        TemplateRef h = required(current.front());
        std::vector<TemplateRef> rest;
        rest.reserve(current.size());
        for (std::size_t i = 0; i < current.size(); ++i) {
            TemplateRef p = required(current[i]);
            if (i == 0)
                continue; // h itself
            if (h->Overlapping(p)) {
                h = h->OverlapTemplate(true);
                p = p->OverlapTemplate(true);
            }
            rest.push_back(p);
        }
        // A template marked in an earlier pass skips this step, since a negative boundary result
        // would wipe its overlap mark.
        if (!h->Overlapped)
            h = h->OverlapTemplate(h->BoundaryCheck());
        result.append(h);
        current = std::move(rest);
    }
    return result;
}

void DetectOverlap() {
    RefArray<TemplateRef> selected, marked;
    std::vector<TemplateRef> rest;
    for (const TemplateRef& t : PLTO) {
        required(t);
        // Old marks are cleared before testing, so one that no longer applies disappears; a
        // template both selected and marked counts as selected.
        if (t->Selected)
            selected.append(t->OverlapTemplate(false));
        else if (t->Overlapped)
            marked.append(t->OverlapTemplate(false));
        else
            rest.push_back(t);
    }
    std::vector<TemplateRef> m = MutualOverlapping(marked).vec();
    const std::vector<TemplateRef> s = MutualOverlapping(selected).vec();

    // Selected against marked, then against the rest.
    std::vector<TemplateRef> s2;
    for (const TemplateRef& t : s) {
        // Starts from the mark MutualOverlapping gave, so an overlap within the selection survives
        // when nothing in m is touched.
        bool f = t->Overlapped;
        for (TemplateRef& other : m) {
            if (t->Overlapping(other)) {
                other = other->OverlapTemplate(true);
                f = true;
            }
        }
        s2.push_back(t->OverlapTemplate(f));
    }
    std::vector<TemplateRef> s3;
    for (const TemplateRef& t : s2) {
        bool f = t->Overlapped;
        for (TemplateRef& other : rest) {
            if (t->Overlapping(other)) {
                other = other->OverlapTemplate(true);
                f = true;
            }
        }
        s3.push_back(t->OverlapTemplate(f));
    }

    // WidthBoundary already lacks one roller width, and a second comes off here: 60 inches give
    // 60452, then 59944. A bottom edge at exactly 59944 gets no margin mark.
    const qint64 margin = WidthBoundary - PinchRollerWidth;
    // Emptied only after the missing-template checks, so an exception from one of them leaves the
    // old nest whole.
    PLTO.clear();
    const auto place = [&](const TemplateRef& t, bool outline) {
        if (t->Top + t->Height > margin)
            t->Overlapped = true; // the far-margin mark is made on the template itself
        t->Draw(DrawingScale);
        if (outline)
            t->HasOutline();
        PLTO.append(t);
    };
    for (const TemplateRef& t : s3)
        place(t, true);
    for (const TemplateRef& t : m)
        place(t, true);
    for (const TemplateRef& t : rest)
        place(t, false);
    RefreshCutButton();
}

void EditTemplate(const TemplateRef& t) {
    required(t);
    const auto group = ReadPLTData(t->ToPLT(), false);
    RefArray<TemplateRef> pieces;
    if (group) {
        for (const TemplateRef& piece : group->Templates) {
            auto p = piece->SelectTemplate(false)->SelectEditing(true);
            p->Draw(DrawingScale);
            p->HasOutline();
            pieces.append(p);
        }
    }
    // Without a group this empties PLTOC, which means edit mode is off; t is not taken out of PLTO
    // here.
    PLTOC = pieces;
}

void SaveTemplate() {
    QString text;
    // The pieces go into one text so that the reader sees their paths together and can join them.
    for (const TemplateRef& piece : PLTOC)
        text += required(piece)->ToPLT();
    const auto group = ReadPLTData(text, true);
    if (group) {
        for (const TemplateRef& joined : group->Templates) {
            auto t = joined->SelectEditing(false);
            t->Draw(DrawingScale);
            PLTO.append(t);
        }
    }
    PLTOC.clear();
}

bool BorderCheck(const RefArray<TemplateRef>& list) {
    qint64 right = -CutPoint::Limit;
    for (const TemplateRef& t : list) {
        required(t);
        // Coordinates are whole units, so an edge at exactly 121920 still passes.
        if (t->Top < 0 || t->Left < 0 || t->Top + t->Height >= MaxFilmWidth + 1)
            return false;
        right = qMax(right, t->Left + t->Width);
    }
    if (PLTOC.empty() && static_cast<double>(right) != LengthBoundary && !PLTO.empty())
        CheckLength(static_cast<double>(right));
    for (const TemplateRef& t : list)
        if (t->Selected && t->BoundaryCheck())
            return false;
    return true;
}

void CheckLength(double length) {
    LengthBoundary = length;
    // Inches rounded up to the next tenth; kept within what the field can show.
    const double inches = std::ceil(qBound(-1e9, length, 1e9) / double(UnitM) * 10.0) / 10.0;
    // A length of 10000 is 9.84 inches and shows as 9.9. Without a main window the text is read
    // back, leaving LengthBoundary at 10058.4.
    SetFilmLengthText(Text::format(inches, QStringLiteral("###.0;\\z\\e\\r\\o\\")));
}

TemplateRef MaxDimensions(const RefArray<TemplateRef>& list) {
    if (!EmptyTemplate)
        throw NilObjectException(QStringLiteral("The nest is not open"));
    // The result is the shared template itself, so the next call overwrites it; copy the box to
    // keep it.
    const TemplateRef& r = EmptyTemplate;
    if (list.empty()) {
        r->Left = r->Top = r->Width = r->Height = 0;
        return r;
    }
    qint64 minLeft = CutPoint::Limit, minTop = CutPoint::Limit;
    qint64 maxRight = -CutPoint::Limit, maxBottom = -CutPoint::Limit;
    for (const TemplateRef& t : list) {
        required(t);
        minLeft = qMin(minLeft, t->Left);
        minTop = qMin(minTop, t->Top);
        maxRight = qMax(maxRight, t->Left + t->Width);
        maxBottom = qMax(maxBottom, t->Top + t->Height);
    }
    r->Left = minLeft;
    r->Top = minTop;
    r->Width = maxRight - minLeft;
    r->Height = maxBottom - minTop;
    return r;
}

} // namespace PLTUtilities
