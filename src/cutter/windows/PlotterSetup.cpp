#include "cutter/windows/PlotterSetup.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "cutter/DeviceListMerge.h"
#include "cutter/DeviceSources.h"
#include "cutter/SetupAnswer.h"
#include "cutter/USBdevice.h"
#include "cutter/windows/SetupPlotterDialog.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Listbox.h"
#include "prefs/Preferences.h"

namespace CutterUtilities {

void FormatListBoxDevices(Listbox* list, const QString& widths, const QString& filter) {
    if (!list)
        throw NilObjectException(QStringLiteral("no list box for the devices"));
    list->setDefaultRowHeight(29);
    const qsizetype pieces = widths.isEmpty() ? 0 : widths.split(u',').size();
    list->setColumnCount(static_cast<int>(std::max<qsizetype>(pieces - 1, 0)));
    list->setColumnWidths(widths);
    const bool all = Text::equalsCI(filter, QStringLiteral("all"));
    const bool supportedOnly = Text::equalsCI(filter, QStringLiteral("supported"));
    for (const auto& d : USBdevices) {
        if (!all && !(supportedOnly && d->supported))
            continue;
        list->AddRow(QString());
        const int row = list->LastAddedRowIndex();
        // The ids lie at or past the shown columns: kept with the row, read back by SelectDevice.
        list->setCellValueAt(row, 0, d->DeviceName);
        list->setCellValueAt(row, 1, d->Mfg);
        list->setCellValueAt(row, 2, d->VendorID);
        list->setCellValueAt(row, 3, d->ProductID);
        if (d->CUPS)
            list->setRowTagAt(row, d->QueName + u'|' + d->URI);
    }
    if (list->RowCount() >= 5)
        list->setHasVerticalScrollbar(true);
    list->Refresh(true);
}

QString SelectDevice(Listbox* list, int row) {
    if (row == -1)
        return QStringLiteral("cancel");
    if (!list)
        throw NilObjectException(QStringLiteral("no device list to read"));
    const QString name = list->CellValueAt(row, 0);
    const QVariant tag = list->RowTagAt(row);
    if (tag.isValid()) {
        CUPS = true;
        return name + u'|' + tag.toString() + u'|';
    }
    CUPS = false;
    return name + u'|' + QString::number(Cutter::idFromText(list->CellValueAt(row, 2))) + u'|' +
           QString::number(Cutter::idFromText(list->CellValueAt(row, 3)));
}

QString SetupPlotter(Listbox*, const QString& mode, const QString& answer) {
    Mac_GetInstalledDevices(false);
    if (Text::equalsCI(mode, QStringLiteral("PushButtonSelect")))
        return ProcessSetupAnswer(answer);

    const bool open = Text::equalsCI(mode, QStringLiteral("open"));
    auto panel = std::make_shared<SetupPlotterDialog>();
    DialogUtilities::Host(panel, [open, &panel](DialogContainer&) {
        Listbox& devices = panel->ListboxDevices();
        devices.RemoveAllRows();
        FormatListBoxDevices(&devices, QStringLiteral("50%,50%,0%,0%"),
                             open ? QStringLiteral("supported") : QStringLiteral("all"));
        if (!open)
            panel->PushButtonDetect().setVisible(false);
    });
    // The panel's own answer, also when the dialog was closed without one: a Control-click hosts another panel
    // in the meantime, so it is read from this one.
    return ProcessSetupAnswer(panel->DialogReturn);
}

} // namespace CutterUtilities

namespace Module1 {

void SetupPlotterMethod() {
    using namespace CutterUtilities;
    // The list this command hands over is never shown; the setup shows a panel of its own.
    SetupPlotterDialog unshown;
    Listbox& list = unshown.ListboxDevices();

    installed = true;
    QString answer = SetupPlotter(&list, QStringLiteral("open"), QString());
    if (Text::equalsCI(answer, QStringLiteral("cancel")))
        return;
    if (Text::equalsCI(answer, QStringLiteral("open"))) {
        installed = false;
        answer = SetupPlotter(&list, QStringLiteral("detect"), QString());
        if (Text::equalsCI(answer, QStringLiteral("cancel")))
            return;
    }
    if (CUPS) {
        // Also after a double-click has made the queue once. A dialog closed without an answer names no queue.
        const QStringList fields = answer.split(u'|');
        if (fields.size() >= 3)
            CUPS_AddCutter(fields[1], fields[2]);
    }
    // The preferences hold the new cutter before any rule is loaded.
    UTL_WritePrefs();
    UTL_CUT_SetCutterSettings();
    SetCutterSettings();
    installed = false;
}

} // namespace Module1
