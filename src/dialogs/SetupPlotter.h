#pragma once
namespace Module1 {
// Lets the user choose a connected cutter and makes it the current one. The device dialogs belong to the
// cutter area; until they exist the command shows nothing and leaves the current cutter as it is.
void SetupPlotterMethod();
} // namespace Module1
