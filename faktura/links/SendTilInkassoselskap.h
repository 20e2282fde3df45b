#pragma once
// Information about handing unpaid claims to the two collection agencies the maker has
// agreements with, with a ready e-mail to each. Reads and writes no data.
#include <QDialog>
#include <QString>
#include <memory>

#include "platform/ui/window.h"

namespace Ui {
class TfrmSendTilInkassoselskap;
}

// A mail link to an agency with the subject and body filled in, percent-encoded.
QString InkassoMailLink(const QString& address);

class TfrmSendTilInkassoselskap : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  explicit TfrmSendTilInkassoselskap(QWidget* owner);
  ~TfrmSendTilInkassoselskap() override;

 private:
  void btnCloseClick();

  std::unique_ptr<Ui::TfrmSendTilInkassoselskap> ui;
};
