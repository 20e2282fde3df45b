#pragma once
// The printer list and the selected printer of the program (the class library's printer object):
// the installed printers, then the virtual PDF printer.
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/report/report.h"
#include "platform/report/sinks.h"

namespace report {

class PrinterList {
 public:
  PrinterList();

  // Reads the installed printers again (keeps the selection by name when it can).
  void refresh();
  // Replaces the list (tests, unattended runs); the first printer becomes selected.
  void setPrinters(std::vector<std::shared_ptr<OutputSink>> printers);

  int count() const { return static_cast<int>(printers_.size()); }
  QStringList names() const;
  // ReportError for an index outside the list.
  OutputSink& at(int index) const;
  // The first printer whose name equals name without regard to case; -1 when none.
  int indexOf(const QString& name) const;

  // The selected printer and the number of copies, as the print dialog left them.
  int printerIndex() const { return index_; }
  void setPrinterIndex(int index);
  OutputSink& selected() const { return at(index_); }
  int copies() const { return copies_; }
  void setCopies(int copies) { copies_ = copies < 1 ? 1 : copies; }

 private:
  std::vector<std::shared_ptr<OutputSink>> printers_;
  int index_ = 0;
  int copies_ = 1;
};

// The program's printer list.
PrinterList& printers();

// Settings for a job on the list's selected printer with its copies, from this paper source
// (custom bin code switched on).
PrinterSettings selectedPrinterSettings(int paperSource);

// The print dialog over the program's printer list; a choice becomes the selected printer and
// copies. False when the user cancels.
bool executePrintDialog();

// Installs a printer list for the lifetime of the scope (tests); the list it replaced comes back
// when the scope ends.
class ScopedPrinters {
 public:
  explicit ScopedPrinters(std::vector<std::shared_ptr<OutputSink>> list);
  ~ScopedPrinters();
  ScopedPrinters(const ScopedPrinters&) = delete;
  ScopedPrinters& operator=(const ScopedPrinters&) = delete;

 private:
  std::unique_ptr<PrinterList> own_;
  PrinterList* previous_;
};

}  // namespace report
