#pragma once
// The virtual PDF printer "Grenvik Tavlund PDF Printer". It is steered through current-user
// registry values under "\SOFTWARE\Grenvik Tavlund PDF Printer\":
//   "OutputFile"   the PDF to write;
//   "BypassSaveAs" "1": write it without asking, otherwise a save dialog asks for the file (a
//                  job that continues the output before it goes into that output's file, and
//                  a cancelled dialog drops the job: JobDropped);
//   "CombinePDFs"  not 0: the jobs of one output go into one file.
// One output is the jobs printed to the same "OutputFile" while nothing rewrote the user's
// registry and nothing touched the file between them: the print commands set the values, print
// their jobs and reset the values, so a new command always starts a new file.
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "platform/report/sinks.h"

namespace report {

inline constexpr char kPdfPrinterName[] = "Grenvik Tavlund PDF Printer";
inline constexpr char kPdfPrinterKey[] = "\\SOFTWARE\\Grenvik Tavlund PDF Printer\\";

class PdfPrinter : public OutputSink {
 public:
  QString name() const override { return QString::fromLatin1(kPdfPrinterName); }
  // One copy of every job goes to the file: a PDF holds the document, not the paper.
  void print(const Document& document, const JobOptions& options) override;

  // The file the latest job went to ("" when none was written).
  QString lastOutput() const { return last_ ? last_->path : QString(); }

 private:
  // A file as one version of it: every save makes a new file (new inode, times, size).
  struct Stamp {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;
    bool exists = false;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stampOf(const QString& path);

  struct Output {
    QString path;
    QList<Document> documents;
    Stamp file;  // the PDF as this printer left it
    Stamp hive;  // the user's registry as it was after the job
  };
  std::optional<Output> last_;
};

}  // namespace report
