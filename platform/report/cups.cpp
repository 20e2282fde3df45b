/*
 * Implements the print service on the default CUPS server, and a recording one in memory for
 * tests. Each CUPS call returns memory that the method frees before it returns, so callers only
 * ever get Qt values. A function-local pointer decides whether printService() hands out an
 * installed service or the built-in CUPS one; ScopedPrintService sets and restores that pointer.
 * The recording service keeps its queues, a refusal reason and the jobs it took, and stores an
 * error text whenever it turns a request down, which lastError then reports.
 */
#include "platform/report/cups.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>
#include <QFile>

namespace report {
namespace {

class CupsPrintService : public PrintService {
 public:
  // Entries with an instance are extra option sets of a queue, so skipping them lists each queue
  // only once. The array is freed after the names are copied out.
  QStringList destinations() override {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList out;
    for (int i = 0; i < count; ++i)
      if (!dests[i].instance) out.append(QString::fromUtf8(dests[i].name));
    cupsFreeDests(count, dests);
    return out;
  }

  QString defaultDestination() override {
    // A null name asks CUPS for the default destination; when there is none, the result is an
    // empty string.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest) return {};
    const QString name = QString::fromUtf8(dest->name);
    cupsFreeDests(1, dest);
    return name;
  }

  bool hasDestination(const QString& queue) override {
    // Any failed lookup reads as false, whether the queue is missing or the server gave no answer.
    // A found entry is only freed.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), nullptr);
    if (!dest) return false;
    cupsFreeDests(1, dest);
    return true;
  }

  // The trays are the driver's: CUPS gives them only through the queue's PPD.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  QList<InputSlot> inputSlots(const QString& queue) override {
    QList<InputSlot> out;
    // CUPS fetches the queue's PPD into a local temporary file and returns its path, or null when
    // there is none.
    const char* file = cupsGetPPD2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData());
    if (!file) return out;
    // The path is copied so it still names the file when that file is removed at the end.
    const QByteArray path(file);
    if (ppd_file_t* ppd = ppdOpenFile(path.constData())) {
      if (const ppd_option_t* slot = ppdFindOption(ppd, "InputSlot"))
        for (int i = 0; i < slot->num_choices; ++i) {
          const ppd_choice_t& c = slot->choices[i];
          const QString keyword = QString::fromUtf8(c.choice);
          // A choice without readable text shows its keyword instead, so every tray has a label.
          const QString text = QString::fromUtf8(c.text).trimmed();
          out.append({keyword, text.isEmpty() ? keyword : text});
        }
      ppdClose(ppd);
    }
    ::unlink(path.constData());
    return out;
  }
#pragma GCC diagnostic pop

  int submit(const QString& queue, const QString& file, const QString& title,
             const QList<JobOption>& options) override {
    cups_option_t* list = nullptr;
    int count = 0;
    // cupsAddOption returns the new count, and the list pointer may move.
    for (const auto& [name, value] : options)
      count = cupsAddOption(name.toUtf8().constData(), value.toUtf8().constData(), count, &list);
    // The file name goes through the local file-name encoding; queue, title and options go as
    // UTF-8. The result is the job id, or 0 when CUPS did not take the job.
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), QFile::encodeName(file).constData(),
                                   title.toUtf8().constData(), count, list);
    cupsFreeOptions(count, list);
    return job;
  }

  QString lastError() override { return QString::fromUtf8(cupsLastErrorString()); }
};

// Shared by printService and ScopedPrintService; null means no other service is installed.
PrintService*& installed() {
  static PrintService* service = nullptr;
  return service;
}

}  // namespace

PrintService& printService() {
  if (installed()) return *installed();
  static CupsPrintService cups;
  return cups;
}

// Keeps the previously installed service, so nested scopes unwind in reverse order and finally
// back to CUPS.
ScopedPrintService::ScopedPrintService(PrintService& service) : before_(installed()) { installed() = &service; }
ScopedPrintService::~ScopedPrintService() { installed() = before_; }

bool RecordingPrintService::hasDestination(const QString& queue) {
  // A missing queue gives the same words that submit uses.
  if (queues_.contains(queue)) return true;
  error_ = QStringLiteral("The printer or class does not exist.");
  return false;
}

int RecordingPrintService::submit(const QString& queue, const QString& file, const QString& title,
                                  const QList<JobOption>& options) {
  // A refusal takes precedence over a missing queue. Both leave no job and keep their text for
  // lastError.
  if (!refusal_.isEmpty() || !queues_.contains(queue)) {
    error_ = refusal_.isEmpty() ? QStringLiteral("The printer or class does not exist.") : refusal_;
    return 0;
  }
  Job job{queue, title, {}, {}};
  // The options go into a map, so a repeated name keeps its last value.
  for (const auto& [name, value] : options) job.options.insert(name, value);
  QFile pdf(file);
  // An unreadable file still records the job, with an empty pdf.
  if (pdf.open(QIODevice::ReadOnly)) job.pdf = pdf.readAll();
  jobs_.append(job);
  // The id is the job's position counted from 1, so a taken job never gets 0.
  return static_cast<int>(jobs_.size());
}

}  // namespace report
