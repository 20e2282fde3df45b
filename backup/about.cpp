#include "backup/about.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/machine/roots.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/widgets.h"
#include "shared/Tavlundcommon.h"

using ui::namedLabel;

TfrmAbout::TfrmAbout(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("Om"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setFrameShadow(QFrame::Sunken);

  Image1 = namedLabel(Panel1, "Image1", QString());
  Image1->setFixedSize(48, 48);
  Image1->setScaledContents(true);
  Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48));

  ProductName = namedLabel(Panel1, "ProductName", QStringLiteral("Tavlund Sikkerhetskopiering"));
  QFont bold = ProductName->font();
  bold.setBold(true);
  ProductName->setFont(bold);
  Version = namedLabel(Panel1, "Version", QString());

  auto* grid = new QGridLayout(Panel1);
  grid->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignLeft);
  grid->addWidget(ProductName, 0, 1, 1, 2);
  grid->addWidget(Version, 1, 1, 1, 2);

  const struct {
    const char* caption;
    const char* captionText;
    const char* value;
    QLabel** target;
  } rows[] = {{"Label1", "Tavlund Devared: ", "lblFaktura", &lblFaktura},
              {"Label2", "Tavlund Prisverk 1: ", "lblPrisverk", &lblPrisverk},
              {"Label7", "Tavlund Prisverk: ", "lblPrisverk2", &lblPrisverk2},
              {"Label3", "Tavlund Total: ", "lblTotal", &lblTotal}};
  int line = 2;
  for (const auto& row : rows) {
    grid->addWidget(namedLabel(Panel1, row.caption, QString::fromUtf8(row.captionText)), line, 1, Qt::AlignTop);
    QLabel* value = namedLabel(Panel1, row.value, QString());
    value->setWordWrap(true);
    value->setFixedWidth(300);
    value->setMinimumHeight(value->fontMetrics().height() * 2);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    *row.target = value;
    grid->addWidget(value, line, 2);
    ++line;
  }
  QLabel* note = namedLabel(Panel1, "Label4",
                            QStringLiteral("N.B. Tavlund Sikkerhetskopi kan kun kjøres på maskinen hvor databasen ligger."));
  QFont small = note->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  note->setFont(small);
  note->setWordWrap(true);
  grid->addWidget(note, line, 0, 1, 3);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // a dialog frame: not resizable
  layout->addWidget(Panel1);
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);
}

void TfrmAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) ui::guardStandard([this] { FormShow(); });
}

void TfrmAbout::FormShow() {
  Version->setText("Version:  " + GetFileVersionValue(machine::programFile(), QStringLiteral("FileVersion")));
}
