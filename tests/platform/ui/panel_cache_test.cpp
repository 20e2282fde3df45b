#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>
#include <utility>

#include "platform/ui/date_edit.h"
#include "platform/ui/panel_cache.h"

namespace {

bool sameLook(QWidget* a, QWidget* b) { return a->grab().toImage() == b->grab().toImage(); }

}  // namespace

// Edits drawn from the cache look exactly as the style draws them, in each state and size, and after a
// change of state the cache gives the panel of the new one.
TEST(PanelCache, CachedPanelsLookAsTheStyleDrawsThem) {
  const struct Case {
    const char* name;
    QSize size;
    bool enabled, readOnly, frame;
    const char* text;
  } cases[] = {
      {"enabled", {160, 22}, true, false, true, "Ola Nordmann"},
      {"disabled", {160, 22}, false, false, true, "Ola Nordmann"},
      {"read-only", {90, 20}, true, true, true, "0150"},
      {"empty", {60, 24}, false, false, true, ""},
      {"without frame", {80, 20}, true, false, false, "Kaia 2"},
  };
  QWidget page;
  page.resize(400, 300);
  page.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QLineEdit plain(&page), cached(&page);
    ui::DateEdit plainDate(&page), cachedDate(&page);
    const std::pair<QLineEdit*, QLineEdit*> pairs[] = {{&plain, &cached}, {&plainDate, &cachedDate}};
    for (const auto& [a, b] : pairs)
      for (QLineEdit* e : {a, b}) {
        e->resize(c.size);
        e->setEnabled(c.enabled);
        e->setReadOnly(c.readOnly);
        e->setFrame(c.frame);
        e->setText(QString::fromUtf8(c.text));
        e->show();
      }
    ui::cachePanels({&cached, &cachedDate});
    for (int round = 0; round < 2; ++round)  // drawn, then copied
      for (const auto& [a, b] : pairs) EXPECT_TRUE(sameLook(a, b)) << round;
    // A switch of state draws the panel of the new state.
    for (const auto& [a, b] : pairs) {
      a->setEnabled(!c.enabled);
      b->setEnabled(!c.enabled);
      EXPECT_TRUE(sameLook(a, b));
    }
  }
}

// A combo box's own edit keeps the panel its combo box draws.
TEST(PanelCache, AComboBoxEditIsLeftToItsComboBox) {
  QComboBox plain, cached;
  for (QComboBox* b : {&plain, &cached}) {
    b->setEditable(true);
    b->resize(150, 24);
    b->setEditText("Netto pr. 14 dg");
  }
  ui::cachePanels({cached.lineEdit()});
  EXPECT_TRUE(sameLook(&plain, &cached));
}
