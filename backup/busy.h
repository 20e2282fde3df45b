#pragma once
// The busy state a backup or restore holds while it runs: the window disables its controls, shows
// the hourglass and the progress bar. Backups and restores see only this interface, so they run
// without a window too.
namespace tlbackup {

class Busy {
 public:
  virtual ~Busy() = default;
  virtual void BeginBusy() {}
  virtual void EndBusy() {}
  // The archive's overall progress, 0 to 100.
  virtual void progress(double percent) {}
};

// One BeginBusy/EndBusy pair: EndBusy runs however the scope is left. The Prisverk backups end the
// busy state also after a staging failure that comes before BeginBusy, so beginning may wait.
class BusyGuard {
 public:
  enum Start { Now, Later };
  explicit BusyGuard(Busy& busy, Start start = Now) : busy_(busy) {
    if (start == Now) begin();
  }
  ~BusyGuard() { busy_.EndBusy(); }
  void begin() { busy_.BeginBusy(); }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  Busy& busy_;
};

}  // namespace tlbackup
