/*
 * Registers the compiled-in icon resources and sets the application's name and default font.
 */
#include "app/Application.h"

#include <QApplication>
#include <QFont>

// Q_INIT_RESOURCE must be used outside a namespace.
static void InitIconResources() {
  Q_INIT_RESOURCE(icons);
}

namespace tarvio::app {

void LoadResources() {
  // A function-local static is initialized only once, so repeated calls register the icons once.
  static const bool loaded = [] {
    InitIconResources();
    return true;
  }();
  (void)loaded;
}

void SetUpApplication(QApplication& app) {
  app.setApplicationName(kApplicationTitle);
  QFont::insertSubstitution("MS Sans Serif", "DejaVu Sans");
  QApplication::setFont(QFont("MS Sans Serif", 8));
}

}  // namespace tarvio::app
