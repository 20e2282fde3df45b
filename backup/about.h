#pragma once
// The about box: the program's version and where detection found each product.
#include <QDialog>

class QLabel;
class QPushButton;
class QFrame;

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* owner = nullptr);

  QFrame* Panel1 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* lblFaktura = nullptr;
  QLabel* lblPrisverk = nullptr;
  QLabel* lblPrisverk2 = nullptr;
  QLabel* lblTotal = nullptr;
  QPushButton* OKButton = nullptr;

 public slots:
  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;
};
