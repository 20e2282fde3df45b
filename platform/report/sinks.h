#pragma once
// Where laid-out reports go: one interface for real printers, PDF files and the recording used by
// tests. The printer list holds such outputs.
#include <QList>
#include <QString>
#include <optional>

#include "platform/report/cups.h"
#include "platform/report/document.h"
#include "platform/ui/dialogs.h"

class QPainter;
class QPagedPaintDevice;

namespace report {

// Thrown by an output that dropped the job at the user's wish (its save dialog cancelled):
// nothing was printed. Report::print turns it into false.
class JobDropped : public ReportError {
 public:
  JobDropped() : ReportError(QStringLiteral("Utskriften ble avbrutt")) {}
};

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // The name in the printer list.
  virtual QString name() const = 0;
  // The printer's default paper bin as a Windows bin number; 0 when it has no device settings.
  virtual int defaultPaperSource() const { return 0; }
  // The bins the print dialog offers; none without device settings.
  virtual QList<ui::PaperSource> paperSources() const { return {}; }
  // The print dialog's choice becomes the printer's default bin.
  virtual void setDefaultPaperSource(int) {}
  // One print job; ReportError when it cannot be delivered, JobDropped when the user dropped it.
  virtual void print(const Document& document, const JobOptions& options) = 0;
};

// Keeps every job, for tests: each text and shape with its rectangle, font and alignment.
class RecordingSink : public OutputSink {
 public:
  struct Job {
    Document document;
    JobOptions options;
  };
  explicit RecordingSink(QString name = QStringLiteral("Opptak")) : name_(std::move(name)) {}
  QString name() const override { return name_; }
  int defaultPaperSource() const override { return paperSource_; }
  void setDefaultPaperSource(int bin) override { paperSource_ = bin; }
  QList<ui::PaperSource> paperSources() const override { return sources_; }
  void setPaperSources(QList<ui::PaperSource> sources) { sources_ = std::move(sources); }
  void print(const Document& document, const JobOptions& options) override { jobs_.append({document, options}); }

  const QList<Job>& jobs() const { return jobs_; }
  const Job& lastJob() const;
  void clear() { jobs_.clear(); }

 private:
  QString name_;
  int paperSource_ = 0;
  QList<ui::PaperSource> sources_;
  QList<Job> jobs_;
};

// Writes each job to one PDF file, replacing it.
class PdfFileSink : public OutputSink {
 public:
  explicit PdfFileSink(QString path) : path_(std::move(path)) {}
  QString name() const override { return path_; }
  void print(const Document& document, const JobOptions& options) override;

 private:
  QString path_;
};

// A queue of the print service (CUPS). Each job goes to it as a PDF with its options: the copies,
// A4 (or the report's paper), one-sided, and the chosen tray as the driver's "InputSlot"; the
// tray "Automatisk valg" (bin 0) leaves the tray to the printer. A job the service did not take
// (the queue gone, no job id) is a ReportError.
class CupsPrinterSink : public OutputSink {
 public:
  explicit CupsPrinterSink(QString queue) : queue_(std::move(queue)) {}
  QString name() const override { return queue_; }
  // The dialog's choice; 0 (automatic) until the user chooses a tray.
  int defaultPaperSource() const override { return chosenBin_; }
  // "Automatisk valg" and the queue's trays, numbered from 256 as a driver's own bins are; none
  // when the queue names no trays.
  QList<ui::PaperSource> paperSources() const override;
  void setDefaultPaperSource(int bin) override { chosenBin_ = bin; }
  void print(const Document& document, const JobOptions& options) override;

 private:
  const QList<InputSlot>& trays() const;
  // The options a job of this document carries.
  QList<JobOption> jobOptions(const Document& document, const JobOptions& options) const;

  QString queue_;
  int chosenBin_ = 0;
  mutable std::optional<QList<InputSlot>> trays_;  // read once per printer list
};

// Draws the pages on a paged device whose page is the whole paper.
void renderDocument(const QList<const Document*>& documents, QPagedPaintDevice& device);
// Writes documents one after the other into one PDF file (atomically); ReportError on failure.
void writePdf(const QString& path, const QList<const Document*>& documents, const QString& title);

}  // namespace report
