#pragma once
// The one owner of the pending change of the voucher the invoice window shows: which voucher it
// belongs to, whether its payment field changed and whether a customer field was entered since
// its last post. The save, the line editor and the hand-over ask it, whatever editor is open.
// Every post of the voucher table goes through it, so that a post of a voucher whose payment field
// changed sets that status on every row of its number in the same transaction (never on its row
// alone), and a voucher the window read unprinted is not changed once the file holds it printed.
// Window-free.
#include <QtGlobal>
#include <functional>
#include <optional>

namespace data {
class Connection;
class Dataset;
}  // namespace data

namespace bilag {

class Bilagsendring {
 public:
  // Takes every post of the voucher table `bilag` on `db`.
  void folg(data::Connection& db, data::Dataset& bilag);

  // The payment field of the current voucher was changed; a customer field of it was entered.
  void betaltEndret();
  void kundeEndret();

  // The voucher the payment or customer mark belongs to; none when neither is set.
  std::optional<qint64> merketBilag() const { return id_; }
  bool betaltVenter() const { return betalt_; }
  bool kundeVenter() const { return kunde_; }

  // Stores the current voucher's pending change, its unposted edit or a mark of it, as one post;
  // false when it has none. A failure leaves the change pending; bilag::SkrevetUt when the file
  // holds the voucher printed, perhaps by another program since the window read it.
  bool lagre();
  // Drops the pending change: the current voucher is shown as stored.
  void forkast();

 private:
  void post(data::Dataset& bilag, const std::function<void()>& write);
  std::optional<qint64> gjeldende() const;
  void merk();
  void glem();

  data::Connection* db_ = nullptr;
  data::Dataset* bilag_ = nullptr;
  std::optional<qint64> id_;
  bool betalt_ = false;
  bool kunde_ = false;
};

}  // namespace bilag
