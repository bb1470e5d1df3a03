#pragma once
// The cut record a Simple-mode cut of the sample F-150's "Windshield Strip" (Tint, 2019, Ford) leaves at the
// stand-in's Data API: its "fieldData", for comparing with what the service stored.
#include "cutting/CutRecord.h"
#include "data/Module1.h"
#include "platform/Json.h"

inline Json sampleWindshieldCutRecord(const QString& date, const QString& scaleX = {}, const QString& scaleY = {}) {
    Cutting::CutRecordFields f;
    f.Path = QStringLiteral("FF150_T_Windshield");
    f.Date = date;
    f.Template = QStringLiteral("Windshield Strip");
    f.Length = QStringLiteral("58.0");
    f.Width = QStringLiteral("6.0");
    f.Scale_X = scaleX;
    f.Scale_Y = scaleY;
    f.f1 = QStringLiteral("Simple");
    f.MainFile_Version = Cutting::cutRecordVersion();
    f.Extfile1_Version = QStringLiteral("0.008");
    f.Type = QStringLiteral("Tint");
    f.Year = QStringLiteral("2019");
    f.Make = QStringLiteral("Ford");
    f.Model = QStringLiteral("FF150");
    return Cutting::cutRecordJson(f)["fieldData"];
}

// The sample F-150 chosen in the vehicle popups (Tint, 2019, Ford, FF150), as they leave Module1::currentValue.
inline void chooseSampleVehicle() {
    Module1::currentValue = {QStringLiteral("Tint"),
                             QStringLiteral("2019"),
                             QStringLiteral("Ford"),
                             QStringLiteral("FF150"),
                             QString(),
                             QString()};
}
