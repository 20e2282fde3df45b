#pragma once
// The update dialog: asks the maker's service for a newer Devared, downloads and starts its
// installer, and keeps the reminder settings. It ends through OK (1), Avbryt (3) or a started
// installer (kInstallerStarted), after which the program closes.
#include <QDialog>
#include <memory>

#include "faktura/links/UpdateProgramCheck.h"
#include "platform/data/connection.h"
#include "platform/ui/window.h"

namespace Ui {
class TfrmUpdateProgram;
}

class TfrmUpdateProgram : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  // db: the invoice database the reminder rows live in.
  TfrmUpdateProgram(QWidget* owner, data::Connection* db);
  ~TfrmUpdateProgram() override;

  void LoadSettings();
  void SaveSettings();

  // The rows as loaded; "today" may be pinned by tests.
  const UpdateSettings& settings() const { return settings_; }
  void setToday(const QDate& today) { today_ = today; }

 public slots:
  void reject() override;  // Esc: as Avbryt

 protected:
  void showEvent(QShowEvent* event) override;
  void firstShown() override;

 private:
  void FormShow();
  void btnCheckClick();
  void btnOkClick();
  void btnCancelClick();
  void chkRememberMeClick();
  void IdHTTP1WorkBegin(qint64 size);
  void IdHTTP1Work(qint64 received);
  void IdHTTP1WorkEnd();

  // Steps of the check: the service's question, then the download and start of the installer.
  bool askService(UpdateReply& reply);
  void downloadAndStart(const UpdateReply& reply);
  void showDays(int days);
  // The status sentence and advice; the download panel takes their place.
  void showStatus(bool visible);
  QDate today() const;

  std::unique_ptr<Ui::TfrmUpdateProgram> ui;
  data::Connection* db_;
  UpdateSettings settings_;
  bool loaded_ = false;
  QDate today_;
};
