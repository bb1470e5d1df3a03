#pragma once
// The scale prefix: a template's length and width corrections handed to the cutter itself. Every "IN;" of the
// job becomes "IN;" + an origin at 0,0 + point-factor scaling (SC type 2), an x factor along the roll for the
// length and a y factor across it for the width.
//
// WindowMain::SetScalePrefixPLT is a thin member over Cutting::SetScalePrefixPLT: it passes the current mode's
// two scale popup values (Advanced popups while Module1::Advanced is not 0, Simple popups otherwise).
#include <QString>

namespace Cutting {

// The factor as the prefix writes it: rounded to thousandths, plain decimal, no trailing zeros ("1.004",
// "0.995", "1").
QString scaleFactorText(double factor);

// The prefix for a template of this length and width (as its list row shows them) with the width correction
// scaleX and the length correction scaleY (scale values read as numbers). Cutters that scale the other way
// round (Roland GX) get the corrections negated. Empty when neither correction is set, and also when a factor
// it needs cannot be written (a zero size, or a factor that is not positive once rounded): then *fault says why.
QString scalePrefix(double length, double width, double scaleX, double scaleY, bool reversed, QString* fault = nullptr);

// Whether a cutter of this name takes the corrections the other way round: it names both "Roland" and "GX".
bool scalesReversed(const QString& deviceName);

// Rewrites CutterUtilities::pltData for a scaled template: every "IN;" (any letter case) is replaced by the
// prefix for the current cutter. The scale values are texts as the scale popups hold them (".25", "-.10", or
// empty for none). path is the template's, for the log only. With no correction the job is unchanged; with
// a correction that cannot be applied the job is unchanged too and the fault goes to the debug log, so no
// "inf" or "nan" ever reaches a cutter.
void SetScalePrefixPLT(const QString& path, double length, double width, const QString& scaleX, const QString& scaleY);

} // namespace Cutting
