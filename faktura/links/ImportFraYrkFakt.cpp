/*
 * Imports customers and products from Yrkesbua's source file into the invoice database, as the two
 * check boxes choose. The source file's path is derived from the program-files folder read from
 * the registry. btnOkClick checks that the file exists, opens it and runs the checked imports on
 * db_.
 */
#include "faktura/links/ImportFraYrkFakt.h"

#include <QFileInfo>
#include <QPushButton>
#include <optional>

#include "faktura/links/YrkesbuaImport.h"
#include "faktura/links/ui_ImportFraYrkFakt.h"
#include "platform/machine/registry.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/wait_cursor.h"

TfrmImportFraYrkFakt::TfrmImportFraYrkFakt(QWidget* owner, data::Connection* db)
    : Window(owner), ui(std::make_unique<Ui::TfrmImportFraYrkFakt>()), db_(db) {
  ui->setupUi(this);
  handle(
      ui->btnOk, &QPushButton::clicked, "btnOkClick", [this] { btnOkClick(); }, ui::Standard);
  handle(
      ui->btnLukk, &QPushButton::clicked, "btnLukkClick", [this] { close(); }, ui::Standard);
}

TfrmImportFraYrkFakt::~TfrmImportFraYrkFakt() = default;

QCheckBox* TfrmImportFraYrkFakt::chkKunder() const { return ui->chkKunder; }
QCheckBox* TfrmImportFraYrkFakt::chkVarer() const { return ui->chkVarer; }

QString TfrmImportFraYrkFakt::GetProgramFilesFolder() {
  try {
    machine::RegistryKey reg(machine::RootKey::LocalMachine);
    // A key that cannot be opened or a missing value gives ""; a registry exception is shown and
    // also gives "".
    if (!reg.openKeyReadOnly(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"))) return {};
    return reg.valueExists(QStringLiteral("ProgramFilesDir")) ? reg.readString(QStringLiteral("ProgramFilesDir"))
                                                              : QString();
  } catch (const std::exception& e) {
    ui::dialogs().message(QStringLiteral("GetProgramFilesFolder ") + QString::fromUtf8(e.what()));
    return {};
  }
}

void TfrmImportFraYrkFakt::btnOkClick() {
  const QString file = yrkesbua::Kildefil(GetProgramFilesFolder());
  // An empty path and a path that is not a regular file both get the not-found message.
  if (file.isEmpty() || !QFileInfo(file).isFile()) {
    ui::dialogs().message(yrkesbua::kIkkeFunnet);
    return;
  }
  // Reading the source waits on the reader of Access files. A source that cannot be opened
  // reaches the standard error dialog.
  std::optional<ui::WaitCursor> wait(std::in_place);
  yrkesbua::Kilde kilde(file);
  try {
    // Customers go first; an exception there skips the products.
    if (ui->chkKunder->isChecked()) yrkesbua::ImporterKunder(kilde, *db_);
    if (ui->chkVarer->isChecked()) yrkesbua::ImporterVarer(kilde, *db_);
  } catch (const std::exception& e) {
    wait.reset();
    ui::dialogs().message(handlerPrefix(QStringLiteral("btnOkClick")) + QString::fromUtf8(e.what()) + u' ');
  }
  wait.reset();
  ui::dialogs().message(yrkesbua::kFerdig);
}
