#pragma once

class QApplication;

namespace tarvio::app {

// The program's title: the caption of its plain message boxes.
inline constexpr const char* kApplicationTitle = "Tarvio";

// Sets the title and the window font, "MS Sans Serif" 8 point. Where that
// font is not installed (every system but Windows) DejaVu Sans stands in for
// it, a sans serif that every Linux desktop has.
void SetUpApplication(QApplication& app);

// Registers the pictures compiled into the program (a static library's
// resources are not registered by themselves). Safe to call more than once.
void LoadResources();

}  // namespace tarvio::app
