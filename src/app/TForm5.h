#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TForm5;
}

namespace tarvio::app {

// The About box. One exists for the life of the main window; showing it
// again only brings it to the front.
class TForm5 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm5(QWidget* parent = nullptr);
  ~TForm5() override;

  Ui::TForm5& ui() { return *ui_; }

  void ShowModeless();
  void BitBtn1Click();

 private:
  std::unique_ptr<Ui::TForm5> ui_;
};

}  // namespace tarvio::app
