#pragma once
// The About window: title and version, rights, the web site link.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace tavo {

class TGlobalObject;

class TfrmAbout : public QDialog {
 public:
  TfrmAbout(const TGlobalObject& global, QWidget* parent);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel lblTitle_;
  QLabel lblRights_;
  QLabel lblWebSite_;
  QPushButton btnOk_;
};

}  // namespace tavo
