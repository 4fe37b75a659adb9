// The program-wide hooks through which the engine reaches dialogs, devices
// and windows, installed once at start-up beside the engine's parts, so that
// the program and a window test get the same wiring from one call. The hooks
// that act on one main window are installed with that window.
#pragma once

namespace kav {

void InstallUiParts();

} // namespace kav
