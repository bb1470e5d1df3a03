#pragma once
// The application state several subsystems share. Plain module variables: any code on the main thread may
// read or assign them; only SendAccess is touched by the send thread. Module1's functions live with the
// subsystems that use them (declared in their own headers, in namespace Module1).
#include "data/Scale.h"

#include <QDateTime>
#include <QImage>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace Rore {
class UpdateChecker;
}

// The elements of Module1::currentValue: the vehicle chosen, one level of the chooser each. The list has six
// elements once App has opened; the last two are unused.
namespace VehicleLevel {
enum : int {
    FilmType = 0, // "Tint", "Shield", "Universal"...
    Year = 1,
    Make = 2,
    Model = 3, // the model's ID, not its name
    Count = 6, // elements of the list
};
} // namespace VehicleLevel

namespace Module1 {

inline int Advanced = 0;         // 0 Simple, 1 Advanced
inline QString BottomBannerText; // footer banner text while nesting is on
inline QString buildPointer;     // name of the control whose rows code is changing
inline std::optional<QDateTime> CalibrationCheck;
inline QString currentPath;      // path of the template row clicked last
inline QStringList currentValue; // the vehicle chosen, by VehicleLevel (six elements after App's Open)
inline QString cutterMfg;
inline QString cutterModel;
inline QString Eula; // "Accepted", "Declined" or empty
inline std::optional<QDateTime> FilterCheck;
inline bool IsOnline = false;
inline QString listboxselected; // "ListboxTemplates" or "LIstboxCutQ"
inline QString ModelIDSelected; // the model ID whose templates were listed last
inline QImage previewimage;     // null when none
inline std::vector<Scale> ScaledPaths;
inline std::shared_ptr<QSemaphore> SendAccess;
inline QString setting; // "Simple" or "Advanced"
inline std::shared_ptr<Rore::UpdateChecker> updater;
inline bool Updating = false;
inline std::optional<QDateTime> UpgradeCheck;

// Returns every property to its initial value (the program does this once, before anything else runs).
void resetState();

} // namespace Module1
