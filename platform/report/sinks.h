#pragma once
// Where laid-out reports go: one interface for real printers, PDF files and the recording used by
// tests. The printer list holds such outputs.
#include <QList>
#include <QPrinterInfo>
#include <QString>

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

// An installed printer (CUPS) through QPrinter.
class QtPrinterSink : public OutputSink {
 public:
  explicit QtPrinterSink(const QPrinterInfo& info) : info_(info) {}
  QString name() const override { return info_.printerName(); }
  int defaultPaperSource() const override;
  QList<ui::PaperSource> paperSources() const override;
  void setDefaultPaperSource(int bin) override { chosenBin_ = bin; }
  void print(const Document& document, const JobOptions& options) override;

 private:
  QPrinterInfo info_;
  int chosenBin_ = 0;  // the print dialog's choice; 0 leaves the printer's own
};

// Draws the pages on a paged device whose page is the whole paper.
void renderDocument(const QList<const Document*>& documents, QPagedPaintDevice& device);
// Writes documents one after the other into one PDF file (atomically); ReportError on failure.
void writePdf(const QString& path, const QList<const Document*>& documents, const QString& title);

}  // namespace report
