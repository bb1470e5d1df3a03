// One template's cut exchange with the template service: thin members over the cutting logic, which takes the
// current mode's scale popups from here.
#include "mainwindow/WindowMain.h"

#include "cutting/CutExchange.h"
#include "cutting/CutRecord.h"
#include "data/Module1.h"

QStringList WindowMain::BuildCutData(const QString& path, const QString& description, const QString& length,
                                     const QString& width) {
    PopupMenu& x = Module1::Advanced != 0 ? AdvancedPopupMenuScaleX() : SimplePopupMenuScaleX();
    PopupMenu& y = Module1::Advanced != 0 ? AdvancedPopupMenuScaleY() : SimplePopupMenuScaleY();
    return Cutting::BuildCutData(path, description, length, width, x.SelectedRowValue(), y.SelectedRowValue());
}

QString WindowMain::getTemplatePLTRESTNew(const QString& path, const QString& cutRecord) {
    return Cutting::getTemplatePLTRESTNew(path, cutRecord);
}

bool WindowMain::ParseCutData(const QString& findAnswer) {
    return Cutting::ParseCutData(findAnswer);
}
