/*
 * Writes each report job to a PDF file, chosen either from the user's registry settings or through
 * a save dialog. A job either starts a new output or joins the one remembered in last_; joining
 * rewrites the whole output, all its documents, to the same path. Stamps from stat of the PDF and
 * of the registry hive, taken after each write, let the next job see whether anything else touched
 * them in between.
 */
#include "platform/report/pdfprinter.h"

#include <sys/stat.h>
#include <QFile>

#include "platform/machine/registry.h"
#include "platform/ui/dialogs.h"

namespace report {

// A path that cannot be stat'ed gives an empty stamp with exists false. Times become seconds times
// 10^9 plus nanoseconds.
PdfPrinter::Stamp PdfPrinter::stampOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return Stamp{};
  const auto ns = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return Stamp{std::uint64_t(st.st_ino), std::int64_t(st.st_size), ns(st.st_mtim), ns(st.st_ctim), true};
}

void PdfPrinter::print(const Document& document, const JobOptions& options) {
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
      // A registry value that cannot be read turns into a ReportError naming this printer.
      throw ReportError(QStringLiteral("%1 har ugyldige innstillinger i registeret: %2")
                            .arg(name(), QString::fromStdString(e.what())));
    }
  }

  QString path = outputFile.trimmed();
  // The dialog is skipped only when OutputFile is not blank and BypassSaveAs trims to exactly "1".
  const bool fromRegistry = !path.isEmpty() && bypass.trimmed() == QStringLiteral("1");
  // The user chose the file for the first job of this output; the rest follow it there.
  const bool continues = !fromRegistry && options.continuesOutput && last_ && stampOf(last_->path) == last_->file;
  if (continues) {
    path = last_->path;
  } else if (!fromRegistry) {
    ui::FileDialogSpec request;
    request.title = QStringLiteral("Lagre PDF-fil");
    // The dialog proposes the registry path. Without one it proposes the document title plus
    // ".pdf", or a fixed name when the title is empty.
    request.fileName = path.isEmpty() ? (document.title.isEmpty() ? QStringLiteral("Dokument") : document.title) +
                                            QStringLiteral(".pdf")
                                      : path;
    request.filter = QStringLiteral("PDF-filer (*.pdf)|*.pdf");
    request.defaultExt = QStringLiteral("pdf");
    const auto chosen = ui::dialogs().saveFile(request);
    // Cancelling, or choosing a blank name, forgets the current output before the job is dropped.
    if (!chosen || chosen->fileName.trimmed().isEmpty()) {
      last_.reset();
      throw JobDropped();
    }
    path = chosen->fileName;
  }

  // A registry path joins the last output only when combining is on, the path is the same, and
  // neither the PDF nor the hive has changed since the last write.
  const bool joins = continues || (fromRegistry && combine != 0 && last_ && last_->path == path &&
                                   stampOf(path) == last_->file && stampOf(hiveFile) == last_->hive);
  Output output;
  if (joins) output = std::move(*last_);
  // last_ is cleared before the write, so a write that throws leaves no output for the next job to
  // join.
  last_.reset();
  output.path = path;
  output.documents.append(document);

  QList<const Document*> all;
  for (const Document& d : output.documents) all.append(&d);
  // The file takes its title from the output's first document.
  writePdf(path, all, output.documents.front().title);

  // Stamps are taken after the write, so the next job compares against this printer's own result.
  output.file = stampOf(path);
  output.hive = stampOf(hiveFile);
  last_ = std::move(output);
}

}  // namespace report
