/*
 * Builds the About box as a fixed-size, non-modal dialog whose only button hides it instead of
 * destroying it, so ShowModeless can show the same instance again and again. Each show raises and
 * activates it, and a box that was hidden is first centred on the primary screen.
 */
#include "app/TForm5.h"

#include "app/Application.h"
#include "ui_TForm5.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace tarvio::app {

TForm5::TForm5(QWidget* parent)
    : QDialog(parent,
              // A title bar without buttons: the box closes with its "OK".
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TForm5>()) {
  LoadResources();
  ui_->setupUi(this);
  // Locks the box at the size setupUi gave the form.
  setFixedSize(size());
  setModal(false);
  connect(ui_->BitBtn1, &QPushButton::clicked, this, &TForm5::BitBtn1Click);
}

TForm5::~TForm5() = default;

void TForm5::ShowModeless() {
  // Only a hidden box is centred, so one the user has moved stays where it is.
  if (!isVisible()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      move(
          QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry())
              .topLeft());
    }
  }
  show();
  raise();
  activateWindow();
}

void TForm5::BitBtn1Click() {
  hide();
}

}  // namespace tarvio::app
