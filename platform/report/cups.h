#pragma once
// The print service (CUPS): its queues, a queue's paper trays and the jobs sent to it. Everything
// the program asks of CUPS goes through PrintService, so tests put a recording in its place.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <utility>

namespace report {

// A paper tray of a queue: a choice of its driver's (PPD's) "InputSlot" option.
struct InputSlot {
  QString keyword;  // what the job carries ("Tray2")
  QString text;     // what the user reads ("Skuff 2")
  bool operator==(const InputSlot&) const = default;
};

// One option of a job, as CUPS takes it ("sides" = "one-sided").
using JobOption = std::pair<QString, QString>;

class PrintService {
 public:
  virtual ~PrintService() = default;
  // The queues, in the service's order, and the one it names as default ("" none).
  virtual QStringList destinations() = 0;
  virtual QString defaultDestination() = 0;
  // Whether the service knows the queue now (false also when the service does not answer).
  virtual bool hasDestination(const QString& queue) = 0;
  // The trays the queue's driver offers; none when it names none.
  virtual QList<InputSlot> inputSlots(const QString& queue) = 0;
  // Sends a PDF file as one job: the job id, or 0 when the service did not take it.
  virtual int submit(const QString& queue, const QString& file, const QString& title,
                     const QList<JobOption>& options) = 0;
  // Why the latest request failed, in the service's words.
  virtual QString lastError() = 0;
};

// The program's print service: CUPS, unless a test installed another.
PrintService& printService();

class ScopedPrintService {
 public:
  explicit ScopedPrintService(PrintService& service);
  ~ScopedPrintService();
  ScopedPrintService(const ScopedPrintService&) = delete;
  ScopedPrintService& operator=(const ScopedPrintService&) = delete;

 private:
  PrintService* before_;
};

// A print service in memory for tests: queues with their trays, and every job sent to it.
class RecordingPrintService : public PrintService {
 public:
  struct Job {
    QString queue;
    QString title;
    QMap<QString, QString> options;
    QByteArray pdf;  // the file as it was sent
  };

  void addQueue(const QString& name, QList<InputSlot> trays = {}) { queues_.insert(name, std::move(trays)); }
  void removeQueue(const QString& name) { queues_.remove(name); }
  // The next jobs get no job id, with this reason.
  void refuseJobs(const QString& reason) { refusal_ = reason; }

  QStringList destinations() override { return queues_.keys(); }
  QString defaultDestination() override { return {}; }
  bool hasDestination(const QString& queue) override;
  QList<InputSlot> inputSlots(const QString& queue) override { return queues_.value(queue); }
  int submit(const QString& queue, const QString& file, const QString& title, const QList<JobOption>& options) override;
  QString lastError() override { return error_; }

  const QList<Job>& jobs() const { return jobs_; }

 private:
  QMap<QString, QList<InputSlot>> queues_;
  QString refusal_, error_;
  QList<Job> jobs_;
};

}  // namespace report
