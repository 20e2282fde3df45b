#include "faktura/invoicing/Bilagsendring.h"

#include "faktura/invoicing/Bilagsregler.h"
#include "platform/data/dataset.h"
#include "platform/data/transaction.h"

namespace bilag {

void Bilagsendring::folg(data::Connection& db, data::Dataset& bilag) {
  db_ = &db;
  bilag_ = &bilag;
  bilag.postWrite = [this](data::Dataset& ds, const std::function<void()>& write) { post(ds, write); };
}

std::optional<qint64> Bilagsendring::gjeldende() const {
  if (!bilag_ || !bilag_->isActive() || bilag_->isEmpty()) return std::nullopt;
  return bilag_->fieldByName(QStringLiteral("FakturaID")).asLargeInt();
}

void Bilagsendring::merk() {
  const std::optional<qint64> id = gjeldende();
  if (id_ != id) glem();  // a mark of a voucher left without a post is not this one's
  id_ = id;
}

void Bilagsendring::glem() {
  id_.reset();
  betalt_ = kunde_ = false;
}

void Bilagsendring::betaltEndret() {
  merk();
  betalt_ = id_.has_value();
}

void Bilagsendring::kundeEndret() {
  merk();
  kunde_ = id_.has_value();
}

void Bilagsendring::post(data::Dataset& ds, const std::function<void()>& write) {
  // A new row was read from nowhere and has no change pending: its maker stores it.
  if (ds.state() == data::DatasetState::Insert) {
    write();
    return;
  }
  const qint64 id = ds.fieldByName(QStringLiteral("FakturaID")).asLargeInt();
  const bool merket = id_ == id;
  data::Transaction t(*db_);
  // Read unprinted (or being marked printed now): a print mark stored since is another program's.
  if (!ds.fieldByName(QStringLiteral("SkrevetUt")).asBoolean()) SjekkIkkeSkrevetUt(*db_, id);
  if (merket && betalt_)
    SettBetalt(*db_, ds.fieldByName(QStringLiteral("FakturaNr")).value(),
               BetaltFraTekst(ds.fieldByName(QStringLiteral("Betalt")).asString()));
  write();
  t.commit();
  if (merket) glem();
}

bool Bilagsendring::lagre() {
  if (!gjeldende()) return false;
  data::Dataset& b = *bilag_;
  b.updateRecord();  // what the fields show is what is stored
  if (!(b.isEditing() && b.isModified()) && id_ != gjeldende()) return false;
  b.edit();
  b.post();
  return true;
}

void Bilagsendring::forkast() {
  glem();
  if (!bilag_ || !bilag_->isActive()) return;
  bilag_->cancel();
  bilag_->refresh();
}

}  // namespace bilag
