#pragma once
// The program's sixteen pictures (toolbar icons, list-cell icons, button faces, logos), each reached by a
// function of its own name. A picture is loaded from the program's resources the first time it is asked for
// and held for the rest of the run, so the paint handlers that ask for it at every repaint load it once and
// always get the same picture. A picture that cannot be loaded gives a null image and is sought again at the
// next request.
//
// Each picture has the size in points at which the windows draw it (40 x 40 toolbar icons, 30 x 30 buttons,
// 26 x 26 cell icons, 348 x 57 and 520 x 85 logos) and twice as many pixels (devicePixelRatio 2), so it stays
// sharp on dense screens. The drawings are src/dialogs/pictures/*.svg; scripts/render-pictures makes the PNG
// files from them, and the build packs those into the program as the pixels the windows draw (premultiplied
// ARGB), so that loading one is a copy, not a decode. Tests load their own pictures through the seams
// (platform/Seams.h: picture).
#include <QImage>
#include <QString>
#include <QStringList>

namespace Pictures {

QImage calibrate();
QImage cut_list();
QImage cut_list_blue();
QImage nest_icon();
QImage nest_icon_blue();
QImage UpdateIcon();
QImage update_green();
QImage WindowMainLogo();
QImage add_template();
QImage cut_template();
QImage cut_all();
QImage delete_cut_list();
QImage remove_template();
QImage Cut_Nest_Green();
QImage Cut_Nest_Red();
QImage WindowAboutLogo();

// The picture of that name, as the functions above give it; null for a name that is none of the sixteen.
QImage named(const QString& name);
// The sixteen names.
const QStringList& names();

} // namespace Pictures
