#include "platform/report/pdfprinter.h"

#include <QFileInfo>

#include "platform/machine/registry.h"
#include "platform/ui/dialogs.h"

namespace report {

PdfPrinter::Stamp PdfPrinter::stampOf(const QString& path) {
  Stamp s;
  std::error_code ec;
  const std::filesystem::path p(path.toStdString());
  s.time = std::filesystem::last_write_time(p, ec);
  if (ec) return Stamp{};
  s.size = std::filesystem::file_size(p, ec);
  if (ec) return Stamp{};
  s.exists = true;
  return s;
}

void PdfPrinter::print(const Document& document, const JobOptions&) {
  const QString hiveFile = machine::RegistryHive::fileFor(machine::RootKey::CurrentUser);

  QString outputFile, bypass;
  int combine = 0;
  machine::RegistryKey reg(machine::RootKey::CurrentUser);
  if (reg.openKeyReadOnly(QString::fromLatin1(kPdfPrinterKey))) {
    try {
      outputFile = reg.readString(QStringLiteral("OutputFile"));
      bypass = reg.readString(QStringLiteral("BypassSaveAs"));
      if (reg.valueExists(QStringLiteral("CombinePDFs"))) combine = reg.readInteger(QStringLiteral("CombinePDFs"));
    } catch (const machine::RegistryError& e) {
      throw ReportError(QStringLiteral("%1 har ugyldige innstillinger i registeret: %2")
                            .arg(name(), QString::fromStdString(e.what())));
    }
  }

  QString path = outputFile.trimmed();
  const bool fromRegistry = !path.isEmpty() && bypass.trimmed() == QStringLiteral("1");
  if (!fromRegistry) {
    ui::FileDialogSpec spec;
    spec.title = QStringLiteral("Lagre PDF-fil");
    spec.fileName = path.isEmpty() ? (document.title.isEmpty() ? QStringLiteral("Dokument") : document.title) +
                                         QStringLiteral(".pdf")
                                   : path;
    spec.filter = QStringLiteral("PDF-filer (*.pdf)|*.pdf");
    spec.defaultExt = QStringLiteral("pdf");
    const auto chosen = ui::dialogs().saveFile(spec);
    if (!chosen || chosen->fileName.trimmed().isEmpty()) return;  // the user dropped the job
    path = chosen->fileName;
  }

  const bool joins = fromRegistry && combine != 0 && last_ && last_->path == path &&
                     stampOf(path) == last_->file && stampOf(hiveFile) == last_->hive;
  Output output;
  if (joins) output = std::move(*last_);
  last_.reset();
  output.path = path;
  output.documents.append(document);

  QList<const Document*> all;
  for (const Document& d : output.documents) all.append(&d);
  writePdf(path, all, output.documents.front().title);

  output.file = stampOf(path);
  output.hive = stampOf(hiveFile);
  last_ = std::move(output);
}

}  // namespace report
