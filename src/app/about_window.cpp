/*
 * Builds the About dialog from the global object's title, version text and web site address, as
 * centred labels in one column with the OK button at the bottom. showEvent centres it over its
 * parent each time it is shown.
 */
#include "app/about_window.h"

#include <QVBoxLayout>

#include "context/global_object.h"

namespace tavo {

TfrmAbout::TfrmAbout(const TGlobalObject& global, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      lblTitle_(QString::fromStdString(global.AppTitle() + global.VersionText())),
      lblRights_("Copyright \u00A9 the Tavo developers. All rights reserved."),
      btnOk_("&Ok") {
  setObjectName("frmAbout");
  setWindowTitle("About");
  setFixedSize(360, 190);
  lblTitle_.setObjectName("lblTitle");
  QFont big = lblTitle_.font();
  // The title is 30% larger than the label's default font; a 9 pt font becomes 11.7 pt.
  big.setPointSizeF(big.pointSizeF() * 1.3);
  big.setBold(true);
  lblTitle_.setFont(big);
  lblTitle_.setAlignment(Qt::AlignCenter);
  lblRights_.setObjectName("lblRights");
  lblRights_.setAlignment(Qt::AlignCenter);
  const QString url = QString::fromStdString(global.WebSiteUrl());
  lblWebSite_.setObjectName("lblWebSite");
  // The address is HTML-escaped before it goes into the rich-text link, so a & or " in it cannot
  // break the markup; with external links on, a click opens it outside the program.
  lblWebSite_.setText(QString("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
  lblWebSite_.setTextFormat(Qt::RichText);
  lblWebSite_.setOpenExternalLinks(true);
  lblWebSite_.setAlignment(Qt::AlignCenter);
  lblWebSite_.setVisible(!url.isEmpty());  // no page configured: no link
  btnOk_.setObjectName("btnOk");
  btnOk_.setDefault(true);
  connect(&btnOk_, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->addStretch();
  layout->addWidget(&lblTitle_);
  layout->addWidget(&lblRights_);
  layout->addWidget(&lblWebSite_);
  layout->addStretch();
  layout->addWidget(&btnOk_, 0, Qt::AlignHCenter);
}

void TfrmAbout::showEvent(QShowEvent* event) {
  // Centred on every show, not only the first, because the parent may have moved; with no parent
  // the position is left alone.
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  QDialog::showEvent(event);
}

}  // namespace tavo
