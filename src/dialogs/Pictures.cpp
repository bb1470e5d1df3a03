#include "dialogs/Pictures.h"

#include "platform/ModuleState.h"
#include "platform/Seams.h"

#include <QHash>

namespace Pictures {
namespace {

const QStringList kNames = {
    QStringLiteral("calibrate"),       QStringLiteral("cut_list"),       QStringLiteral("cut_list_blue"),
    QStringLiteral("nest_icon"),       QStringLiteral("nest_icon_blue"), QStringLiteral("UpdateIcon"),
    QStringLiteral("update_green"),    QStringLiteral("WindowMainLogo"), QStringLiteral("add_template"),
    QStringLiteral("cut_template"),    QStringLiteral("cut_all"),        QStringLiteral("delete_cut_list"),
    QStringLiteral("remove_template"), QStringLiteral("Cut_Nest_Green"), QStringLiteral("Cut_Nest_Red"),
    QStringLiteral("WindowAboutLogo"),
};

QImage fromResources(const QString& name) {
    QImage picture(QStringLiteral(":/pictures/%1@2x.png").arg(name));
    if (!picture.isNull())
        picture.setDevicePixelRatio(2);
    return picture;
}

// One entry per picture for the whole program; a null image is never held as the answer.
QHash<QString, QImage> g_held;

const bool registered = (ModuleState::registerReset([] { g_held.clear(); }), true);

QImage held(const QString& name) {
    const auto it = g_held.constFind(name);
    if (it != g_held.constEnd())
        return *it;
    const auto& load = Seams::active().picture;
    QImage picture = load ? load(name) : fromResources(name);
    if (!picture.isNull())
        g_held.insert(name, picture);
    return picture;
}

} // namespace

QImage named(const QString& name) {
    return kNames.contains(name) ? held(name) : QImage();
}

const QStringList& names() {
    return kNames;
}

QImage calibrate() {
    return held(QStringLiteral("calibrate"));
}
QImage cut_list() {
    return held(QStringLiteral("cut_list"));
}
QImage cut_list_blue() {
    return held(QStringLiteral("cut_list_blue"));
}
QImage nest_icon() {
    return held(QStringLiteral("nest_icon"));
}
QImage nest_icon_blue() {
    return held(QStringLiteral("nest_icon_blue"));
}
QImage UpdateIcon() {
    return held(QStringLiteral("UpdateIcon"));
}
QImage update_green() {
    return held(QStringLiteral("update_green"));
}
QImage WindowMainLogo() {
    return held(QStringLiteral("WindowMainLogo"));
}
QImage add_template() {
    return held(QStringLiteral("add_template"));
}
QImage cut_template() {
    return held(QStringLiteral("cut_template"));
}
QImage cut_all() {
    return held(QStringLiteral("cut_all"));
}
QImage delete_cut_list() {
    return held(QStringLiteral("delete_cut_list"));
}
QImage remove_template() {
    return held(QStringLiteral("remove_template"));
}
QImage Cut_Nest_Green() {
    return held(QStringLiteral("Cut_Nest_Green"));
}
QImage Cut_Nest_Red() {
    return held(QStringLiteral("Cut_Nest_Red"));
}
QImage WindowAboutLogo() {
    return held(QStringLiteral("WindowAboutLogo"));
}

} // namespace Pictures
