/*
 * Keeps the program's printer list: the printers Qt reports, followed by one PDF printer, plus a
 * selected index and a copy count. The print dialog sets the index and count, and job settings
 * read them. printers() hands out a list installed by ScopedPrinters; otherwise it returns a
 * default list that reads the installed printers on first use.
 */
#include "platform/report/printers.h"

#include <QPrinterInfo>

#include "platform/report/pdfprinter.h"
#include "platform/ui/dialogs.h"

namespace report {
namespace {

PrinterList*& installed() {
  static PrinterList* list = nullptr;
  return list;
}

}  // namespace

PrinterList::PrinterList() { refresh(); }

void PrinterList::refresh() {
  // On the first read, the system's default printer is the one to select. Later reads keep the
  // current selection by name; an unknown name falls back to index 0.
  const QString keep = printers_.empty() ? QPrinterInfo::defaultPrinterName() : selected().name();
  std::vector<std::shared_ptr<OutputSink>> list;
  for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
    list.push_back(std::make_shared<QtPrinterSink>(info));
  // Kept across refreshes: it remembers the output it is joining.
  std::shared_ptr<OutputSink> pdf;
  // The existing PDF printer object is reused, so the output it remembers survives a refresh.
  for (const auto& p : printers_)
    if (dynamic_cast<PdfPrinter*>(p.get())) pdf = p;
  list.push_back(pdf ? pdf : std::make_shared<PdfPrinter>());
  printers_ = std::move(list);
  const int found = indexOf(keep);
  index_ = found >= 0 ? found : 0;
}

void PrinterList::setPrinters(std::vector<std::shared_ptr<OutputSink>> list) {
  printers_ = std::move(list);
  index_ = 0;
  copies_ = 1;
}

QStringList PrinterList::names() const {
  QStringList out;
  for (const auto& p : printers_) out.append(p->name());
  return out;
}

OutputSink& PrinterList::at(int index) const {
  if (index < 0 || index >= count())
    throw ReportError(QStringLiteral("Skriver nummer %1 finnes ikke (listen har %2 skrivere)").arg(index).arg(count()));
  return *printers_[static_cast<size_t>(index)];
}

int PrinterList::indexOf(const QString& name) const {
  for (int i = 0; i < count(); ++i)
    if (printers_[static_cast<size_t>(i)]->name().compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void PrinterList::setPrinterIndex(int index) {
  // The index is validated before it is assigned, so a bad index throws and leaves the selection
  // unchanged.
  at(index);  // checks the range
  index_ = index;
}

PrinterList& printers() {
  if (installed()) return *installed();
  static PrinterList list;
  return list;
}

PrinterSettings selectedPrinterSettings(int paperSource) {
  PrinterList& list = printers();
  PrinterSettings settings;
  settings.customBinCode = paperSource;
  settings.useCustomBinCode = true;
  settings.copies = list.copies();
  settings.printerIndex = list.printerIndex();
  return settings;
}

bool executePrintDialog() {
  PrinterList& list = printers();
  ui::PrintDialogSpec request;
  request.printers = list.names();
  request.printerIndex = list.printerIndex();
  request.copies = list.copies();
  for (int i = 0; i < list.count(); ++i) {
    // Paper sources and their defaults are listed per printer, in list order, so the dialog can
    // switch them together with the printer.
    request.paperSources.append(list.at(i).paperSources());
    request.paperSource.append(list.at(i).defaultPaperSource());
  }
  const auto choice = ui::dialogs().print(request);
  if (!choice) return false;
  // An index outside the list throws here; copies below 1 become 1.
  list.setPrinterIndex(choice->printerIndex);
  list.setCopies(choice->copies);
  // The chosen paper source is stored only on a printer that offers sources.
  if (!list.selected().paperSources().isEmpty()) list.selected().setDefaultPaperSource(choice->paperSource);
  return true;
}

ScopedPrinters::ScopedPrinters(std::vector<std::shared_ptr<OutputSink>> list)
    : own_(std::make_unique<PrinterList>()), previous_(installed()) {
  own_->setPrinters(std::move(list));
  installed() = own_.get();
}

// Restores whatever list was installed when this scope began.
ScopedPrinters::~ScopedPrinters() { installed() = previous_; }

}  // namespace report
